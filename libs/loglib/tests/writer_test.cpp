/*
 * Runs the log writer against real files under a clock the tests set, and checks where lines go,
 * when files rotate, what is pruned and what is reported. Lines and flush requests pass from a
 * Sender through the channel to run_writer on a second thread, which gets the time and hands back
 * error texts through the WriterEnv callbacks. A test has to flush or close before it looks at the
 * files, or it races with that thread; line() flushes by itself. The tests of the channel, of file
 * names and of pruning call loglib directly, without the thread.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "loglib/loglib.hpp"
#include "support.hpp"

namespace {

using namespace loglib_test;
using Clock = std::chrono::system_clock;
using loglib::LogConfig;

// Runs the writer on its own thread with a settable clock and collected reports.
class Writer {
 public:
  // The thread is started last, in the body, when every member exists and both callbacks are set.
  // The callbacks capture `this` and run on the writer thread, so they touch only the atomic clock
  // and, under the mutex, the reports.
  Writer(LogConfig config, Clock::time_point start) : config_(std::move(config)), now_(start) {
    auto [tx, rx] = loglib::make_channel();
    tx_ = std::move(tx);
    env_.now = [this] { return now_.load(); };
    env_.report = [this](std::string_view text) {
      // Texts are joined as they come, with no separator added, so a test that compares the whole
      // string also checks the line ends.
      const std::lock_guard lock(mutex_);
      reports_ += text;
    };
    thread_ = std::thread([this, rx = std::move(rx)]() mutable {
      {
        // The receiver goes with the writer, before `ended_` says so.
        auto receiver = std::move(rx);
        // Returns when the channel closes, or early when a daily file cannot be opened. Both ways
        // lead to `ended_`.
        loglib::run_writer(receiver, config_, env_);
      }
      ended_ = true;
    });
  }
  // Joining here keeps the thread from using members that are being destroyed, also when a failed
  // ASSERT leaves the test early.
  ~Writer() { close(); }

  // Applies to whatever the writer handles from now on. Lines sent earlier must be flushed first,
  // or they may be handled under the new time.
  void set_time(Clock::time_point t) { now_ = t; }
  bool send(std::string_view line) { return tx_.send_line(line); }
  // Sends and waits until the writer has written everything out.
  void line(std::string text) {
    // ASSERT_TRUE needs a function returning void. On failure it leaves only this helper, skipping
    // the flush, and the test itself goes on.
    ASSERT_TRUE(send(std::move(text)));
    flush();
  }
  void flush() {
    std::promise<void> ack;
    auto done = ack.get_future();
    // A refused request has nobody to fulfil it, so waiting would never end. wait() rather than
    // get() also returns without throwing when the writer drops the promise unfulfilled.
    if (tx_.send_flush(ack)) done.wait();
  }
  // Closes the channel and waits for the writer to end.
  void close() {
    // This is the only sender, so replacing it with an empty one closes the channel, and the
    // writer drains what is queued and returns. The joinable() test lets the destructor call this
    // again after a test already has.
    tx_ = loglib::Sender{};
    if (thread_.joinable()) thread_.join();
  }
  std::string reports() {
    const std::lock_guard lock(mutex_);
    return reports_;
  }
  bool ended() const { return ended_; }

 private:
  LogConfig config_;
  std::atomic<Clock::time_point> now_;
  loglib::WriterEnv env_;
  loglib::Sender tx_;
  std::thread thread_;
  std::mutex mutex_;
  std::string reports_;
  std::atomic<bool> ended_{false};
};

// Directory iteration has no fixed order, hence the sort. Subfolders are listed too.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const Clock::time_point kNoon = local_time(2026, 3, 5, 12, 0, 0);

// Sets limits only. The caller picks the target with with_file() or with_dir(); with neither,
// lines go to standard error, as the Console test shows.
LogConfig sizes(std::uint64_t max_file_bytes, std::uint64_t retention_days = 0,
                std::uint64_t max_total_bytes = 0) {
  LogConfig c;
  c.max_file_bytes = max_file_bytes;
  c.retention_days = retention_days;
  c.max_total_bytes = max_total_bytes;
  return c;
}

// Daily file names start with the name of the running program, so expected names are built from it
// and hold whatever the test binary is called.
std::string stem() { return loglib::program_stem(); }

// Sender and receiver share one thread here: a whole round is queued before the single receive(),
// so sending must not wait for a reader, and one batch must take everything queued.
TEST(Channel, BatchKeepsOrderAndBytesAcrossBlocks) {
  auto [tx, rx] = loglib::make_channel();
  loglib::WriterBatch batch;
  for (int round = 0; round < 2; ++round) {  // the second round reuses the kept blocks
    // Lines that fill blocks unevenly, one longer than a block, and flush
    // requests between them.
    std::vector<std::string> want;
    std::vector<std::future<void>> acks;
    for (int i = 0; i < 300; ++i) {
      // True for i = 50, 150 and 250, so three flush requests lie between the lines. The marker
      // cannot be mistaken for a line, since each line repeats a single letter.
      if (i % 100 == 50) {
        std::promise<void> ack;
        acks.push_back(ack.get_future());
        ASSERT_TRUE(tx.send_flush(ack));
        want.push_back("<flush>");
      }
      // Sizes jump about: i = 0 gives an empty line, i = 40 gives 1480 bytes and i = 41 gives 1517
      // % 1500 = 17.
      const std::size_t size = i == 120 ? 100'000 : static_cast<std::size_t>(i * 37 % 1500);
      std::string line(size, static_cast<char>('a' + i % 26));
      ASSERT_TRUE(tx.send_line(line));
      want.push_back(std::move(line));
    }
    ASSERT_TRUE(rx.receive(batch));
    std::vector<std::string> got;
    batch.for_each([&](std::string_view line) { return got.emplace_back(line), true; },
                   [&](std::promise<void>& ack) {
                     got.push_back("<flush>");
                     ack.set_value();
                   });
    EXPECT_EQ(got, want);
    // The promises were fulfilled inside for_each on this thread, so a zero wait must already find
    // them ready.
    for (auto& ack : acks) EXPECT_EQ(ack.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  }
  // Requests still queued when the receiving end goes are released.
  std::promise<void> ack;
  auto pending = ack.get_future();
  ASSERT_TRUE(tx.send_flush(ack));
  { auto gone = std::move(rx); }
  // Ready covers both a fulfilled and a broken promise; what matters is that a waiting flush()
  // wakes up.
  EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_FALSE(tx.send_line("late"));
}

// Each line counts 50 bytes with its line feed. The count is compared before a line is written, so
// a file may pass the limit by its last line: here it grows to 150 under a limit of 100.
TEST(SingleFile, RotatesOnceCountedSizeExceedsLimit) {
  TempDir tmp;
  const std::string file = tmp / "sub/dir/app.jsonl";  // missing parents are created
  Writer w(sizes(100).with_file(file), kNoon);
  const std::string l49(49, 'a'), m49(49, 'b'), n49(49, 'c'), o49(49, 'd');
  w.line(l49);
  w.line(m49);  // 100 counted bytes: not over the limit
  w.line(n49);  // still goes into the same file
  EXPECT_FALSE(fs::exists(file + ".old"));
  w.line(o49);  // 150 > 100: rotate first
  EXPECT_EQ(read_file(file + ".old"), l49 + "\n" + m49 + "\n" + n49 + "\n");
  EXPECT_EQ(read_file(file), o49 + "\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(w.reports(), "");
}

// Rotation 1 happens at 42 > 40 and moves the x line and "first-line" to ".old". Rotation 2, at 49
// > 40, replaces that file, so those two lines are gone at the end.
TEST(SingleFile, KeepsOnlyNewestOlderGenerationAndCountsExistingLength) {
  TempDir tmp;
  const std::string file = tmp / "app.jsonl";
  write_file(file, std::string(30, 'x') + "\n");  // 31 bytes count from the start
  Writer w(sizes(40).with_file(file), kNoon);
  w.line("first-line");          // 31 -> 42
  w.line("second-line");         // rotation 1, then 12
  w.line("third");               // 12 -> 18
  w.line(std::string(30, 'y'));  // 18 -> 49
  w.line("fourth");              // rotation 2
  w.close();
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"app.jsonl", "app.jsonl.old"}));
  EXPECT_EQ(read_file(file + ".old"), "second-line\nthird\n" + std::string(30, 'y') + "\n");
  EXPECT_EQ(read_file(file), "fourth\n");
}

TEST(SingleFile, BufferedLinesReachFileWhenChannelCloses) {
  TempDir tmp;
  const std::string file = tmp / "app.jsonl";
  Writer w(sizes(1 << 20).with_file(file), kNoon);
  ASSERT_TRUE(w.send("one"));
  ASSERT_TRUE(w.send(std::string(2000, 'z')));  // larger than the buffer: written straight through
  ASSERT_TRUE(w.send("three"));
  // Nothing was flushed before, so closing alone has to bring out the queued and buffered lines.
  // The long line must not overtake "one", which is still in the buffer when it arrives.
  w.close();
  EXPECT_EQ(read_file(file), "one\n" + std::string(2000, 'z') + "\nthree\n");
}

TEST(SingleFile, UnopenableFileFallsBackToStandardError) {
  TempDir tmp;
  // A regular file where a folder is needed makes both creating the folder and opening the file
  // fail, whatever rights the test runs with.
  write_file(tmp / "blocker", "");
  const std::string file = tmp / "blocker/app.jsonl";
  Writer w(sizes(100).with_file(file), kNoon);
  testing::internal::CaptureStderr();
  // line() returns only after the flush, so the text has reached standard error before the capture
  // ends.
  w.line("to the console");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "to the console\n");
  const std::string reports = w.reports();
  EXPECT_NE(reports.find("failed to create log directory " + (tmp / "blocker") + ": "), std::string::npos)
      << reports;
  EXPECT_NE(reports.find("failed to open log file " + file + ": "), std::string::npos) << reports;
}

// On Linux, /dev/full opens normally but every write to it fails for lack of space, so the error
// shows up only when the buffer is written out.
TEST(SingleFile, WriteFailuresAreReportedAndLinesLost) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Writer w(sizes(1 << 20).with_file("/dev/full"), kNoon);
  ASSERT_TRUE(w.send(std::string(600, 'a')));  // buffered
  ASSERT_TRUE(w.send(std::string(600, 'b')));  // buffer must be written out first: fails
  w.flush();
  // The comparison is exact: one message in all for the two lines and the flush.
  EXPECT_EQ(w.reports(), "failed to write to log file.\n");
}

TEST(Console, FlushIsAcknowledged) {
  Writer w(LogConfig{}, kNoon);
  testing::internal::CaptureStderr();
  w.line("plain");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain\n");
}

// log_file_path also creates the folder. rotated_log_path takes only the time of day from its
// argument; the date is the one already in the path. The time goes before a ".jsonl" ending, and
// other names get time and ending appended.
TEST(Daily, FileNamesAndRotatedNames) {
  TempDir tmp;
  const std::string dir = tmp / "logs/nested";
  const std::string path = loglib::log_file_path(dir, local_time(2026, 3, 5, 14, 7, 9));
  EXPECT_EQ(path, dir + "/" + stem() + "-logs-2026-03-05.jsonl");
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_EQ(loglib::rotated_log_path(path, local_time(2026, 3, 5, 14, 7, 9)),
            dir + "/" + stem() + "-logs-2026-03-05-T14-07-09.jsonl");
  EXPECT_EQ(loglib::rotated_log_path("x/plain.log", local_time(2026, 3, 5, 1, 2, 3)),
            "x/plain.log-T01-02-03.jsonl");
}

// Takes the last path component, ignoring a trailing slash, and drops only its last extension:
// "a.tar.gz" becomes "a.tar". A leading dot starts no extension. Null, empty, "/" and ill-formed
// UTF-8 give "unknown".
TEST(Daily, ProgramStem) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"/opt/tools/app.bin", "app"}, {"tool", "tool"},     {"./a.tar.gz", "a.tar"}, {".hidden", ".hidden"},
      {"dir/prog/", "prog"},         {nullptr, "unknown"}, {"", "unknown"},         {"/", "unknown"},
      {"bad\xff.exe", "unknown"},
  };
  for (const auto& [argv0, want] : cases)
    EXPECT_EQ(loglib::program_stem_of(argv0), want) << (argv0 ? argv0 : "null");
}

TEST(Daily, LineAfterMidnightGoesToNewDaysFile) {
  TempDir tmp;
  const std::string dir = tmp / "logs";
  // File times come from the real clock while the writer uses the set one, so ages can be far off.
  // The retention of 3650 days and the 1 MiB total keep pruning out of this test.
  Writer w(sizes(50, 3650, 1 << 20).with_dir(dir), local_time(2026, 3, 5, 23, 59, 59));
  w.line(std::string(60, 'a'));  // over the size limit
  w.set_time(local_time(2026, 3, 6, 0, 0, 1));
  w.line("made before midnight");  // date change only, no size rotation
  w.line("next");
  const std::string day1 = dir + "/" + stem() + "-logs-2026-03-05.jsonl";
  const std::string day2 = dir + "/" + stem() + "-logs-2026-03-06.jsonl";
  EXPECT_EQ(read_file(day1), std::string(60, 'a') + "\n");
  EXPECT_EQ(read_file(day2), "made before midnight\nnext\n");
  // Day one held 61 bytes against a limit of 50, yet there is no third, rotated file: the date
  // change is handled first and the count starts anew for the new day.
  EXPECT_EQ(names_in(dir).size(), 2u);
  EXPECT_EQ(fs::status(day2).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Each line is 11 bytes with its line feed, over the limit of 10, so every line after the first
// rotates. A name already taken gets the next free number instead of being overwritten.
TEST(Daily, SizeRotationsInOneSecondKeepEveryFile) {
  TempDir tmp;
  const std::string dir = tmp / "logs";
  const auto t = local_time(2026, 3, 5, 14, 7, 9);
  Writer w(sizes(10, 3650, 1 << 20).with_dir(dir), t);
  w.line("first line");  // 11 bytes
  w.line("second one");  // rotation: first -> -T14-07-09
  w.line("third one!");  // rotation in the same second -> -T14-07-09.1
  w.line("fourth one");  // and again -> .2
  const std::string base = stem() + "-logs-2026-03-05";
  // The order is that of the sorted names, not of age: the oldest file is the one without a
  // number.
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{base + "-T14-07-09.1.jsonl", base + "-T14-07-09.2.jsonl",
                                                     base + "-T14-07-09.jsonl", base + ".jsonl"}));
  EXPECT_EQ(read_file(dir + "/" + base + "-T14-07-09.jsonl"), "first line\n");
  EXPECT_EQ(read_file(dir + "/" + base + "-T14-07-09.1.jsonl"), "second one\n");
  EXPECT_EQ(read_file(dir + "/" + base + "-T14-07-09.2.jsonl"), "third one!\n");
  EXPECT_EQ(read_file(dir + "/" + base + ".jsonl"), "fourth one\n");
  // Pruning selects files by this pattern, so numbered rotations must match it or they would pile
  // up.
  for (const auto& name : names_in(dir)) EXPECT_TRUE(loglib::is_log_file_name(name)) << name;
  EXPECT_EQ(w.reports(), "");
}

TEST(Daily, RotationPrunesByTotalSize) {
  TempDir tmp;
  const std::string dir = tmp / "logs";
  const auto t = local_time(2026, 3, 5, 14, 7, 9);
  Writer w(sizes(10, 3650, 15).with_dir(dir), t);
  w.line("first line");
  w.set_time(t + std::chrono::seconds(1));
  // The rotated name carries the time of the rotation, 14:07:10, not that of its first line. The
  // line being written is not in the total, or 22 bytes would already exceed 15.
  w.line("second one");  // rotated file of 11 bytes stays: total 11
  const std::string base = stem() + "-logs-2026-03-05";
  set_mtime(dir + "/" + base + "-T14-07-10.jsonl", t);  // clearly the oldest
  w.set_time(t + std::chrono::seconds(2));
  w.line("third one!");  // two rotated files, 22 bytes: the older one goes
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{base + "-T14-07-11.jsonl", base + ".jsonl"}));
}

// Unlike a single file, which falls back to standard error, a daily file that cannot be opened
// ends the writer. No line is sent first, as opening happens at the start.
TEST(Daily, UnopenableFileEndsWriter) {
  TempDir tmp;
  write_file(tmp / "blocker", "");
  Writer w(sizes(10).with_dir(tmp / "blocker/logs"), kNoon);
  while (!w.ended()) std::this_thread::yield();
  // The receiver is gone before ended() turns true, so this send is refused for certain instead of
  // being queued unread.
  EXPECT_FALSE(w.send("lost"));
  EXPECT_NE(w.reports().find("failed to open log file " + (tmp / "blocker/logs") + "/"), std::string::npos)
      << w.reports();
}

// Retention is 7 days and the total 80 bytes. Age removes the first two files and leaves 4 x 40 =
// 160 bytes; removing the two oldest brings that to exactly 80, which is within the limit. Age
// goes by modification time, as names without a date show.
TEST(Prune, ByAgeThenByTotalSizeOldestFirst) {
  TempDir tmp;
  const auto now = kNoon;
  const auto days = [](int n) { return std::chrono::hours(24 * n); };
  struct File {
    std::string name;
    std::size_t size;
    Clock::time_point mtime;
  };
  const std::vector<File> files = {
      {"app-logs-2026-02-01.jsonl", 10, now - days(30)},  // too old
      {"other-logs-x.jsonl", 10, now - days(31)},         // too old, other program
      {"y.jsonl.1", 40, now - days(5)},                   // oldest kept by age, removed for size
      {"app-logs-2026-03-02.jsonl", 40, now - days(3)},   // removed for size
      {"app-logs-2026-03-04.jsonl", 40, now - days(1)},
      {"app-logs-2026-03-05.jsonl", 40, now},
      {"notes.json", 10, now - days(100)},       // not a log file
      {"app-logs-x.json", 10, now - days(100)},  // not a log file
  };
  for (const auto& f : files) {
    write_file(tmp / f.name, std::string(f.size, 'x'));
    set_mtime(tmp / f.name, f.mtime);
  }
  fs::create_directory(tmp / "sub-logs-dir.jsonl");  // not a regular file
  loglib::WriterEnv env{[&] { return now; }, [](std::string_view) {}};
  loglib::prune_logs(tmp.path().string(), 7, 80, env);
  EXPECT_EQ(names_in(tmp.path()),
            (std::vector<std::string>{"app-logs-2026-03-04.jsonl", "app-logs-2026-03-05.jsonl",
                                      "app-logs-x.json", "notes.json", "sub-logs-dir.jsonl"}));
  // A retention too long for the clock to express deletes nothing by age.
  loglib::prune_logs(tmp.path().string(), UINT64_MAX, UINT64_MAX, env);
  // The same five entries as before: with both limits at their maximum, nothing more may go.
  EXPECT_EQ(names_in(tmp.path()).size(), 5u);
  // A missing folder is not an error.
  loglib::prune_logs(tmp / "missing", 1, 0, env);
}

// A name matches with "-logs-" and a ".jsonl" ending, or with something after ".jsonl". A plain
// "app.jsonl" does not, so pruning leaves such a file alone.
TEST(Prune, NamePattern) {
  EXPECT_TRUE(loglib::is_log_file_name("app-logs-2026-03-05.jsonl"));
  EXPECT_TRUE(loglib::is_log_file_name("y.jsonl.1"));
  EXPECT_TRUE(loglib::is_log_file_name("x.jsonl.old"));
  EXPECT_FALSE(loglib::is_log_file_name("notes.json"));
  EXPECT_FALSE(loglib::is_log_file_name("app.jsonl"));
  EXPECT_FALSE(loglib::is_log_file_name("a-logs-\xff.jsonl"));
}

}  // namespace
