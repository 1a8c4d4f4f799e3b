#include "ui_components/stats/stats.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ui_components/stats/allocator.hpp"

// Let a failed request return null under AddressSanitizer instead of stopping.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui_components::stats::Clocks;
using ui_components::stats::LiveReading;
using ui_components::stats::Stats;
using ui_components::stats::StatsSample;
using ui_components::stats::StatsSummary;

// Clocks the test sets by hand. The sampler takes one reading, then waits in
// its sleep until the test lets it take the next.
struct FakeClocks {
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::chrono::nanoseconds monotonic{0};
    std::int64_t wall_seconds = 0;
    std::optional<double> cpu_seconds;
    int readings = 0;  // readings the sampler has finished
    int permits = 0;
  };
  std::shared_ptr<State> s = std::make_shared<State>();

  explicit FakeClocks(std::uint64_t minute, std::optional<double> cpu = std::nullopt) {
    s->wall_seconds = static_cast<std::int64_t>(minute) * 60;
    s->cpu_seconds = cpu;
  }

  Clocks clocks() const {
    return Clocks{
        .monotonic =
            [s = s] {
              std::lock_guard lock(s->mutex);
              return std::chrono::steady_clock::time_point(s->monotonic);
            },
        .wall_seconds =
            [s = s] {
              std::lock_guard lock(s->mutex);
              return s->wall_seconds;
            },
        .cpu_seconds =
            [s = s] {
              std::lock_guard lock(s->mutex);
              return s->cpu_seconds;
            },
        .sleep =
            [s = s] {
              std::unique_lock lock(s->mutex);
              ++s->readings;
              s->cv.notify_all();
              s->cv.wait(lock, [&] { return s->permits > 0; });
              --s->permits;
            },
    };
  }

  void advance(std::chrono::nanoseconds d) {
    std::lock_guard lock(s->mutex);
    s->monotonic += d;
  }
  void set_minute(std::uint64_t minute) {
    std::lock_guard lock(s->mutex);
    s->wall_seconds = static_cast<std::int64_t>(minute) * 60;
  }
  void set_cpu(std::optional<double> cpu) {
    std::lock_guard lock(s->mutex);
    s->cpu_seconds = cpu;
  }
  // Waits until the sampler has finished `n` readings in all.
  void await_readings(int n) {
    std::unique_lock lock(s->mutex);
    s->cv.wait(lock, [&] { return s->readings >= n; });
  }
  // Lets the sampler take one more reading and waits for it.
  void reading() {
    int target;
    {
      std::lock_guard lock(s->mutex);
      ++s->permits;
      target = s->readings + 1;
      s->cv.notify_all();
    }
    await_readings(target);
  }
};

class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "stats-test-XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// ---- The status line ----

TEST(StatsTick, FrameAverageAndOnceASecondStatus) {
  FakeClocks fake(1000, std::nullopt);
  Stats stats = Stats::spawn_sampler(std::nullopt, fake.clocks());
  fake.await_readings(1);
  ASSERT_FALSE(ui_components::stats::CountingAllocator::in_use());  // this program keeps the plain operators

  // The first tick builds at once: no interval and no reading yet.
  EXPECT_TRUE(stats.tick());
  EXPECT_EQ(stats.status_line(), "0ms · 0% cpu");
  EXPECT_EQ(stats.frame_ms(), 0.0f);

  fake.advance(16ms);
  EXPECT_FALSE(stats.tick());  // within the second
  EXPECT_EQ(stats.frame_ms(), 16.0f);
  fake.advance(26ms);
  stats.tick();
  EXPECT_EQ(stats.frame_ms(), 0.1f * 26.0f + 0.9f * 16.0f);
  const float before_pause = stats.frame_ms();
  fake.advance(250ms);
  stats.tick();
  EXPECT_EQ(stats.frame_ms(), before_pause);  // a pause leaves the average alone

  for (int i = 0; i < 60; ++i) {
    fake.advance(16ms);
    stats.tick();
  }
  EXPECT_EQ(stats.status_line(), "16ms · 0% cpu");
  fake.advance(1s);
  EXPECT_FALSE(stats.tick());  // rebuilt, but the text is the same

  // Inactive: the average moves, the line does not.
  stats.set_active(false);
  stats.set_live({.cpu_percent = 3.4f, .resident_bytes = 0, .power_watts = std::nullopt});
  for (int i = 0; i < 100; ++i) {
    fake.advance(30ms);
    EXPECT_FALSE(stats.tick());
  }
  EXPECT_GT(stats.frame_ms(), 25.0f);
  EXPECT_EQ(stats.status_line(), "16ms · 0% cpu");
  stats.set_active(true);
  fake.advance(30ms);
  EXPECT_TRUE(stats.tick());  // more than a second since the last rebuild
  EXPECT_EQ(stats.status_line(), "30ms · 3% cpu");
}

TEST(StatsTick, MemoryAndPowerReadings) {
  struct Case {
    LiveReading live;
    const char* line;
  };
  const Case cases[] = {
      {{0, 0, 0.5f}, "0ms · 0% cpu · ⚡500mW"},   {{0, 0, 2.5f}, "0ms · 0% cpu · ⚡2.5W"},
      {{0, 0, 1.0f}, "0ms · 0% cpu · ⚡1.0W"},    {{12.6f, 50u << 20, std::nullopt}, "0ms · 50MB · 13% cpu"},
      {{200, 0, 0.0f}, "0ms · 200% cpu · ⚡0mW"},
  };
  FakeClocks fake(1000, std::nullopt);
  Stats stats = Stats::spawn_sampler(std::nullopt, fake.clocks());
  fake.await_readings(1);
  for (const auto& c : cases) {
    stats.set_live(c.live);
    fake.advance(1s);
    stats.tick();
    EXPECT_EQ(stats.status_line(), c.line);
  }
}

TEST(StatsTick, AFailedAllocationTurnsTheMemoryFigureOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        using ui_components::stats::CountingAllocator;
        FakeClocks fake(1000, std::nullopt);
        Stats stats = Stats::spawn_sampler(std::nullopt, fake.clocks());
        fake.await_readings(1);
        stats.tick();
        const bool plain = stats.status_line() == "0ms · 0% cpu";
        const bool failed = CountingAllocator::alloc(std::size_t{1} << 62, 16) == nullptr;
        void* block = CountingAllocator::alloc(13002342, 16);  // 12.4 MiB
        fake.advance(1s);
        stats.tick();
        const bool counted = stats.status_line() == "0ms · 12.4MB · 0% cpu";
        CountingAllocator::dealloc(block, 13002342, 16);
        std::_Exit(plain && failed && counted ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- The sampler ----

TEST(StatsSampler, CpuPercentFromCpuTimeOverElapsedTime) {
  FakeClocks fake(1000, 5.0);
  Stats stats = Stats::spawn_sampler(std::nullopt, fake.clocks());
  fake.await_readings(1);  // the first reading is 0 %

  fake.advance(2s);
  fake.set_cpu(6.0);
  fake.reading();  // 1 s of CPU in 2 s
  fake.reading();  // the clock did not advance: 0 %
  fake.advance(1s);
  fake.set_cpu(8.5);
  fake.reading();  // 2.5 s in 1 s
  fake.set_cpu(std::nullopt);
  fake.advance(1s);
  fake.reading();  // unreadable: 0 % live, no history entry
  fake.set_cpu(9.0);
  fake.advance(1s);
  fake.reading();  // against the last good reading: 0.5 s in 2 s

  const auto samples = stats.samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0], (StatsSample{1000, 0 + 50000 + 0 + 250000 + 25000, 0, 5, 0}));
  stats.tick();
  EXPECT_EQ(stats.status_line(), "0ms · 25% cpu");
}

TEST(StatsSampler, FinishedMinutesGoToTheStateFolderOnceEach) {
  TempDir dir;
  ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
  const fs::path file = dir.path() / "orvexfe" / "power-history.csv";
  {
    FakeClocks fake(5000, 1.0);
    Stats stats = Stats::start("orvexfe", fake.clocks());
    fake.await_readings(1);
    fake.advance(1s);
    fake.set_cpu(1.25);
    fake.reading();
    EXPECT_FALSE(fs::exists(file));  // the minute is not finished
    fake.set_minute(5001);
    fake.advance(1s);
    fake.reading();
    EXPECT_EQ(read(file), "5000,25000,0,2,0\n");
  }
  // After a restart the loaded minute is not written again; the first one of this run is.
  FakeClocks fake(5001, 0.0);
  Stats stats = Stats::start("orvexfe", fake.clocks());
  fake.await_readings(1);
  EXPECT_EQ(stats.samples().front(), (StatsSample{5000, 25000, 0, 2, 0}));
  EXPECT_EQ(read(file), "5000,25000,0,2,0\n");
  fake.set_minute(5002);
  fake.reading();
  EXPECT_EQ(read(file), "5000,25000,0,2,0\n5001,0,0,1,0\n");
  fake.set_minute(5003);
  fake.reading();
  EXPECT_EQ(read(file), "5000,25000,0,2,0\n5001,0,0,1,0\n5002,0,0,1,0\n");
  ::unsetenv("XDG_STATE_HOME");
}

// Once its Stats is destroyed or assigned over, the sampler (still running)
// writes no more finished minutes: the folder can go.
TEST(StatsSampler, NoWritesOnceTheStatsIsGone) {
  for (const bool assigned_over : {false, true}) {
    TempDir dir;
    const fs::path file = dir.path() / "app" / "power-history.csv";
    FakeClocks fake(6000, 1.0);
    std::optional<Stats> stats(Stats::spawn_sampler(file, fake.clocks()));
    fake.await_readings(1);
    if (assigned_over)
      *stats = Stats();
    else
      stats.reset();
    fake.set_minute(6001);
    fake.reading();
    EXPECT_FALSE(fs::exists(file)) << (assigned_over ? "assigned over" : "destroyed");
  }
}

TEST(StatsSampler, UnwritableFolderLosesTheLineQuietly) {
  TempDir dir;
  write(dir.path() / "plain-file", "x");
  FakeClocks fake(7000, 0.0);
  Stats stats = Stats::spawn_sampler(dir.path() / "plain-file" / "app" / "power-history.csv", fake.clocks());
  fake.await_readings(1);
  fake.set_minute(7001);
  fake.reading();
  fake.set_minute(7002 + 2000);  // a day later: older minutes leave the history
  fake.reading();
  const auto samples = stats.samples();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].minute, 9002u);
  EXPECT_EQ(read(dir.path() / "plain-file"), "x");
}

// ---- The history file ----

TEST(StatsHistory, LoaderTakesWellFormedRecentLines) {
  struct Line {
    std::string text;
    std::optional<StatsSample> taken;
  };
  const std::vector<Line> lines = {
      {"10000,1000,0,1,0", StatsSample{10000, 1000, 0, 1, 0}},
      {"+9999,2000,+3,2,1", StatsSample{9999, 2000, 3, 2, 1}},
      {"9998,1,2,3", std::nullopt},
      {"word,1,2,3,4", std::nullopt},
      {"9997,,0,1,0", std::nullopt},
      {"9996,1,2,3,4,5", StatsSample{9996, 1, 2, 3, 4}},
      {"9996,1,2,3,4,word", StatsSample{9996, 1, 2, 3, 4}},
      {"8559,1,0,1,0", std::nullopt},  // more than a day old
      {"8560,1,0,1,0", StatsSample{8560, 1, 0, 1, 0}},
      {"9995,-1,0,1,0", std::nullopt},
      {"9995, 1,0,1,0", std::nullopt},
      {"9995,+,0,1,0", std::nullopt},
      {"9995,++1,0,1,0", std::nullopt},
      {"9995,18446744073709551616,0,1,0", std::nullopt},
      {"9995,18446744073709551615,0,1,0", StatsSample{9995, UINT64_MAX, 0, 1, 0}},
      {"9994,1,0,4294967297,0", StatsSample{9994, 1, 0, 1, 0}},  // counts keep their low 32 bits
      {"9993,5,0,1,0\r", StatsSample{9993, 5, 0, 1, 0}},
      {"", std::nullopt},
      {"9992,5,0,1,0 ", std::nullopt},
      {"20000,5,0,1,0", StatsSample{20000, 5, 0, 1, 0}},  // the future is taken as it stands
      {"9991,5,0,1", std::nullopt},                       // last line, no line break
  };
  std::string text;
  std::vector<StatsSample> expected;
  for (const auto& l : lines) {
    text += l.text + (&l == &lines.back() ? "" : "\n");
    if (l.taken) expected.push_back(*l.taken);
  }
  TempDir dir;
  const fs::path file = dir.path() / "power-history.csv";
  write(file, text);
  FakeClocks fake(10000, std::nullopt);  // no readings: the history is the file's
  Stats stats = Stats::spawn_sampler(file, fake.clocks());
  fake.await_readings(1);
  EXPECT_EQ(stats.samples(), expected);
  EXPECT_EQ(read(file), text);  // not rewritten
}

TEST(StatsHistory, UnreadableFilesGiveAnEmptyHistoryAndStayAsTheyAre) {
  TempDir dir;
  const std::string not_utf8 = "10000,1,0,1,0\n\xff\xfe\n10000,2,0,1,0\n";
  write(dir.path() / "bad.csv", not_utf8);
  fs::create_directory(dir.path() / "folder.csv");
  for (const char* name : {"bad.csv", "folder.csv", "missing.csv"}) {
    SCOPED_TRACE(name);
    FakeClocks fake(10000, std::nullopt);
    Stats stats = Stats::spawn_sampler(dir.path() / name, fake.clocks());
    fake.await_readings(1);
    EXPECT_TRUE(stats.samples().empty());
  }
  EXPECT_EQ(read(dir.path() / "bad.csv"), not_utf8);
  EXPECT_FALSE(fs::exists(dir.path() / "missing.csv"));
}

TEST(StatsHistory, LongFilesAreRewrittenWithTheLastDay) {
  for (const std::size_t count : {1500u, 1501u}) {
    SCOPED_TRACE(count);
    std::string text;
    std::deque<StatsSample> recent;
    for (std::size_t i = 0; i < count; ++i) {
      const StatsSample s{i % 2 ? 10000 - i : 100 + i, i, 0, 1, 0};  // every other line too old
      text += ui_components::stats::write_csv({s});
      if (s.minute >= 10000 - 1440) recent.push_back(s);
    }
    TempDir dir;
    const fs::path file = dir.path() / "power-history.csv";
    write(file, text);
    FakeClocks fake(10000, std::nullopt);
    Stats stats = Stats::spawn_sampler(file, fake.clocks());
    fake.await_readings(1);
    EXPECT_EQ(stats.samples(), std::vector<StatsSample>(recent.begin(), recent.end()));
    EXPECT_EQ(read(file), count > 1500 ? ui_components::stats::write_csv(recent) : text);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
              1);  // no temporary left
  }
}

// Only a regular file of at most kMaxHistoryBytes is read, and opened
// without blocking: a FIFO no one writes to, a device and a larger file give
// an empty history, and none of them holds up the sampler. A finished minute
// is appended to a regular file only; one it would take past the bound is
// replaced with the newest samples that fit.
TEST(StatsHistory, OnlyABoundedRegularFileIsReadAndWritten) {
  using ui_components::stats::kMaxHistoryBytes;
  const std::string line = "9999,1000,0,1,0\n";
  ASSERT_EQ(kMaxHistoryBytes % line.size(), 0u);
  std::string at_bound;
  while (at_bound.size() < kMaxHistoryBytes) at_bound += line;
  const StatsSample own{10000, 0, 0, 1, 0};
  const std::string own_line = ui_components::stats::write_csv({own});

  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::size_t loaded;
    std::optional<std::string> written;  // the file after the minute; none: not a file
  } cases[] = {
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, 0, std::nullopt},
      {"link to a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, 0, std::nullopt},
      {"one byte over", [&](const fs::path& at) { write(at, at_bound + "\n"); }, 0, own_line},
      {"at the bound", [&](const fs::path& at) { write(at, at_bound); }, at_bound.size() / line.size(),
       at_bound.substr(line.size()) + own_line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path file = dir.path() / "power-history.csv";
    c.make(file);
    const auto type = fs::symlink_status(file).type();
    FakeClocks fake(10000, 0.0);
    Stats stats = Stats::spawn_sampler(file, fake.clocks());
    fake.await_readings(1);
    const auto samples = stats.samples();
    ASSERT_EQ(samples.size(), c.loaded + 1);
    EXPECT_EQ(samples.back(), own);
    fake.set_minute(10001);
    fake.reading();
    EXPECT_EQ(fs::symlink_status(file).type(), type);
    if (c.written) {
      EXPECT_EQ(read(file), *c.written);
    }
  }
}

TEST(StatsHistory, CsvText) {
  EXPECT_EQ(ui_components::stats::write_csv({}), "");
  EXPECT_EQ(ui_components::stats::write_csv({{29000000, 185600, 0, 58, 0}, {29000001, 1, 2, 3, 4}}),
            "29000000,185600,0,58,0\n29000001,1,2,3,4\n");
}

TEST(StatsHistory, SeriesAndSummaryOverAWindow) {
  TempDir dir;
  const fs::path file = dir.path() / "power-history.csv";
  write(file,
        "100,6000,0,2,0\n"      // 3 %
        "101,1000,4000,1,2\n"   // 1 %, 2 W
        "104,10000,1000,4,1\n"  // 2.5 %, 1 W
        "103,0,0,0,0\n");       // out of order: the ring keeps file order
  FakeClocks fake(104, std::nullopt);
  Stats stats = Stats::spawn_sampler(file, fake.clocks());
  fake.await_readings(1);
  EXPECT_EQ(stats.minute_series(60), (std::vector<float>{3, 1, 0, 0, 2.5f, 0}));
  EXPECT_EQ(stats.minute_series(3), (std::vector<float>{1, 0, 0, 2.5f, 0}));
  EXPECT_EQ(stats.minute_series(0), (std::vector<float>{2.5f}));
  EXPECT_EQ(stats.summary(60), (StatsSummary{17000.0f / 7 / 1000, 5000.0f / 3 / 1000}));
  EXPECT_EQ(stats.summary(1), (StatsSummary{2.5f, 1.0f}));

  write(file, "100,0,0,0,0\n104,0,0,0,0\n");
  Stats quiet = Stats::spawn_sampler(file, fake.clocks());
  fake.await_readings(2);  // its own first reading, after the file
  EXPECT_EQ(quiet.summary(60), std::nullopt);
  EXPECT_EQ(quiet.minute_series(60), (std::vector<float>{0, 0, 0, 0, 0}));
}

TEST(StatsHistory, DamagedMinutesNeverBlowUpTheSeries) {
  TempDir dir;
  const fs::path file = dir.path() / "power-history.csv";
  write(file, "100,1000,0,1,0\n18446744073709551615,2000,0,1,0\n");
  FakeClocks fake(104, std::nullopt);
  Stats stats = Stats::spawn_sampler(file, fake.clocks());
  fake.await_readings(1);
  const auto series = stats.minute_series(60);
  ASSERT_EQ(series.size(), 62u);
  EXPECT_EQ(series.front(), 1.0f);
  EXPECT_EQ(series.back(), 2.0f);
}

TEST(StatsHistory, FileLocation) {
  struct Case {
    const char* state;
    const char* home;
    std::optional<fs::path> path;
  };
  const Case cases[] = {
      {"/tmp/state", "/home/u", fs::path("/tmp/state/orvexfe/power-history.csv")},
      {"relative", "/home/u", fs::path("/home/u/.local/state/orvexfe/power-history.csv")},
      {nullptr, "/home/u", fs::path("/home/u/.local/state/orvexfe/power-history.csv")},
      {"", nullptr, std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  const char* home = std::getenv("HOME");
  const std::string saved_home = home ? home : "";
  for (const auto& c : cases) {
    c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    EXPECT_EQ(ui_components::stats::history_path("orvexfe"), c.path);
  }
  ::unsetenv("XDG_STATE_HOME");
  home ? ::setenv("HOME", saved_home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
