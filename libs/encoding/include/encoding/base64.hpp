#pragma once
// Base64 for every part of the program (HTTP Basic credentials, the
// terminal's clipboard sequence). Encoding only; any bytes are accepted.

#include <string>
#include <string_view>

namespace encoding {

// Standard base64 (A-Z a-z 0-9 + /, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

}  // namespace encoding
