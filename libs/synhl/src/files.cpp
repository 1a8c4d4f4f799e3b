/*
 * Whole-file reads and crash-proof replacement over POSIX calls, with failures returned as the
 * system's error text. A replacement goes through a fresh temporary file in the target's folder,
 * and the order of its steps matters: mode, bytes, flush, close, then rename.
 */
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
  // Cleared so that an old error number is not reported if the stream fails without setting one;
  // EIO stands in then.
  errno = 0;
  std::unique_ptr<std::FILE, Close> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(std::error_code(errno, std::system_category()).message());
  std::string out;
  char buf[16384];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, file.get());
    out.append(buf, n);
    // A short read means end of file or an error; ferror tells them apart after the loop.
    if (n < sizeof buf) break;
  }
  if (std::ferror(file.get())) {
    // Reading a folder fails here with EISDIR.
    const int err = errno != 0 ? errno : EIO;
    return std::unexpected(std::error_code(err, std::system_category()).message());
  }
  return out;
}

std::string system_text(int err) { return std::error_code(err, std::system_category()).message(); }

namespace {

// Writes all of `bytes` to `fd`; false with errno set on failure.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = path.parent_path();
  const std::string stem = "." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
  std::filesystem::path temp;
  int fd = -1;
  // A name left by a crashed writer is skipped, never reused.
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = folder / (stem + std::to_string(counter.fetch_add(1)));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a taken name leads to another try, and after 101 names (attempts 0 to 100) that error
    // is returned too.
    if (fd < 0 && (errno != EEXIST || attempt == 100)) return std::unexpected(system_text(errno));
  }
  struct stat old {};
  bool ok = true;
  // When there is no old file to look up, the new one keeps the mode from open, 0666 less the
  // umask.
  if (::stat(path.c_str(), &old) == 0) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && write_all(fd, bytes) && ::fsync(fd) == 0;
  // Saved at once, because close and unlink below may overwrite errno.
  int err = ok ? 0 : errno;
  // Closes on failure too, but its own error counts only when nothing failed earlier.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return std::unexpected(system_text(err));
  }
  return {};
}

bool exists(const std::filesystem::path& path) noexcept {
  std::error_code ec;
  (void)std::filesystem::status(path, ec);
  return !ec;
}

bool valid_utf8(std::string_view text) noexcept { return text::valid(text); }

}  // namespace synhl::detail
