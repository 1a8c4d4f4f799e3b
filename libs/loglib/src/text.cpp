/*
 * Writes text out in a loop that resumes after partial or interrupted writes and drops the rest on
 * another error.
 */
#include "text.hpp"

#include <cerrno>

#include <unistd.h>

namespace loglib::detail {

void write_stderr(std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace loglib::detail
