#include "files.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <utf8proc.h>

namespace synhl::detail {

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  struct Close {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
  };
  errno = 0;
  std::unique_ptr<std::FILE, Close> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(std::error_code(errno, std::system_category()).message());
  std::string out;
  char buf[16384];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, file.get());
    out.append(buf, n);
    if (n < sizeof buf) break;
  }
  if (std::ferror(file.get())) {
    // Reading a folder fails here with EISDIR.
    const int err = errno != 0 ? errno : EIO;
    return std::unexpected(std::error_code(err, std::system_category()).message());
  }
  return out;
}

bool valid_utf8(std::string_view text) noexcept {
  auto p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace synhl::detail
