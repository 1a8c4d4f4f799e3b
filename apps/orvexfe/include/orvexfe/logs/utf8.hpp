#pragma once
// UTF-8 checks for text that comes from outside (files and streamed lines),
// under the names the log code used; the text library does the work.

#include <string>
#include <string_view>

#include "text/utf8.hpp"

namespace orvexfe::logs {

// Whether `s` is well-formed UTF-8 (no surrogates, nothing above U+10FFFF, shortest forms only).
inline bool valid_utf8(std::string_view s) noexcept { return text::valid(s); }

// `s` with each maximal ill-formed subsequence replaced by U+FFFD; well-formed text is returned unchanged.
inline std::string utf8_lossy(std::string_view s) { return text::repair(s); }

}  // namespace orvexfe::logs
