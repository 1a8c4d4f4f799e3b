#include "files.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "text/utf8.hpp"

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

bool valid_utf8(std::string_view text) noexcept { return text::valid(text); }

}  // namespace synhl::detail
