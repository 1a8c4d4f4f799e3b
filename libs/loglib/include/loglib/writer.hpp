#pragma once
// Setting the logger up, and the writer thread that puts finished lines into
// daily files, one single file with one older generation, or standard error.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loglib {

// Where and how the writer writes. `file` (single-file mode) wins over `dir`
// (daily mode); with neither, lines go to standard error. The library picks
// no sizes or ages itself.
struct LogConfig {
  std::optional<std::string> dir;     // directory of the daily files
  std::optional<std::string> file;    // path of the single file
  std::uint64_t max_file_bytes = 0;   // rotate once more than this was written to the current file
  std::uint64_t retention_days = 0;   // daily: delete files last written longer ago than this
  std::uint64_t max_total_bytes = 0;  // daily: delete the oldest files while all together are larger

  LogConfig with_file(std::string path) const {
    LogConfig c = *this;
    c.file = std::move(path);
    c.dir.reset();
    return c;
  }
  LogConfig with_dir(std::string path) const {
    LogConfig c = *this;
    c.dir = std::move(path);
    c.file.reset();
    return c;
  }
};

// Messages taken off the writer channel together, in channel order. The
// lines' bytes sit back to back in blocks of 64 KiB that are kept for the
// next batch (up to 4 MiB of them), so once the blocks exist a line costs a
// copy and no allocation, and a burst does not fault in fresh memory again.
// A line longer than a block gets a block of its own size, which is not kept.
class WriterBatch {
 public:
  void add_line(std::string_view line);
  void add_flush(std::promise<void> ack);
  bool empty() const noexcept { return entries_.empty(); }
  // Empties the batch, keeping a few blocks of the standard size.
  void clear();

  // Calls `on_line(std::string_view)` for each line and
  // `on_flush(std::promise<void>&)` for each flush request, in order. Stops,
  // returning false, at the first line for which `on_line` returns false.
  template <class OnLine, class OnFlush>
  bool for_each(OnLine&& on_line, OnFlush&& on_flush) {
    std::size_t flush = 0;
    for (const Entry& e : entries_) {
      if (e.size == kFlushEntry) {
        on_flush(flushes_[flush++]);
      } else if (!on_line(std::string_view(blocks_[e.block]).substr(e.offset, e.size))) {
        return false;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kBlockBytes = 64 * 1024;
  static constexpr std::size_t kKeptBlocks = 64;
  static constexpr std::size_t kFlushEntry = static_cast<std::size_t>(-1);
  struct Entry {
    std::size_t block, offset, size;  // size kFlushEntry: the next flush request
  };
  std::vector<std::string> blocks_;
  std::size_t filling_ = 0;  // the block new lines go into
  std::vector<Entry> entries_;
  std::vector<std::promise<void>> flushes_;
};

namespace detail {
struct Channel;
}

// Sending end of the writer channel: unbounded, many threads may send at
// once, each thread's sends keep their order.
class Sender {
 public:
  Sender() = default;
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept;
  ~Sender();
  // Queues a copy of one line (a JSON line without its newline); false once
  // the receiving end is gone.
  bool send_line(std::string_view line) const;
  // Queues a flush request: `ack` (moved from) is set once everything sent
  // before it is written out. False, leaving `ack` as it was, once the
  // receiving end is gone.
  bool send_flush(std::promise<void>& ack) const;

 private:
  friend std::pair<Sender, class Receiver> make_channel();
  std::shared_ptr<detail::Channel> ch_;
};

// Receiving end of the writer channel.
class Receiver {
 public:
  Receiver() = default;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept;
  ~Receiver();
  // Waits for messages and takes every queued one into `out`, after dropping
  // what `out` held (its blocks go to the channel for the next lines); false
  // once the sending end is gone and nothing is left.
  bool receive(WriterBatch& out) const;

 private:
  friend std::pair<Sender, Receiver> make_channel();
  std::shared_ptr<detail::Channel> ch_;
};

std::pair<Sender, Receiver> make_channel();

// What the writer takes from the outside world: the wall clock and the place
// of its reports (one line each).
struct WriterEnv {
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<void(std::string_view)> report;
  // The system clock and standard error.
  static const WriterEnv& system();
};

// Sets the logger up once per process: starts the detached thread
// "loglib-writer" and from then on every record goes to it. Errors: "logger
// already initialized", "failed to set global sender", or the system's text
// when the thread cannot be started. A normal exit of the process flushes the
// writer.
std::expected<void, std::string> init(LogConfig config);

// The writer thread's body: runs until the channel is closed or a daily file
// cannot be opened.
void writer_thread(Receiver receiver, LogConfig config);
void run_writer(const Receiver& receiver, const LogConfig& config, const WriterEnv& env);

// "{dir}/{stem}-logs-{local date %Y-%m-%d}.jsonl", creating `dir` first.
std::string log_file_path(std::string_view dir);
std::string log_file_path(std::string_view dir, std::chrono::system_clock::time_point now);

// The name a daily file is renamed to by a size rotation at `now`: its path
// without ".jsonl", the local time as "-T%H-%M-%S", then ".jsonl". When that
// name is taken, the writer adds ".1", ".2", ... before ".jsonl".
std::string rotated_log_path(std::string_view daily_path, std::chrono::system_clock::time_point now);

// The stem of the program's path (the first command-line argument), or
// "unknown"; `program_stem_of` works on a given first argument.
std::string program_stem();
std::string program_stem_of(const char* argv0);

// Deletes the log files in `dir` last written more than `retention_days` ago,
// then the oldest ones while all of them together exceed `max_total_bytes`.
void prune_logs(std::string_view dir, std::uint64_t retention_days, std::uint64_t max_total_bytes);
void prune_logs(std::string_view dir, std::uint64_t retention_days, std::uint64_t max_total_bytes,
                const WriterEnv& env);

// Whether a file name counts as a log file for pruning: valid UTF-8 and either
// containing "-logs-" and ending with ".jsonl", or containing ".jsonl.".
bool is_log_file_name(std::string_view name);

}  // namespace loglib
