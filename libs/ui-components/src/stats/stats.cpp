/*
 * Samples the process's CPU use on a detached background thread, keeps per-minute sums for about a
 * day and turns them into a status line, averages and a series. The thread first loads the history
 * file, then loops: take a reading, store it, sleep. Live figures and history have a mutex each,
 * and both are shared between the thread and the Stats. A minute's sample goes to the file only
 * once a later reading falls in another minute. Clearing the history path under its lock is what
 * ends writing to the file.
 */
#include "ui_components/stats/stats.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "text/utf8.hpp"
#include "ui_components/stats/allocator.hpp"

namespace ui_components::stats {

namespace detail {

struct LiveShared {
  std::mutex mutex;
  LiveReading reading;
};

// The mutex guards both the samples and the path. An empty path means that nothing is loaded or
// written; the samples are still collected in memory.
struct HistoryShared {
  std::mutex mutex;
  std::deque<StatsSample> samples;
  std::optional<std::filesystem::path> path;
};

}  // namespace detail

namespace {

using std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint64_t day_minutes = 1440;
constexpr std::size_t rewrite_above_lines = 1500;

std::uint64_t minute_of(std::int64_t wall_seconds) noexcept {
  return wall_seconds < 0 ? 0 : static_cast<std::uint64_t>(wall_seconds) / 60;
}

std::uint64_t minus_window(std::uint64_t minute, std::uint64_t window) noexcept {
  // Guards the unsigned subtraction: minute 50 with a window of 60 gives 0 instead of wrapping to
  // a huge cutoff.
  return minute > window ? minute - window : 0;
}

// percent x 1000, truncated; NaN and negatives give 0, too large the maximum.
std::uint64_t milli(float percent) noexcept {
  const float v = percent * 1000.0f;
  if (!(v > 0)) return 0;
  if (v >= 0x1p64f) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

// An unsigned decimal with an optional leading "+", nothing else.
std::optional<std::uint64_t> parse_field(std::string_view s) noexcept {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Reads one line in the field order of write_csv, so the two must change together. A line is
// dropped when it has fewer than five fields, when one of the five fails to parse or when its
// minute lies before cutoff; text after a fifth comma is ignored.
std::optional<StatsSample> parse_line(std::string_view line, std::uint64_t cutoff) {
  std::optional<std::uint64_t> f[5];
  std::size_t n = 0;
  while (n < 5) {
    const std::size_t comma = line.find(',');
    f[n++] = parse_field(line.substr(0, comma));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  if (n < 5) return std::nullopt;
  for (const auto& v : f)
    if (!v) return std::nullopt;
  if (*f[0] < cutoff) return std::nullopt;
  return StatsSample{*f[0], *f[1], *f[2], static_cast<std::uint32_t>(*f[3]),
                     static_cast<std::uint32_t>(*f[4])};
}

// The whole file when it is a regular file of at most kMaxHistoryBytes;
// opened without blocking, so that a FIFO or a device there is passed by.
std::optional<std::string> read_bounded(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<std::uint64_t>(st.st_size) <= kMaxHistoryBytes) {
    text.emplace();
    text->reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    // The bound holds also for a file that grows while it is read.
    while (text) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || text->size() + static_cast<std::size_t>(n) > kMaxHistoryBytes)
        text.reset();
      else
        text->append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

bool write_all(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Replaces the file's contents through a temporary file beside it; failures are ignored.
void replace_file(const std::filesystem::path& path, std::string_view text) {
  // The temporary file lies in the same directory because rename can't cross file systems; whoever
  // opens the path finds either the old contents or the new.
  std::string tmp = path.string() + ".tmp-XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return;
  const bool written = write_all(fd, text);
  // The order counts: the file is closed first in every case, renamed only if write and close
  // succeeded, and removed if one of these steps failed.
  if (::close(fd) != 0 || !written || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

// The file text of the newest samples that fit in kMaxHistoryBytes.
std::string bounded_csv(const std::deque<StatsSample>& samples) {
  std::string text = write_csv(samples);
  // Cuts just after a newline, so the text starts with a whole line. With a limit of 10 and 25
  // bytes the search begins at index 14; a newline there removes 15 bytes and leaves exactly 10.
  if (text.size() > kMaxHistoryBytes) text.erase(0, text.find('\n', text.size() - kMaxHistoryBytes - 1) + 1);
  return text;
}

// Appends the newest sample's line in a single write, to a regular file
// only. A file the line would take past kMaxHistoryBytes is replaced with
// the newest samples instead. Failures are ignored.
void append_newest(const std::filesystem::path& path, const std::deque<StatsSample>& samples) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = write_csv({samples.back()});
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool fits =
      regular && st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) + line.size() <= kMaxHistoryBytes;
  if (fits) write_all(fd, line);
  ::close(fd);
  // The replacement is built from the whole deque, newest sample included, so the line that didn't
  // fit needs no append of its own.
  if (regular && !fits) replace_file(path, bounded_csv(samples));
}

// Runs first on the sampler thread, so that no caller waits on the file.
void load_history(detail::HistoryShared& history, std::uint64_t now_minute) {
  std::optional<std::filesystem::path> path;
  {
    std::lock_guard lock(history.mutex);
    path = history.path;
  }
  if (!path) return;
  const std::uint64_t cutoff = minus_window(now_minute, day_minutes);
  const auto text = read_bounded(*path);
  if (!text || !::text::valid(*text)) return;
  std::deque<StatsSample> loaded;
  std::size_t lines = 0;
  std::string_view rest = *text;
  while (!rest.empty()) {
    ++lines;
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (auto sample = parse_line(line, cutoff)) loaded.push_back(*sample);
  }
  std::lock_guard lock(history.mutex);
  if (!history.path) return;            // the Stats is gone: its file is no longer written
  history.samples = std::move(loaded);  // the sampler has not begun
  // Rejected lines count too, so a file swollen with expired minutes shrinks to the samples kept.
  // The lock is still held, so stop_writing waits for the replacement to finish.
  if (lines > rewrite_above_lines) replace_file(*history.path, bounded_csv(history.samples));
}

// The sampler thread's own memory between two readings.
struct Sampler {
  // Time and total CPU seconds of the last successful reading; the next rate is worked out against
  // them.
  std::optional<std::pair<steady_clock::time_point, double>> previous;
  bool own_newest = false;  // the newest sample is one this sampler began

  // Takes one reading and books it under the current minute. The percentage is CPU time spent over
  // time passed, so 0.5 s of CPU in 1 s gives 50, and several busy cores can pass 100. The first
  // reading has nothing to compare with and counts as 0.
  void step(const Clocks& clocks, detail::LiveShared& live, detail::HistoryShared& history) {
    const auto now = clocks.monotonic();
    const std::optional<double> cpu = clocks.cpu_seconds();
    float percent = 0;
    if (cpu) {
      if (previous && now > previous->first) {
        const double elapsed = std::chrono::duration<double>(now - previous->first).count();
        percent = static_cast<float>((*cpu - previous->second) / elapsed * 100.0);
      }
      previous.emplace(now, *cpu);
    }
    {
      std::lock_guard lock(live.mutex);
      live.reading.cpu_percent = percent;
      live.reading.resident_bytes = 0;
    }
    // A failed reading shows 0 in the live figures but adds nothing to the history; previous
    // stays, so the next rate spans the whole gap.
    if (!cpu) return;
    std::lock_guard lock(history.mutex);
    auto& samples = history.samples;
    const std::uint64_t minute = minute_of(clocks.wall_seconds());
    // A wall clock set back also starts a new sample, so minutes in the deque need not rise.
    if (samples.empty() || samples.back().minute != minute) {
      // The finished sample must be written before push_back, while it is still the last one. One
      // that came from the file is already there, hence own_newest.
      if (own_newest && !samples.empty() && history.path) append_newest(*history.path, samples);
      const std::uint64_t cutoff = minus_window(minute, day_minutes);
      while (!samples.empty() && samples.front().minute < cutoff) samples.pop_front();
      samples.push_back(StatsSample{.minute = minute});
      own_newest = true;
    }
    samples.back().cpu_milli_sum += milli(percent);
    samples.back().cpu_count += 1;
  }
};

}  // namespace

// The monotonic clock measures elapsed time, so changes to the wall clock don't distort the rates;
// the wall clock only picks the minute. CPU time is user plus system time of the whole process.
Clocks Clocks::system() {
  return Clocks{
      .monotonic = [] { return steady_clock::now(); },
      .wall_seconds =
          [] {
            return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::system_clock::now().time_since_epoch())
                                                 .count());
          },
      .cpu_seconds = []() -> std::optional<double> {
        rusage usage{};
        if (::getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
      },
      .sleep = [] { std::this_thread::sleep_for(1s); },
  };
}

std::string write_csv(const std::deque<StatsSample>& samples) {
  std::string out;
  for (const auto& s : samples)
    fmt::format_to(std::back_inserter(out), "{},{},{},{},{}\n", s.minute, s.cpu_milli_sum, s.power_milli_sum,
                   s.cpu_count, s.power_count);
  return out;
}

std::optional<std::filesystem::path> history_path(std::string_view app_name) {
  std::filesystem::path dir;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  // Only absolute directories are taken; a relative XDG_STATE_HOME falls through to HOME. With
  // HOME as /home/u and the name demo the result is /home/u/.local/state/demo/power-history.csv;
  // with neither usable there is no history file.
  if (state && state[0] == '/') {
    dir = state;
  } else if (home && home[0] == '/') {
    dir = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return dir / app_name / "power-history.csv";
}

Stats::Stats() : Stats(std::nullopt, Clocks::system()) {}

Stats Stats::start(std::string_view app_name, Clocks clocks) {
  return Stats(history_path(app_name), std::move(clocks));
}

Stats Stats::spawn_sampler(std::optional<std::filesystem::path> path, Clocks clocks) {
  return Stats(std::move(path), std::move(clocks));
}

Stats::Stats(std::optional<std::filesystem::path> path, Clocks clocks)
    : clocks_(std::move(clocks)),
      live_(std::make_shared<detail::LiveShared>()),
      history_(std::make_shared<detail::HistoryShared>()),
      active_(std::make_shared<std::atomic<bool>>(true)) {
  history_->path = std::move(path);
  try {
    // The lambda captures copies and shared state, never this, so the Stats can be moved or
    // destroyed while the detached thread goes on.
    std::thread([clocks = clocks_, live = live_, history = history_.shared()] {
      // Must come before the first step, because loading replaces the samples deque.
      load_history(*history, minute_of(clocks.wall_seconds()));
      Sampler sampler;
      for (;;) {
        sampler.step(clocks, *live, *history);
        clocks.sleep();
      }
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

Stats::Stats(Stats&&) noexcept = default;
Stats& Stats::operator=(Stats&&) noexcept = default;
Stats::~Stats() = default;

Stats::History& Stats::History::operator=(History&& other) noexcept {
  if (this != &other) {
    // Ends writes to the file of the history being replaced before its shared state is let go; the
    // sampler thread still holds that state.
    stop_writing();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

Stats::History::~History() { stop_writing(); }

void Stats::History::stop_writing() noexcept {
  if (!shared_) return;
  // The sampler appends under this lock: once the path is gone no write is
  // under way and none follows.
  std::lock_guard lock(shared_->mutex);
  shared_->path.reset();
}

void Stats::set_active(bool active) noexcept { active_->store(active, std::memory_order_relaxed); }

// Updates the smoothed frame time on every call, but rebuilds the status line only while active
// and at most once a second. Returns true only when the text changed, so the caller can tell when
// there is something new to draw.
bool Stats::tick() {
  const auto now = clocks_.monotonic();
  if (last_frame_) {
    float ms = 0;
    if (now > *last_frame_) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *last_frame_);
      const auto whole = elapsed.count() / 1'000'000'000;
      const auto nanos = elapsed.count() % 1'000'000'000;
      ms = (static_cast<float>(whole) + static_cast<float>(nanos) / 1e9f) * 1000.0f;
    }
    // Gaps of 100 ms or more are left out, so a pause doesn't spoil the average. Zero stands for
    // no average yet; otherwise an average of 10 and a 20 ms frame give 0.1 * 20 + 0.9 * 10 = 11.
    if (ms < 100.0f) frame_ms_ = frame_ms_ == 0.0f ? ms : 0.1f * ms + 0.9f * frame_ms_;
  }
  last_frame_ = now;
  if (!active_->load(std::memory_order_relaxed)) return false;
  if (last_status_ && now - *last_status_ < 1s) return false;
  last_status_ = now;

  LiveReading live;
  {
    std::lock_guard lock(live_->mutex);
    live = live_->reading;
  }
  constexpr float mib = 0x1p-20f;
  std::string text;
  auto out = std::back_inserter(text);
  fmt::format_to(out, "{:.0f}ms", frame_ms_);
  const float resident = static_cast<float>(live.resident_bytes) * mib;
  if (CountingAllocator::in_use()) {
    const float allocated = static_cast<float>(CountingAllocator::current_bytes()) * mib;
    if (live.resident_bytes != 0) {
      fmt::format_to(out, " · {:.1f}/{:.0f}MB", allocated, resident);
    } else {
      fmt::format_to(out, " · {:.1f}MB", allocated);
    }
  } else if (live.resident_bytes != 0) {
    fmt::format_to(out, " · {:.0f}MB", resident);
  }
  fmt::format_to(out, " · {:.0f}% cpu", live.cpu_percent);
  if (live.power_watts) {
    if (*live.power_watts >= 1.0f) {
      fmt::format_to(out, " · ⚡{:.1f}W", *live.power_watts);
    } else {
      fmt::format_to(out, " · ⚡{:.0f}mW", *live.power_watts * 1000.0f);
    }
  }
  if (text == status_line_) return false;
  status_line_ = std::move(text);
  return true;
}

std::uint64_t Stats::current_minute() const { return minute_of(clocks_.wall_seconds()); }

// Averages over readings, not over minutes: 60 readings of 10% and one of 50% in another minute
// give 650000 / 61 / 1000, about 10.7%. The cutoff is inclusive, so a window of 60 at minute 100
// takes samples from minute 40 on.
std::optional<StatsSummary> Stats::summary(std::uint64_t window_minutes) const {
  const std::uint64_t cutoff = minus_window(current_minute(), window_minutes);
  std::uint64_t cpu_sum = 0, cpu_count = 0, power_sum = 0, power_count = 0;
  {
    std::lock_guard lock(history_->mutex);
    for (const auto& s : history_->samples) {
      if (s.minute < cutoff) continue;
      cpu_sum += s.cpu_milli_sum;
      cpu_count += s.cpu_count;
      power_sum += s.power_milli_sum;
      power_count += s.power_count;
    }
  }
  if (cpu_count == 0) return std::nullopt;
  StatsSummary out;
  out.cpu_percent = static_cast<float>(cpu_sum) / static_cast<float>(cpu_count) / 1000.0f;
  if (power_count != 0)
    out.power_watts = static_cast<float>(power_sum) / static_cast<float>(power_count) / 1000.0f;
  return out;
}

// One average per sample, in stored order, with zeros for the minutes between: samples at minutes
// 10 and 13 get two zeros between them. Nothing is added before the first sample or after the
// last, so the result can be shorter than the window.
std::vector<float> Stats::minute_series(std::uint64_t window_minutes) const {
  const std::uint64_t cutoff = minus_window(current_minute(), window_minutes);
  std::vector<float> series;
  std::optional<std::uint64_t> previous;
  std::lock_guard lock(history_->mutex);
  for (const auto& s : history_->samples) {
    if (s.minute < cutoff) continue;
    // Gaps longer than the window come only from a damaged file: at most a window of zeros.
    if (previous && s.minute > *previous && s.minute - *previous > 1)
      series.resize(series.size() + std::min(s.minute - *previous - 1, window_minutes), 0.0f);
    series.push_back(s.cpu_count == 0
                         ? 0.0f
                         : static_cast<float>(s.cpu_milli_sum) / static_cast<float>(s.cpu_count) / 1000.0f);
    previous = s.minute;
  }
  return series;
}

std::vector<StatsSample> Stats::samples() const {
  std::lock_guard lock(history_->mutex);
  return {history_->samples.begin(), history_->samples.end()};
}

// The sampler's next step overwrites the CPU and resident figures; power_watts stays as given
// here.
void Stats::set_live(const LiveReading& reading) {
  std::lock_guard lock(live_->mutex);
  live_->reading = reading;
}

}  // namespace ui_components::stats
