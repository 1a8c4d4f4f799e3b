/*
 * Reads the newest lines of a log file without loading the whole file. read_tail_lines walks
 * backwards in 64 KiB chunks and collects lines newest first until a byte budget or the start of
 * the file is reached. A line cut by a chunk border is carried in held and joined to the chunk
 * before it. read_recent_lines continues into the ".old" generation with whatever budget is left.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "loglib/tail.hpp"
#include "text.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace loglib {
namespace {

constexpr std::uint64_t kChunkBytes = 65536;
constexpr std::size_t kReadBytes = 8192;

class TailErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "loglib"; }
  std::string message(int) const override { return "failed to fill whole buffer"; }
};

// A file that became shorter while it was read.
std::error_code short_read() {
  // Static because an error_code keeps a pointer to its category and compares categories by
  // address.
  static const TailErrorCategory category;
  return {1, category};
}

std::error_code last_error() { return {errno, std::system_category()}; }

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads exactly `out.size()` bytes at `offset`, in pieces of 8 KiB.
std::error_code read_at(int fd, std::uint64_t offset, std::string& out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t want = std::min(kReadBytes, out.size() - done);
    const ssize_t n = ::pread(fd, out.data() + done, want, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return short_read();
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

// The budget counts the bytes of kept lines after UTF-8 repair, without newlines. An empty file or
// a zero budget gives an empty result and no error.
std::expected<TailLines, std::error_code> read_tail_lines(const std::string& path, std::uint64_t budget) {
  const Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::unexpected(last_error());
  TailLines result;
  // The length is fixed here, so lines appended during the read are not seen.
  const auto length = static_cast<std::uint64_t>(st.st_size);
  if (length == 0 || budget == 0) return result;

  std::string chunk;
  std::string held;  // the possibly incomplete first line of the chunk after this one
  std::uint64_t end = length;
  while (true) {
    // For 150,000 bytes the chunks start at 84,464, then 18,928, then 0.
    const std::uint64_t start = end > kChunkBytes ? end - kChunkBytes : 0;
    chunk.resize(end - start);
    if (const auto err = read_at(file.fd, start, chunk)) return std::unexpected(err);
    // Completes the line that the chunk read before this one began in the middle of.
    chunk += held;

    std::string_view rest(chunk);
    std::size_t first_end = std::string_view::npos;
    if (start > 0) {
      first_end = rest.find('\n');
      if (first_end == std::string_view::npos) {
        // The whole chunk belongs to one line that goes on before it.
        held = std::move(chunk);
        chunk.clear();
        end = start;
        continue;
      }
      rest.remove_prefix(first_end + 1);
    }
    // Lines from the last to the first; the text after the last newline is a line too.
    while (true) {
      const auto nl = rest.rfind('\n');
      const std::string_view raw = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
      // Repair runs on the joined line, since a chunk border may fall inside a UTF-8 sequence.
      std::string line = text::repair(raw);
      if (!text::trim(line).empty()) {
        // With a budget of 100 and 60 bytes taken, a 50-byte line ends the read, even if an older
        // line would still fit.
        if (result.total + line.size() > budget) {
          result.stopped_by_budget = true;
          return result;
        }
        result.total += line.size();
        result.lines.push_back(std::move(line));
      }
      if (nl == std::string_view::npos) break;
      rest = rest.substr(0, nl);
    }
    if (start == 0) return result;
    // The first line may have begun before this chunk, so it waits for the next round.
    held.assign(chunk, 0, first_end);
    end = start;
  }
}

// Returns lines newest first. A missing current file counts as empty, so the older generation is
// still read.
std::expected<std::vector<std::string>, std::error_code> read_recent_lines(const std::string& path,
                                                                           std::uint64_t budget) {
  TailLines newest;
  if (auto read = read_tail_lines(path, budget)) {
    newest = std::move(*read);
  } else if (read.error() != std::errc::no_such_file_or_directory) {
    return std::unexpected(read.error());
  }
  // After a budget stop, older lines would leave a gap behind the line that did not fit.
  if (!newest.stopped_by_budget && newest.total < budget) {
    const std::string older = path + ".old";
    struct stat st {};
    if (::stat(older.c_str(), &st) == 0) {
      // A failure to read the older file is ignored, and the newer lines are still returned.
      if (auto read = read_tail_lines(older, budget - newest.total)) {
        for (auto& line : read->lines) newest.lines.push_back(std::move(line));
      }
    }
  }
  return std::move(newest.lines);
}

}  // namespace loglib
