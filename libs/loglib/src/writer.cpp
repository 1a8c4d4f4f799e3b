/*
 * Runs the receiving side of the logger. init creates the channel, starts a detached thread and
 * publishes the sending end; the thread stays in run_writer, which picks one sink from the config
 * and passes it the lines and flush requests of each batch in order. The file sinks buffer through
 * OutFile and rotate by size, and the daily sink also changes files with the local date and prunes
 * old ones. Problems are reported through WriterEnv and not through the channel, so a report does
 * not become another log line.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "global.hpp"
#include "loglib/record.hpp"
#include "loglib/writer.hpp"
#include "text.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

// glibc sets this from the first command-line argument, so program_stem needs nothing passed down
// from main.
extern char* program_invocation_name;

namespace loglib {

namespace detail {
std::atomic<const Sender*> global_sender{nullptr};
}  // namespace detail

namespace {

using Clock = std::chrono::system_clock;

std::string error_text(int err) { return std::system_category().message(err); }

// An append-only log file with a 1 KiB write buffer: bytes collect in the
// buffer and go to the file when it would overflow, on flush and on close; a
// piece at least as large as the buffer goes straight to the file.
class OutFile {
 public:
  static constexpr std::size_t kBufferBytes = 1024;

  // Opens `path` for appending, creating it readable by its owner only.
  static std::expected<OutFile, int> open(const std::string& path) {
    // With O_APPEND each write lands at the file's current end, so reopening an existing file
    // continues it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(errno);
    return OutFile(fd);
  }

  // The source is left with descriptor -1, which makes its close do nothing; otherwise both
  // objects would flush and close the same file.
  OutFile(OutFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), len_(other.len_) {
    std::memcpy(buf_, other.buf_, len_);
  }
  OutFile& operator=(OutFile&& other) noexcept {
    if (this != &other) {
      // Flushes and closes the file held so far before taking over the other one.
      close();
      fd_ = std::exchange(other.fd_, -1);
      len_ = other.len_;
      std::memcpy(buf_, other.buf_, len_);
    }
    return *this;
  }
  ~OutFile() { close(); }

  // The file's length, 0 when it cannot be read.
  std::uint64_t length() const {
    // Bytes still in the buffer are not counted; the sinks ask right after opening, when it is
    // empty.
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  // 0 or the system error.
  int write(std::string_view data) {
    // With 1000 bytes buffered, a 100-byte piece would make 1100, so the buffer is written out
    // first and the piece then starts a new one. If that flush fails, the piece is not taken.
    if (len_ + data.size() > kBufferBytes) {
      if (const int err = flush()) return err;
    }
    // The buffer is empty by now, because any buffered byte would have pushed the sum over the
    // limit above. Writing directly therefore keeps the order.
    if (data.size() >= kBufferBytes) return write_all(data);
    std::memcpy(buf_ + len_, data.data(), data.size());
    len_ += data.size();
    return 0;
  }

  // A line and its newline.
  int write_line(std::string_view line) {
    // The strict comparison reserves the newline's byte: 1000 buffered and a 23-byte line make
    // 1023, and the newline fills the buffer to exactly 1024.
    if (len_ + line.size() < kBufferBytes) {  // both fit: the common case, one copy
      std::memcpy(buf_ + len_, line.data(), line.size());
      len_ += line.size();
      buf_[len_++] = '\n';
      return 0;
    }
    if (const int err = write(line)) return err;
    return write("\n");
  }

  // Writes the buffer out; on failure what was not written stays buffered.
  int flush() {
    std::size_t done = 0;
    int err = 0;
    while (done < len_) {
      const ssize_t n = ::write(fd_, buf_ + done, len_ - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // A write that returns 0 sets no errno, so it is turned into EIO, which also ends the
        // loop.
        err = n < 0 ? errno : EIO;
        break;
      }
    }
    // Moves the unwritten rest to the front, so the next flush goes on where this one stopped.
    std::memmove(buf_, buf_ + done, len_ - done);
    len_ -= done;
    return err;
  }

 private:
  explicit OutFile(int fd) : fd_(fd) {}

  int write_all(std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::write(fd_, data.data(), data.size());
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
      } else if (!(n < 0 && errno == EINTR)) {
        return n < 0 ? errno : EIO;
      }
    }
    return 0;
  }

  // Has no way to return a flush error, so a caller that wants to report one calls flush itself
  // first.
  void close() {
    if (fd_ < 0) return;
    flush();
    ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::size_t len_ = 0;
  char buf_[kBufferBytes];
};

tm local_tm(Clock::time_point t) {
  const time_t secs = Clock::to_time_t(t);
  tm lt{};
  localtime_r(&secs, &lt);
  return lt;
}

// The local calendar day of an instant, with the instants where it starts and ends.
struct LocalDay {
  int year = 0, month = 0, day = 0;
  Clock::time_point start, end;

  static LocalDay of(Clock::time_point t) {
    const tm lt = local_tm(t);
    LocalDay d{lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, {}, {}};
    tm midnight = lt;
    midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
    // Lets mktime work out whether daylight saving applies at midnight, which can differ from the
    // instant given.
    midnight.tm_isdst = -1;
    tm next = midnight;
    // mktime normalises the overflow, so day 32 of January becomes 1 February. Going through the
    // calendar instead of adding 24 hours also gets days of 23 or 25 hours right.
    next.tm_mday += 1;
    d.start = Clock::from_time_t(mktime(&midnight));
    d.end = Clock::from_time_t(mktime(&next));
    return d;
  }
  bool same_date(const LocalDay& o) const { return year == o.year && month == o.month && day == o.day; }
  // The end is exclusive: midnight belongs to the next day.
  bool contains(Clock::time_point t) const { return t >= start && t < end; }
};

// Renames without replacing an existing file: EEXIST when `to` is taken.
int rename_noreplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors lead to the fallback; others, EEXIST among them, go back to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename.
  struct stat st {};
  // lstat does not follow links, so even a dangling symbolic link counts as a taken name.
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Destination of the lines, used by the writer thread alone, which is why the sinks hold no locks.
class Sink {
 public:
  virtual ~Sink() = default;
  // Writes one line; false when the writer has to end.
  virtual bool write_line(std::string_view text) = 0;
  // The default suits a sink that buffers nothing, such as ConsoleSink.
  virtual void flush() {}
};

class ConsoleSink final : public Sink {
 public:
  bool write_line(std::string_view text) override {
    line_.assign(text);
    line_.push_back('\n');
    detail::write_stderr(line_);
    return true;
  }

 private:
  std::string line_;  // the line and its newline, written in one piece
};

// Appends to one path and keeps a single older generation beside it. If the file cannot be opened
// at the start, lines go to standard error for the life of the sink.
class SingleFileSink final : public Sink {
 public:
  SingleFileSink(std::string path, std::uint64_t max_file_bytes, const WriterEnv& env)
      : path_(std::move(path)), max_(max_file_bytes), env_(env) {
    const auto parent = std::filesystem::path(path_).parent_path();
    if (!parent.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(parent, ec);
      if (ec)
        env_.report(fmt::format("failed to create log directory {}: {}\n", parent.string(), ec.message()));
    }
    if (auto f = OutFile::open(path_)) {
      file_.emplace(std::move(*f));
      // Starting from the existing length makes the size limit hold across restarts of the
      // program.
      size_ = file_->length();
    } else {
      env_.report(fmt::format("failed to open log file {}: {}\n", path_, error_text(f.error())));
    }
  }

  bool write_line(std::string_view text) override {
    if (!file_) return console_.write_line(text);
    // Checked before the write, so a file may pass the limit by its last line. With a limit of
    // 100, a file of 100 bytes takes one more line, and one of 101 is rotated first.
    if (size_ > max_) rotate();
    if (file_->write_line(text) == 0) {
      size_ += text.size() + 1;
    } else {
      env_.report("failed to write to log file.\n");
    }
    return true;
  }

  void flush() override {
    if (file_) file_->flush();
  }

 private:
  void rotate() {
    // Flushed explicitly so that an error can be reported; the close inside the later move
    // assignment would ignore it.
    if (const int err = file_->flush()) {
      env_.report(fmt::format("failed to flush log buffer before rotation: {}\n", error_text(err)));
    }
    // rename replaces an earlier ".old" file, which is what keeps it to one older generation.
    if (::rename(path_.c_str(), (path_ + ".old").c_str()) != 0) {
      env_.report(fmt::format("failed to rotate single log file: {}\n", error_text(errno)));
    }
    // If opening fails, file_ keeps its old descriptor, which follows the renamed file, so lines
    // go on into that one.
    if (auto f = OutFile::open(path_)) {
      *file_ = std::move(*f);
    } else {
      env_.report(fmt::format("failed to open log file after rotation: {}\n", error_text(f.error())));
    }
    // Reset even after a failure, so the next attempt waits for more than max_ new bytes instead
    // of coming with each line.
    size_ = 0;
  }

  std::string path_;
  std::uint64_t max_;
  const WriterEnv& env_;
  std::optional<OutFile> file_;
  ConsoleSink console_;
  std::uint64_t size_ = 0;
};

// Writes to one file per local date. Each line is checked first against the cached day, then
// against the size limit; both paths end in reopen, and if that fails the writer ends.
class DailySink final : public Sink {
 public:
  static std::unique_ptr<DailySink> open(const LogConfig& config, const WriterEnv& env) {
    // config.dir must be set; run_writer checks this before calling.
    const std::string& dir = *config.dir;
    prune_logs(dir, config.retention_days, config.max_total_bytes, env);
    const auto now = env.now();
    std::string path = log_file_path(dir, now);
    auto f = OutFile::open(path);
    if (!f) {
      env.report(fmt::format("failed to open log file {}: {}\n", path, error_text(f.error())));
      return nullptr;
    }
    return std::unique_ptr<DailySink>(new DailySink(config, env, std::move(path), std::move(*f), now));
  }

  bool write_line(std::string_view text) override {
    const auto now = env_.now();
    bool date_changed = false;
    // Comparing with the cached range spares a calendar conversion per line.
    if (!day_.contains(now)) {
      const LocalDay today = LocalDay::of(now);
      // An instant outside the range may still carry the same date; then only the range is
      // refreshed and the file stays.
      if (!today.same_date(day_)) {
        if (!change_date(now)) return false;
        date_changed = true;
      }
      day_ = today;
    }
    if (!date_changed && size_ > config_.max_file_bytes) {
      if (!rotate(now)) return false;
    }
    if (file_.write_line(text) == 0) size_ += text.size() + 1;
    return true;
  }

  void flush() override { file_.flush(); }

 private:
  DailySink(const LogConfig& config, const WriterEnv& env, std::string path, OutFile file,
            Clock::time_point now)
      : config_(config), env_(env), path_(std::move(path)), file_(std::move(file)), day_(LocalDay::of(now)) {
    // Counts what an earlier run already wrote to the same day's file.
    size_ = file_.length();
  }

  bool reopen(const std::string& path) {
    auto f = OutFile::open(path);
    if (!f) {
      env_.report(fmt::format("failed to open new log file {}: {}\n", path, error_text(f.error())));
      return false;
    }
    // The assignment flushes and closes the previous file; on the failure path above it stays
    // open.
    file_ = std::move(*f);
    return true;
  }

  bool change_date(Clock::time_point now) {
    file_.flush();
    path_ = log_file_path(*config_.dir, now);
    // The new file is opened before pruning, so a slow or failing cleanup cannot keep it from
    // being there.
    if (!reopen(path_)) return false;
    prune_logs(*config_.dir, config_.retention_days, config_.max_total_bytes, env_);
    size_ = 0;
    return true;
  }

  bool rotate(Clock::time_point now) {
    file_.flush();
    // Two rotations within one second would pick the same name; the later
    // one takes the next free ".N" name instead of replacing the earlier.
    const std::string rotated = rotated_log_path(path_, now);
    // Cuts the six characters of ".jsonl", with which rotated_log_path ends its result. For
    // x.jsonl rotated at 13:05:09 the names tried are x-T13-05-09.jsonl, x-T13-05-09.1.jsonl,
    // x-T13-05-09.2.jsonl and so on.
    const std::string_view base = std::string_view(rotated).substr(0, rotated.size() - 6);
    std::string target = rotated;
    int err = rename_noreplace(path_, target);
    // Only a taken name is worth another number; any other error ends the search.
    for (int n = 1; err == EEXIST; ++n) {
      target = fmt::format("{}.{}.jsonl", base, n);
      err = rename_noreplace(path_, target);
    }
    if (err != 0) env_.report(fmt::format("failed to rotate log file: {}\n", error_text(err)));
    // After a failed rename this opens the same file again, and lines continue to be appended to
    // it.
    if (!reopen(path_)) return false;
    prune_logs(*config_.dir, config_.retention_days, config_.max_total_bytes, env_);
    size_ = 0;
    return true;
  }

  // Both references must outlive the sink; run_writer's parameters do.
  const LogConfig& config_;
  const WriterEnv& env_;
  std::string path_;
  OutFile file_;
  LocalDay day_;
  std::uint64_t size_ = 0;
};

std::string join(std::string_view dir, std::string_view name) {
  std::string path(dir);
  // Adds a slash only when needed, so "logs" and "logs/" both give "logs/name".
  if (path.empty() || path.back() != '/') path.push_back('/');
  path += name;
  return path;
}

}  // namespace

const WriterEnv& WriterEnv::system() {
  // Never destroyed: the detached writer thread may use it while the process exits.
  static const WriterEnv* env = new WriterEnv{
      [] { return Clock::now(); },
      [](std::string_view text) { detail::write_stderr(text); },
  };
  return *env;
}

std::expected<void, std::string> init(LogConfig config) {
  // Turns away a later call before it starts a thread; calls racing past this point are settled by
  // the exchange below.
  if (detail::global_sender.load(std::memory_order_acquire) != nullptr) {
    return std::unexpected("logger already initialized");
  }
  if (config.file) detail::write_stderr(fmt::format("initialized logger to use {}\n", *config.file));
  auto [tx, rx] = make_channel();
  try {
    std::thread writer([rx = std::move(rx), config = std::move(config)]() mutable {
      // Naming acts on the calling thread, so it has to happen inside the new one.
      set_thread_name("loglib-writer");
      writer_thread(std::move(rx), std::move(config));
    });
    writer.detach();
  } catch (const std::system_error& e) {
    // Nothing has been published yet, so init can be called again after this failure.
    return std::unexpected(e.code().message());
  }
  // Never freed: the slot is set once for the life of the process.
  const Sender* sender = new Sender(std::move(tx));
  const Sender* expected = nullptr;
  if (!detail::global_sender.compare_exchange_strong(expected, sender, std::memory_order_acq_rel)) {
    // The loser of a race destroys its sending end, which closes its channel and lets the thread
    // it started run out.
    delete sender;
    return std::unexpected("failed to set global sender");
  }
  // What is still buffered when the process exits normally reaches the file.
  std::atexit([] { flush(); });
  return {};
}

void writer_thread(Receiver receiver, LogConfig config) { run_writer(receiver, config, WriterEnv::system()); }

// Handles messages strictly in channel order, so a flush is acknowledged after the lines sent
// before it have been passed to the sink and flushed. Returning early makes writer_thread drop the
// receiver; sends then fail, and waiting flush calls are released because their promises are
// destroyed.
void run_writer(const Receiver& receiver, const LogConfig& config, const WriterEnv& env) {
  std::unique_ptr<Sink> sink;
  if (config.file) {
    sink = std::make_unique<SingleFileSink>(*config.file, config.max_file_bytes, env);
  } else if (config.dir) {
    sink = DailySink::open(config, env);
    if (!sink) return;
  } else {
    sink = std::make_unique<ConsoleSink>();
  }
  WriterBatch batch;
  while (receiver.receive(batch)) {
    const bool go_on = batch.for_each([&](std::string_view line) { return sink->write_line(line); },
                                      [&](std::promise<void>& ack) {
                                        sink->flush();
                                        ack.set_value();
                                      });
    if (!go_on) return;
  }
  // The sending end is gone and the queue is drained, so this writes out the last buffered lines.
  sink->flush();
}

// Drops the directory and the last extension: "/opt/app.v2.bin" gives "app.v2". A leading dot does
// not start an extension, so ".tool" stays whole, and "/" leaves an empty name and gives
// "unknown".
std::string program_stem_of(const char* argv0) {
  if (argv0 == nullptr) return "unknown";
  std::string_view path(argv0);
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name == "/") return "unknown";
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  if (!text::valid(name)) return "unknown";
  return std::string(name);
}

std::string program_stem() { return program_stem_of(program_invocation_name); }

std::string log_file_path(std::string_view dir) { return log_file_path(dir, Clock::now()); }

std::string log_file_path(std::string_view dir, Clock::time_point now) {
  std::error_code ec;
  // An error is ignored here, because opening the file afterwards fails and is reported by the
  // caller in the daily sink.
  std::filesystem::create_directories(std::filesystem::path(dir), ec);
  const tm lt = local_tm(now);
  return fmt::format("{}/{}-logs-{:04}-{:02}-{:02}.jsonl", dir, program_stem(), lt.tm_year + 1900,
                     lt.tm_mon + 1, lt.tm_mday);
}

// Only the time is added, since a daily path already holds the date: x.jsonl at 09:05:07 becomes
// x-T09-05-07.jsonl. The ending stays, so is_log_file_name still accepts rotated daily files.
std::string rotated_log_path(std::string_view daily_path, Clock::time_point now) {
  std::string_view base = daily_path;
  if (base.ends_with(".jsonl")) base.remove_suffix(6);
  const tm lt = local_tm(now);
  return fmt::format("{}-T{:02}-{:02}-{:02}.jsonl", base, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

// The second form covers names with something after the ending, such as app.jsonl.old.
bool is_log_file_name(std::string_view name) {
  if (!text::valid(name)) return false;
  return (name.find("-logs-") != std::string_view::npos && name.ends_with(".jsonl")) ||
         name.find(".jsonl.") != std::string_view::npos;
}

void prune_logs(std::string_view dir, std::uint64_t retention_days, std::uint64_t max_total_bytes) {
  prune_logs(dir, retention_days, max_total_bytes, WriterEnv::system());
}

// Works in two passes over one listing, first by age and then by total size. A directory that
// cannot be opened is left alone without a report.
void prune_logs(std::string_view dir, std::uint64_t retention_days, std::uint64_t max_total_bytes,
                const WriterEnv& env) {
  struct Candidate {
    std::string path;
    __int128 mtime_ns;
    std::uint64_t size;
  };
  const std::string dir_path(dir);
  DIR* d = ::opendir(dir_path.c_str());
  if (d == nullptr) return;
  std::vector<Candidate> candidates;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == ".." || !is_log_file_name(name)) continue;
    struct stat st {};
    // Symbolic links are not followed and only regular files count, so links and directories with
    // matching names are left in place.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    candidates.push_back({join(dir, name),
                          static_cast<__int128>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                          static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(d);
  // Oldest first, the order in which the size pass deletes.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.mtime_ns < b.mtime_ns; });

  // Far past retentions put the cutoff before every file instead of overflowing.
  const __int128 now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(env.now().time_since_epoch()).count();
  // A retention of 1 puts the cutoff 86,400 seconds back. A retention of 0 puts it at the present
  // moment, so files last written before now are deleted.
  const __int128 cutoff = now_ns - static_cast<__int128>(retention_days) * 86'400 * 1'000'000'000;
  std::vector<Candidate> kept;
  kept.reserve(candidates.size());
  for (auto& c : candidates) {
    if (c.mtime_ns < cutoff) {
      if (::unlink(c.path.c_str()) != 0) {
        env.report(fmt::format("failed to delete old log file: {}\n", error_text(errno)));
      }
    } else {
      kept.push_back(std::move(c));
    }
  }

  // With sizes 50, 40 and 30 from oldest to newest and a limit of 60, the total of 120 falls to 70
  // and then to 30, and the newest file stays.
  std::uint64_t total = 0;
  for (const auto& c : kept) total += c.size;
  for (const auto& c : kept) {
    if (total <= max_total_bytes) break;
    // A file that cannot be deleted still counts towards the total, so the next older one goes in
    // its place.
    if (::unlink(c.path.c_str()) == 0) total -= std::min(total, c.size);
  }
}

}  // namespace loglib
