#pragma once
// UTF-8 and standard-error helpers shared by the logger's parts.

#include <string>
#include <string_view>

namespace loglib::detail {

bool valid_utf8(std::string_view s) noexcept;
// `s` with each maximal invalid subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);
// Decodes the code point at `i` of valid UTF-8 and advances `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) noexcept;
bool is_white_space(char32_t c) noexcept;
bool is_alphanumeric(char32_t c) noexcept;
// `s` (valid UTF-8) without Unicode white space at both ends.
std::string_view trim_white_space(std::string_view s) noexcept;
// Writes `text` to standard error in one piece where the system allows.
void write_stderr(std::string_view text) noexcept;

}  // namespace loglib::detail
