// The binary upload (a file streamed as a one-part multipart form) and the
// package download (streamed to disk, SHA-256 on the way, no file left
// behind on failure).

#include "orvexfe/api/transfer.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

#include "chan/channel.hpp"
#include "chan/spawn.hpp"
#include "encoding/url.hpp"
#include "orvexfe/api/client.hpp"
#include "orvexfe/api/encode.hpp"
#include "orvexfe/api/reply.hpp"
#include "text/utf8.hpp"

namespace orvexfe::api {

namespace {

namespace fs = std::filesystem;

// Bytes asked of the reply body at a time by the upload.
constexpr size_t kChunk = 64 * 1024;

std::string os_error(std::string_view path, int err) {
  return fmt::format("{}: {}", path, std::generic_category().message(err));
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The first type the system's extension table gives, for the extensions a
// service binary or package is likely to carry. Sorted by extension.
constexpr std::pair<std::string_view, std::string_view> kMimeTypes[] = {
    {"7z", "application/x-7z-compressed"},
    {"aac", "audio/aac"},
    {"apk", "application/vnd.android.package-archive"},
    {"avi", "video/x-msvideo"},
    {"bin", "application/octet-stream"},
    {"bmp", "image/bmp"},
    {"c", "text/x-csrc"},
    {"cc", "text/x-c++src"},
    {"cpp", "text/x-c++src"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"deb", "application/vnd.debian.binary-package"},
    {"dll", "application/x-msdos-program"},
    {"dmg", "application/x-apple-diskimage"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"exe", "application/x-msdos-program"},
    {"flac", "audio/flac"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"h", "text/x-chdr"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"iso", "application/x-iso9660-image"},
    {"jar", "application/java-archive"},
    {"java", "text/x-java"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"md", "text/markdown"},
    {"mjs", "text/javascript"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"msi", "application/x-msi"},
    {"ogg", "audio/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"py", "text/x-python"},
    {"rar", "application/vnd.rar"},
    {"rpm", "application/x-redhat-package-manager"},
    {"sh", "application/x-sh"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tgz", "application/x-gtar-compressed"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"wav", "audio/x-wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xml", "application/xml"},
    {"xz", "application/x-xz"},
    {"zip", "application/zip"},
    {"zst", "application/zstd"},
    {"zstd", "application/zstd"},
};
static_assert(std::ranges::is_sorted(kMimeTypes, {}, &std::pair<std::string_view, std::string_view>::first));

// The request body of an upload: the part's head, the file read as curl
// asks for it, and the closing boundary. The file must keep the size it had
// when the upload began.
class MultipartFile final : public http::BodySource {
 public:
  MultipartFile(std::string head, int fd, uint64_t file_size, std::string tail, std::string path)
      : head_(std::move(head)),
        tail_(std::move(tail)),
        path_(std::move(path)),
        fd_(fd),
        file_size_(file_size) {}
  ~MultipartFile() override { ::close(fd_); }
  MultipartFile(const MultipartFile&) = delete;
  MultipartFile& operator=(const MultipartFile&) = delete;

  uint64_t size() const override { return head_.size() + file_size_ + tail_.size(); }

  std::expected<size_t, std::string> read(std::span<char> out) override {
    size_t n = 0;
    while (n < out.size() && pos_ < size()) {
      if (pos_ < head_.size()) {
        n += copy_from(head_, pos_, out.subspan(n));
      } else if (pos_ < head_.size() + file_size_) {
        const uint64_t left = head_.size() + file_size_ - pos_;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, out.size() - n));
        const ssize_t got = ::read(fd_, out.data() + n, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(os_error(path_, errno));
        if (got == 0) return std::unexpected(fmt::format("{}: file shrank while it was being sent", path_));
        n += static_cast<size_t>(got);
        pos_ += static_cast<uint64_t>(got);
        if (n > 0) break;  // hand over what the disk gave before asking it again
      } else {
        n += copy_from(tail_, pos_ - head_.size() - file_size_, out.subspan(n));
      }
    }
    return n;
  }

  bool rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
    pos_ = 0;
    return true;
  }

 private:
  size_t copy_from(const std::string& text, uint64_t at, std::span<char> out) {
    const size_t n = std::min<size_t>(out.size(), text.size() - static_cast<size_t>(at));
    std::memcpy(out.data(), text.data() + at, n);
    pos_ += n;
    return n;
  }

  std::string head_, tail_, path_;
  int fd_;
  uint64_t file_size_;
  uint64_t pos_ = 0;
};

std::expected<std::string, ApiError> random_boundary() {
  unsigned char bytes[16];
  size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + have, sizeof bytes - have, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(ApiError::connection_failed(os_error("getrandom", errno)));
    have += static_cast<size_t>(got);
  }
  std::string out = "orvexfe-boundary-";
  for (const unsigned char b : bytes) out += fmt::format("{:02x}", b);
  return out;
}

bool printable_header(std::string_view value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// A name from the server or the caller that is used as a path component.
bool safe_component(std::string_view s) { return s.find_first_of(std::string_view("/\\\0", 3)) == s.npos; }

// The earlier downloads of a directory, gone by name at once. Freeing a
// large file's blocks takes long (over 100 ms for 200 MiB), so each is held
// open while its name goes, and the last close, which frees it, runs on a
// thread beside the download. Subdirectories stay. Joined when dropped.
class DroppedFiles {
 public:
  explicit DroppedFiles(const fs::path& dir) {
    std::vector<int> held;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      // O_PATH neither reads nor follows: a pipe does not block, a link
      // stays the link.
      const int fd = ::open(it->path().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (::unlink(it->path().c_str()) == 0 && fd >= 0)
        held.push_back(fd);
      else if (fd >= 0)
        ::close(fd);
    }
    if (!held.empty())
      closer_ = chan::spawn_or_die("download-drop", [held = std::move(held)] {
        for (const int fd : held) ::close(fd);
      });
  }
  ~DroppedFiles() {
    if (closer_.joinable()) closer_.join();
  }
  DroppedFiles(const DroppedFiles&) = delete;
  DroppedFiles& operator=(const DroppedFiles&) = delete;

 private:
  std::thread closer_;
};

// The file being written; removed again unless the download succeeds.
class PartialFile {
 public:
  explicit PartialFile(std::string path) : path_(std::move(path)) {}
  ~PartialFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  bool open() {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ >= 0;
  }
  // 0 on success, else the errno of the failed write.
  int write(const char* data, size_t n) {
    while (n > 0) {
      const ssize_t put = ::write(fd_, data, n);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno;
      data += put;
      n -= static_cast<size_t>(put);
    }
    return 0;
  }
  // Closes and keeps the file; 0 on success, else the errno of the close.
  int keep() {
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return errno;
    kept_ = true;
    return 0;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// The received body on its way to the digest and the file: the caller fills
// chunks while one thread hashes and another writes the chunks before them,
// so a download takes about as long as the slowest of the three, not their
// sum. Each chunk goes to both in order and comes back to the caller once
// both are done with it. A failed write is kept (the writer then drops what
// follows) and reported by write_error(). Dropping the sink before finish()
// lets both threads drain what was handed over and joins them.
class DownloadSink {
 public:
  static constexpr size_t kChunkBytes = 256 * 1024;
  static constexpr size_t kChunks = 16;

  DownloadSink(PartialFile& file, EVP_MD_CTX* digest) {
    auto [free_tx, free_rx] = chan::bounded<size_t>(kChunks);
    auto [hash_tx, hash_rx] = chan::bounded<size_t>(kChunks);
    auto [write_tx, write_rx] = chan::bounded<size_t>(kChunks);
    for (size_t i = 0; i < kChunks; ++i) {
      chunks_[i].bytes.resize(kChunkBytes);
      free_tx.send(i);
    }
    free_ = std::move(free_rx);
    hash_ = std::move(hash_tx);
    write_ = std::move(write_tx);
    hasher_ =
        chan::spawn_or_die("download-hash", [this, digest, rx = std::move(hash_rx), tx = free_tx]() mutable {
          while (auto i = rx.recv()) {
            EVP_DigestUpdate(digest, chunks_[*i].bytes.data(), chunks_[*i].used);
            release(*i, tx);
          }
        });
    writer_ = chan::spawn_or_die(
        "download-write", [this, &file, rx = std::move(write_rx), tx = std::move(free_tx)]() mutable {
          while (auto i = rx.recv()) {
            if (write_error_.load(std::memory_order_relaxed) == 0) {
              if (const int err = file.write(chunks_[*i].bytes.data(), chunks_[*i].used))
                write_error_.store(err, std::memory_order_relaxed);
            }
            release(*i, tx);
          }
        });
  }
  ~DownloadSink() { finish(); }
  DownloadSink(const DownloadSink&) = delete;
  DownloadSink& operator=(const DownloadSink&) = delete;

  // A free chunk to fill: its index and its bytes.
  std::pair<size_t, std::span<char>> take() {
    const size_t i = *free_.recv();  // a sender lives while either thread runs
    return {i, chunks_[i].bytes};
  }
  // Hands chunk i, filled with n bytes, to the digest and the file.
  void put(size_t i, size_t n) {
    chunks_[i].used = n;
    chunks_[i].pending.store(2, std::memory_order_relaxed);
    hash_.send(i);
    write_.send(i);
  }
  // Waits until every chunk handed over is hashed and written.
  void finish() {
    hash_ = {};
    write_ = {};
    if (hasher_.joinable()) hasher_.join();
    if (writer_.joinable()) writer_.join();
  }
  int write_error() const { return write_error_.load(std::memory_order_relaxed); }

 private:
  struct Chunk {
    std::vector<char> bytes;
    size_t used = 0;
    std::atomic<int> pending{0};
  };
  void release(size_t i, chan::Sender<size_t>& tx) {
    if (chunks_[i].pending.fetch_sub(1, std::memory_order_acq_rel) == 1) tx.send(i);
  }

  std::unique_ptr<Chunk[]> chunks_ = std::make_unique<Chunk[]>(kChunks);
  chan::Receiver<size_t> free_;
  chan::Sender<size_t> hash_, write_;
  std::atomic<int> write_error_{0};
  std::thread hasher_, writer_;
};

}  // namespace

std::string multipart_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const text::Decoded d = text::decode(name);
    if (!d.ok) {
      out += text::replacement_utf8;
      name.remove_prefix(d.len);
      continue;
    }
    const std::string_view piece = name.substr(0, d.len);
    name.remove_prefix(piece.size());
    if (piece == "\"")
      out += "%22";
    else if (piece == "\r")
      out += "%0D";
    else if (piece == "\n")
      out += "%0A";
    else
      out += piece;
  }
  return out;
}

std::string_view mime_type_for(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) return {};
  std::string ext(file_name.substr(dot + 1));
  for (char& c : ext) c = ascii_lower(c);
  const auto it = std::ranges::lower_bound(kMimeTypes, std::string_view(ext), {},
                                           &std::pair<std::string_view, std::string_view>::first);
  return it != std::end(kMimeTypes) && it->first == ext ? it->second : std::string_view{};
}

std::expected<std::string, ApiError> Client::upload_binary(std::string_view service_id,
                                                           std::string_view file_path,
                                                           const TransferOptions& options) const {
  const std::string path(file_path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return std::unexpected(ApiError::connection_failed(os_error(path, errno)));
  const auto too_large = [&](uint64_t size) {
    return ApiError::api(
        fmt::format("file too large: {} bytes (server limit is {})", size, options.size_limit));
  };
  if (static_cast<uint64_t>(st.st_size) > options.size_limit) return std::unexpected(too_large(st.st_size));

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ApiError::connection_failed(os_error(path, errno)));
  // From here on the open file is what counts, whatever the path now names.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = ::fstat(fd, &st) != 0 ? os_error(path, errno)
                            : S_ISDIR(st.st_mode) ? os_error(path, EISDIR)
                                                  : fmt::format("{}: not a regular file", path);
    ::close(fd);
    return std::unexpected(ApiError::connection_failed(why));
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  if (size > options.size_limit) {
    ::close(fd);
    return std::unexpected(too_large(size));
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  auto boundary = random_boundary();
  if (!boundary) {
    ::close(fd);
    return std::unexpected(std::move(boundary.error()));
  }
  const std::string name = fs::path(path).filename().string();
  std::string head =
      fmt::format("--{}\r\nContent-Disposition: form-data; name=\"binary\"; filename=\"{}\"\r\n", *boundary,
                  multipart_file_name(name));
  if (const auto type = mime_type_for(name); !type.empty()) head += fmt::format("Content-Type: {}\r\n", type);
  head += "\r\n";
  MultipartFile body(std::move(head), fd, size, fmt::format("\r\n--{}--\r\n", *boundary), path);

  http::Request request;
  request.method = http::Method::Post;
  request.url = fmt::format("/api/services/{}/binary", url_encode_segment(service_id));
  request.content_type = "multipart/form-data; boundary=" + *boundary;
  request.body = &body;
  request.stop = options.stop;
  request.limits = http::TransferLimits{options.connect_timeout, options.stall_timeout};
  request.body_limit = kReplyLimit;  // its reply is JSON
  auto envelope =
      parse_envelope<ActivationMessage>(has_credentials(), send(std::move(request)), "upload binary");
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  auto activation = std::move(*envelope).into_result();
  if (!activation) return std::unexpected(std::move(activation.error()));
  return std::move(activation->message);
}

std::expected<PackageDownload, ApiError> Client::download_package(std::string_view name,
                                                                  std::string_view target,
                                                                  std::string_view directory,
                                                                  const TransferOptions& options) const {
  http::Request request;
  request.method = http::Method::Get;
  request.url =
      fmt::format("/api/packages/{}/download?target={}", url_encode_segment(name), url_encode(target));
  request.stop = options.stop;
  request.limits = http::TransferLimits{options.connect_timeout, options.stall_timeout};
  const std::string label = request.url;
  auto reply = check_reply(has_credentials(), send(std::move(request)), label);
  if (!reply) return std::unexpected(std::move(reply.error()));

  const auto header = [&](std::string_view key) -> std::optional<std::string> {
    const auto value = reply->header(key);
    if (!value || !printable_header(*value)) return std::nullopt;
    return std::string(*value);
  };
  const auto expected_digest = header("x-orvex-sha256");
  if (!expected_digest) return std::unexpected(ApiError::bad_response("download: missing x-orvex-sha256"));
  auto version = header("x-orvex-version");
  if (!version) return std::unexpected(ApiError::bad_response("download: missing x-orvex-version"));

  // The file name comes partly from the server: it must stay a single name
  // inside the download directory.
  const std::string file_name = fmt::format("{}-{}", name, *version);
  if (!safe_component(name) || !safe_component(*version) || file_name == "." || file_name == "..") {
    return std::unexpected(
        ApiError::bad_response("download: package name or version is not a plain file name"));
  }

  const fs::path dir{std::string(directory)};
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(ApiError::connection_failed(fmt::format("{}: {}", directory, ec.message())));
  // The directory holds downloads only: the previous one goes. Nothing here
  // is worth failing for.
  const DroppedFiles dropped(dir);

  PartialFile file((dir / file_name).string());
  if (!file.open()) return std::unexpected(ApiError::connection_failed(os_error(file.path(), errno)));

  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    return std::unexpected(ApiError::connection_failed("SHA-256 is not available"));
  uint64_t total = 0;
  {
    DownloadSink sink(file, digest.get());
    for (bool more = true; more;) {
      const auto [index, chunk] = sink.take();
      size_t filled = 0;
      while (filled < chunk.size()) {
        auto got = reply->read(chunk.subspan(filled));
        if (!got) return std::unexpected(ApiError::connection_failed(std::move(got.error().text)));
        if (*got == 0) {
          more = false;
          break;
        }
        filled += *got;
      }
      total += filled;
      if (total > options.size_limit)
        return std::unexpected(ApiError::api(fmt::format("download exceeds {} bytes", options.size_limit)));
      if (const int err = sink.write_error(); err != 0)
        return std::unexpected(ApiError::connection_failed(os_error(file.path(), err)));
      if (filled > 0) sink.put(index, filled);
    }
    sink.finish();
    if (const int err = sink.write_error(); err != 0)
      return std::unexpected(ApiError::connection_failed(os_error(file.path(), err)));
  }

  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  EVP_DigestFinal_ex(digest.get(), md, &md_len);
  const std::string actual =
      encoding::hex_encode(std::string_view(reinterpret_cast<const char*>(md), md_len));
  std::string announced = *expected_digest;
  for (char& c : announced) c = ascii_lower(c);
  if (announced != actual) {
    return std::unexpected(
        ApiError::api(fmt::format("checksum mismatch: server said {}", expected_digest->substr(0, 12))));
  }
  if (const int err = file.keep(); err != 0)
    return std::unexpected(ApiError::connection_failed(os_error(file.path(), err)));
  return PackageDownload{file.path(), std::move(*version), total};
}

}  // namespace orvexfe::api
