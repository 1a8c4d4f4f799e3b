#pragma once
// Running git and the C compiler: an argument vector (never a shell), no
// standard input, both output streams captured, a session of its own, and a
// time limit after which the child's whole process group is killed.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace synhl::detail {

// A file descriptor closed when it goes away.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct ChildResult {
  bool timed_out = false;  // killed at the time limit; `success` is false
  bool success = false;    // exited with status 0
  std::string out;         // what it wrote to standard output, when asked for
  std::string err;         // what it wrote to standard error
};

// Runs `program` (looked up in PATH unless it holds a "/") with `args` after
// the program name, in `folder` (the program's own folder when empty), with
// the program's environment plus GIT_TERMINAL_PROMPT=0. Standard output is
// kept when `keep_output` is set, else dropped. Fails with the system's error
// text when the program cannot be started.
std::expected<ChildResult, std::string> run_child(const std::string& program,
                                                  std::span<const std::string> args,
                                                  const std::filesystem::path& folder,
                                                  std::chrono::milliseconds limit, bool keep_output = false);

// Waits for child `pid` (of this process, not waited for elsewhere) to end
// while it keeps using processor time: its wait status, or nothing when its
// processor time stood still for `stall` of wall-clock time (it waits on
// something that will not come, or was stopped); it is then killed and
// reaped. A child that runs, however slowly on a busy machine, is waited
// for.
std::optional<int> wait_while_running(pid_t pid, std::chrono::milliseconds stall);

// The output text of a failed child: `err` decoded as UTF-8 (invalid
// sequences replaced) and trimmed of white space at both ends.
std::string trimmed_text(std::string_view err);

// "timed out after N s", N in seconds ("120", or "0.25" for a shorter limit).
std::string timed_out_text(std::chrono::milliseconds limit);

}  // namespace synhl::detail
