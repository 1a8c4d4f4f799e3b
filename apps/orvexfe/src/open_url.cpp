// Opening web links with xdg-open.

#include "orvexfe/open_url.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "text/utf8.hpp"

extern char** environ;

namespace orvexfe {

bool is_web_link(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return false;
  for (std::size_t i = 0; i < url.size();) {
    const char32_t c = text::next_per_byte(url, i);
    // Rejects the C0 controls, DEL and the C1 controls, so a line break or escape inside the link
    // fails it.
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
  }
  return true;
}

bool open_url(std::string_view url) {
  if (!is_web_link(url)) return false;
  std::string program = "xdg-open";
  std::string argument(url);
  // The link is a single argument with no shell between, and its checked http prefix keeps it from
  // being read as an option.
  char* argv[] = {program.data(), argument.data(), nullptr};

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ready = true;
  // The child gets /dev/null as its three standard streams, so its output cannot land on this
  // program's terminal.
  for (int fd : {0, 1, 2})
    ready = ready && posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                                      fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
  pid_t pid = -1;
  const int failed = ready ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) : -1;
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  // Reaped in the background so that no zombie stays and the UI never waits.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  // True means only that the process was started; its exit status is dropped.
  return true;
}

}  // namespace orvexfe
