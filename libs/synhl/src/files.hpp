#pragma once
// Reading whole files for the grammar code.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace synhl::detail {

// The file's bytes, or the system error's text.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Whether `text` is valid UTF-8.
bool valid_utf8(std::string_view text) noexcept;

}  // namespace synhl::detail
