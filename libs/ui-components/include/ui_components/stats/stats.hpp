#pragma once
// Runtime statistics: a sampler thread reads the process's CPU time once a
// second, publishes the CPU percentage as the live reading and adds it to a
// per-minute history of the last 24 hours, which it appends minute by minute
// to "power-history.csv" and reads back at the next start; on the UI thread,
// Stats::tick keeps a moving average of the frame interval and rebuilds a
// status line such as "17ms · 12.4MB · 3% cpu" at most once a second while
// the window is active.
//
// Edges: the sampler thread reads the history file before its first
// reading, so that starting never waits on the file; until then the history
// is empty. Only a regular file of at most kMaxHistoryBytes is read, opened
// without blocking: a file that is missing, unreadable, not UTF-8, larger,
// or not a regular file (a FIFO, a device) gives an empty history, without
// a message; bad lines are skipped one by one; a file of more than 1500
// lines is rewritten with the lines kept (through a temporary file and a
// rename). Finished minutes are appended to a regular file only, and one
// that a line would take past kMaxHistoryBytes is replaced with the newest
// samples instead, so the file written is always one that is read back.
// Folders and files that cannot be created or written are ignored and the
// affected minute is lost. Resident memory and
// power are not measured here, so the status line shows neither unless
// set_live provides them. The sampler thread runs until the process ends,
// also after its Stats is gone, but writes nothing more once the Stats is
// destroyed or assigned over (its folder may then be removed); a thread
// that cannot be started stops the program with "failed to spawn thread". A moved-from Stats may only be
// assigned to or destroyed.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui_components::stats {

namespace detail {
struct LiveShared;
struct HistoryShared;
}  // namespace detail

// One calendar minute of readings; also one line of the history file.
struct StatsSample {
  std::uint64_t minute = 0;  // wall-clock seconds since 1970 / 60
  std::uint64_t cpu_milli_sum = 0;
  std::uint64_t power_milli_sum = 0;
  std::uint32_t cpu_count = 0;
  std::uint32_t power_count = 0;
  friend bool operator==(const StatsSample&, const StatsSample&) = default;
};

struct LiveReading {
  float cpu_percent = 0;             // of one processor: two busy ones read 200
  std::uint64_t resident_bytes = 0;  // 0: unknown
  std::optional<float> power_watts;
};

struct StatsSummary {
  float cpu_percent = 0;
  std::optional<float> power_watts;
  friend bool operator==(const StatsSummary&, const StatsSummary&) = default;
};

// What the statistics read of the machine; tests substitute their own.
struct Clocks {
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  std::function<std::int64_t()> wall_seconds;          // since 1970-01-01 00:00 UTC
  std::function<std::optional<double>()> cpu_seconds;  // kernel plus user time of the process
  std::function<void()> sleep;                         // the pause between two samples
  // steady_clock, system_clock, getrusage and a one-second sleep.
  static Clocks system();
};

// The largest history file that is read: a day of samples takes at most
// about 120 KiB, 32 KiB in practice.
inline constexpr std::size_t kMaxHistoryBytes = 256 * 1024;

// The file text of the samples in order, "{},{},{},{},{}\n" each; empty for none.
std::string write_csv(const std::deque<StatsSample>& samples);

// "power-history.csv" in <app> under $XDG_STATE_HOME (when set to an absolute
// path), else under ~/.local/state; none when neither is known.
std::optional<std::filesystem::path> history_path(std::string_view app_name);

class Stats {
 public:
  // Running, without a history file.
  Stats();
  // Running, with history_path(app_name).
  static Stats start(std::string_view app_name, Clocks clocks = Clocks::system());
  // Starts the sampler thread, which first loads the history file (when given).
  static Stats spawn_sampler(std::optional<std::filesystem::path> path, Clocks clocks = Clocks::system());

  Stats(Stats&&) noexcept;
  Stats& operator=(Stats&&) noexcept;
  Stats(const Stats&) = delete;
  Stats& operator=(const Stats&) = delete;
  ~Stats();

  // The window's focus; the status line is rebuilt only while active.
  void set_active(bool active) noexcept;
  // Once per frame on the UI thread: true when the status line changed.
  // Allocates nothing unless the status line is rebuilt.
  bool tick();
  std::string status_line() const { return status_line_; }
  // Moving average of the frame interval in milliseconds; 0 before the first interval.
  float frame_ms() const noexcept { return frame_ms_; }

  // Mean CPU (and power, when any was read) over the last `window_minutes`; none without readings.
  std::optional<StatsSummary> summary(std::uint64_t window_minutes) const;
  // Mean CPU percent of each minute of the window, 0 for minutes without a sample.
  std::vector<float> minute_series(std::uint64_t window_minutes) const;
  // A copy of the history, oldest first.
  std::vector<StatsSample> samples() const;

  // Stores a reading as the sampler does, for sources of memory and power.
  void set_live(const LiveReading& reading);

  // Time the root view took to build, in milliseconds; written by the root view.
  float view_ms = 0;

 private:
  Stats(std::optional<std::filesystem::path> path, Clocks clocks);
  std::uint64_t current_minute() const;

  // The history, shared with the sampler thread; ends the thread's writes
  // to the file when destroyed or assigned over.
  class History {
   public:
    explicit History(std::shared_ptr<detail::HistoryShared> shared) : shared_(std::move(shared)) {}
    History(History&&) noexcept = default;
    History& operator=(History&& other) noexcept;
    ~History();
    detail::HistoryShared* operator->() const noexcept { return shared_.get(); }
    detail::HistoryShared& operator*() const noexcept { return *shared_; }
    const std::shared_ptr<detail::HistoryShared>& shared() const noexcept { return shared_; }

   private:
    void stop_writing() noexcept;
    std::shared_ptr<detail::HistoryShared> shared_;
  };

  Clocks clocks_;
  std::string status_line_;
  std::optional<std::chrono::steady_clock::time_point> last_frame_;
  std::optional<std::chrono::steady_clock::time_point> last_status_;
  std::shared_ptr<detail::LiveShared> live_;
  History history_;
  std::shared_ptr<std::atomic<bool>> active_;
  float frame_ms_ = 0;
};

}  // namespace ui_components::stats
