#pragma once
// Reading the newest lines of a log file back, from its end.

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace loglib {

struct TailLines {
  std::vector<std::string> lines;  // newest first
  std::uint64_t total = 0;         // sum of their byte lengths
  bool stopped_by_budget = false;  // reading ended because the next line did not fit
};

// The newest non-blank lines of `path`, newest first, whose lengths add up to
// at most `budget` bytes; the file is read backwards in chunks of 64 KiB.
// Lines are decoded as UTF-8 with U+FFFD for invalid bytes and keep a
// carriage return before their newline.
std::expected<TailLines, std::error_code> read_tail_lines(const std::string& path, std::uint64_t budget);

// The newest lines of a single log file and, when they do not use up the
// budget, of its older generation "{path}.old". A missing log file gives no
// lines; failures on the older generation are ignored.
std::expected<std::vector<std::string>, std::error_code> read_recent_lines(const std::string& path,
                                                                           std::uint64_t budget);

}  // namespace loglib
