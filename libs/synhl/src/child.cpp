#include "child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "files.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

extern char** environ;

namespace synhl::detail {

namespace {

// The environment of the child: the program's, with GIT_TERMINAL_PROMPT=0 in
// place of any value it had, so git never waits for a password.
std::vector<std::string> child_environment() {
  constexpr std::string_view kPrompt = "GIT_TERMINAL_PROMPT=";
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    if (!std::string_view(*e).starts_with(kPrompt)) env.emplace_back(*e);
  }
  env.emplace_back(fmt::format("{}0", kPrompt));
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads what is available from `fd` into `sink` (when given); false at the
// end of the stream or on an error other than "try again".
bool drain(int fd, std::string* sink) {
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      if (sink) sink->append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

std::expected<ChildResult, std::string> run_child(const std::string& program,
                                                  std::span<const std::string> args,
                                                  const std::filesystem::path& folder,
                                                  std::chrono::milliseconds limit, bool keep_output) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(system_text(errno));
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(system_text(errno));
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);
  // The child's ends block like any standard stream.
  ::fcntl(out_write.fd, F_SETFL, 0);
  ::fcntl(err_write.fd, F_SETFL, 0);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.fd, 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A session of its own: no terminal to prompt on, and one process group to
  // kill at the time limit. Signal handling starts from the defaults.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_strings;
  argv_strings.reserve(args.size() + 1);
  argv_strings.push_back(program);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<std::string> env_strings = child_environment();
  std::vector<char*> envp = pointers(env_strings);

  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (started != 0) return std::unexpected(system_text(started));
  out_write.reset();
  err_write.reset();

  // The child's end is seen through a process descriptor where the kernel
  // has them; otherwise through the end of its streams.
  Fd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  const auto deadline = std::chrono::steady_clock::now() + limit;
  ChildResult result;
  bool exited = false;
  int status = 0;
  for (;;) {
    if (exited) break;
    if (exit_fd.fd < 0 && out_read.fd < 0 && err_read.fd < 0) break;  // the exit is waited for below
    pollfd fds[3];
    nfds_t count = 0;
    for (const Fd* f : {&out_read, &err_read, &exit_fd}) {
      if (f->fd >= 0) fds[count++] = pollfd{f->fd, POLLIN, 0};
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
    if (ready < 0 && errno != EINTR) {
      result.timed_out = true;  // cannot watch it any more: treated as hung
      break;
    }
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == exit_fd.fd) {
        if (::waitpid(pid, &status, WNOHANG) == pid) exited = true;
      } else if (fds[i].fd == out_read.fd) {
        if (!drain(out_read.fd, keep_output ? &result.out : nullptr)) out_read.reset();
      } else if (fds[i].fd == err_read.fd) {
        if (!drain(err_read.fd, &result.err)) err_read.reset();
      }
    }
  }
  if (exited) {
    // What it wrote before it ended is in the pipes; a descendant that keeps
    // them open is not waited for.
    if (out_read.fd >= 0) drain(out_read.fd, keep_output ? &result.out : nullptr);
    if (err_read.fd >= 0) drain(err_read.fd, &result.err);
  } else if (result.timed_out) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return result;
  } else {
    // Both streams ended and the kernel has no process descriptors: wait for
    // the exit within what is left of the limit.
    for (;;) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.timed_out = true;
        return result;
      }
      ::poll(nullptr, 0, 10);
    }
  }
  result.success = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

std::optional<int> wait_while_running(pid_t pid, std::chrono::milliseconds stall) {
  const Fd exit_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  clockid_t cpu_clock{};
  const bool has_clock = ::clock_getcpuclockid(pid, &cpu_clock) == 0;
  // The child's processor time so far; -1 when it cannot be read.
  const auto cpu_time = [&]() -> std::int64_t {
    timespec t{};
    if (!has_clock || ::clock_gettime(cpu_clock, &t) != 0) return -1;
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
  };
  std::int64_t used = cpu_time();
  auto since = std::chrono::steady_clock::now();  // when `used` was last seen to change
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return W_EXITCODE(127, 0);  // reaped elsewhere: an unknown end
    const auto now = std::chrono::steady_clock::now();
    // Without readings the stall counts from the start: a plain time limit.
    if (const std::int64_t t = cpu_time(); t >= 0 && t != used) {
      since = now;
      used = t;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(since + stall - now).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return std::nullopt;
    }
    // The process descriptor turns readable at the exit; the processor time
    // is looked at every 100 ms meanwhile, or every 10 ms without one.
    const int wait_ms = static_cast<int>(std::min<long long>(left, exit_fd.fd >= 0 ? 100 : 10));
    pollfd exit_poll{exit_fd.fd, POLLIN, 0};
    ::poll(&exit_poll, exit_fd.fd >= 0 ? 1 : 0, wait_ms);
  }
}

std::string trimmed_text(std::string_view err) { return std::string(text::trim(text::repair(err))); }

std::string timed_out_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return fmt::format("timed out after {} s", limit.count() / 1000);
  return fmt::format("timed out after {:g} s", static_cast<double>(limit.count()) / 1000.0);
}

}  // namespace synhl::detail
