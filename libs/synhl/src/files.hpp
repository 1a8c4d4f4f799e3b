#pragma once
// Reading and replacing whole files for the grammar code.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace synhl::detail {

// The file's bytes, or the system error's text.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Replaces `path` with `bytes`: writes them to a new temporary file in the
// same folder, flushes it to disk and renames it over `path`, so a crash or
// a full disk leaves either the old file or the new one, never a part. An
// existing file's permissions carry over. On failure the temporary file is
// removed and the system error's text returned.
std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes);

// Whether the path's metadata can be read (it exists and may be looked at).
bool exists(const std::filesystem::path& path) noexcept;

// The system's text for the error number `err`.
std::string system_text(int err);

// Whether `text` is valid UTF-8.
bool valid_utf8(std::string_view text) noexcept;

}  // namespace synhl::detail
