#pragma once
// UTF-8 checks for text that comes from outside: files and streamed lines.

#include <string>
#include <string_view>

namespace orvexfe::logs {

// Whether `s` is well-formed UTF-8 (no surrogates, nothing above U+10FFFF, shortest forms only).
bool valid_utf8(std::string_view s) noexcept;

// `s` with each maximal ill-formed subsequence replaced by U+FFFD; well-formed text is returned unchanged.
std::string utf8_lossy(std::string_view s);

}  // namespace orvexfe::logs
