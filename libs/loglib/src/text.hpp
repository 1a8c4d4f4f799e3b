#pragma once
// Helpers shared by the logger's parts (UTF-8 itself is the text library's).

#include <string_view>

namespace loglib::detail {

// Writes `text` to standard error in one piece where the system allows.
void write_stderr(std::string_view text) noexcept;

}  // namespace loglib::detail
