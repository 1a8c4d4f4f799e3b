#pragma once
// One thread of a running program held still (ptrace), the program's other
// threads running on: a test shows with it that the program does not wait
// for that thread. The thread is caught asleep in a system call that waits
// (poll, ppoll, a futex or a sleep), never half-way through work that holds
// a lock the others may need. Letting go (thaw() or the destructor) lets it
// run on from where it stood. Needs the right to trace the program (the
// same user, and no rule of the system that forbids it).
//
//   auto frozen = FrozenThread::freeze(pid, "log-stream");
//   ASSERT_TRUE(frozen) << frozen.error();
//   ... the program goes on without that thread ...
//   frozen->thaw();

#include <dirent.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "support/client_program.hpp"

namespace orvexfe::testkit {

class FrozenThread {
 public:
  FrozenThread(FrozenThread&& o) noexcept : tid_(std::exchange(o.tid_, -1)) {}
  FrozenThread& operator=(FrozenThread&&) = delete;
  ~FrozenThread() { thaw(); }

  // Holds the thread of process `pid` whose system name is `name` still, at
  // a moment it waits in a system call; an error text when there is no such
  // thread or it cannot be traced.
  static std::expected<FrozenThread, std::string> freeze(pid_t pid, std::string_view name) {
    const auto tid = thread_named(pid, name);
    if (!tid) return std::unexpected("no thread named " + std::string(name));
    // Caught at work: let go and catch it again, until it waits.
    for (int tries = 0; tries < 10000; ++tries) {
      if (ptrace(PTRACE_SEIZE, *tid, nullptr, nullptr) != 0)
        return std::unexpected(std::string("cannot trace the thread: ") + std::strerror(errno));
      FrozenThread held(*tid);
      if (ptrace(PTRACE_INTERRUPT, *tid, nullptr, nullptr) != 0)
        return std::unexpected(std::string("cannot stop the thread: ") + std::strerror(errno));
      int status = 0;
      if (waitpid(*tid, &status, __WALL) != *tid || !WIFSTOPPED(status))
        return std::unexpected("the thread ended");
      user_regs_struct regs{};
      if (ptrace(PTRACE_GETREGS, *tid, nullptr, &regs) != 0)
        return std::unexpected(std::string("cannot read the thread: ") + std::strerror(errno));
      if (waits(static_cast<long>(regs.orig_rax))) return held;
    }
    return std::unexpected("the thread never waited in a system call");
  }

  // Lets the thread run on.
  void thaw() {
    if (tid_ < 0) return;
    ptrace(PTRACE_DETACH, tid_, nullptr, nullptr);
    tid_ = -1;
  }

 private:
  explicit FrozenThread(pid_t tid) : tid_(tid) {}

  static bool waits(long call) {
    return call == SYS_poll || call == SYS_ppoll || call == SYS_futex || call == SYS_nanosleep ||
           call == SYS_clock_nanosleep || call == SYS_epoll_wait || call == SYS_epoll_pwait;
  }

  static std::optional<pid_t> thread_named(pid_t pid, std::string_view name) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<pid_t> found;
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string comm = file_text(tasks + "/" + entry->d_name + "/comm");
      while (!comm.empty() && comm.back() == '\n') comm.pop_back();
      if (comm == name) {
        found = static_cast<pid_t>(std::stol(entry->d_name));
        break;
      }
    }
    closedir(dir);
    return found;
  }

  pid_t tid_ = -1;
};

}  // namespace orvexfe::testkit
