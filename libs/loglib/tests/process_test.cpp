// What depends on the once-per-process state: the minimum level from the
// environment and the logger set-up. Each case runs in a fresh process.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <optional>
#include <regex>

#include "loglib/tail.hpp"
#include "support.hpp"

// POSIX leaves it to the program to declare this list of "NAME=value" strings, which ends with a
// null pointer.
extern char** environ;

namespace {

using namespace loglib_test;

// Result of one probe run. The exit code stays -1 if the process could not be started, and is 128
// plus the signal number if a signal ended it, so an abort (signal 6) gives 134.
struct ProbeRun {
  int exit_code = -1;
  std::string out, err;
};

// Starts the probe with its output sent to files in tmp, waits for it, then reads both files. A
// log_level of nullopt leaves LOG_LEVEL out of the environment, while an empty string sets it to
// nothing. Calls may share one tmp because O_TRUNC empties the files first.
ProbeRun run_probe(const TempDir& tmp, std::vector<std::string> args, std::optional<std::string> log_level) {
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    // Drops an inherited LOG_LEVEL so the caller's shell cannot decide the result. The ten
    // compared characters include the "=", so a longer name such as LOG_LEVEL_X is kept.
    if (std::strncmp(*e, "LOG_LEVEL=", 10) != 0) env_text.emplace_back(*e);
  }
  if (log_level) env_text.push_back("LOG_LEVEL=" + *log_level);
  std::vector<char*> envp;
  // Pointers are taken after the vector is complete: a later push_back could move the strings and
  // leave these dangling. The same holds for argv below.
  for (auto& s : env_text) envp.push_back(s.data());
  envp.push_back(nullptr);

  const std::string program = std::string(ORVEX_BIN_DIR) + "/loglib_probe";
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string out_path = tmp / "probe.out", err_path = tmp / "probe.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  ProbeRun run;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << program;
  if (rc != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

// Regular expression for one JSON line, without its newline. Both arguments go in unescaped, so
// they must hold no special characters. The payload part stops at the first closing brace and
// therefore does not match nested objects.
std::string record(const std::string& level, const std::string& message) {
  return R"(\{"timestamp":\d+,"level":")" + level +
         R"(","thread":"main#\d+","module":"probe",)"
         R"("function":"\w+","message":")" +
         message + R"(","payload":\{[^}]*\}\})";
}

TEST(MinimumLevel, ReadOnceFromEnvironment) {
  TempDir tmp;
  const std::string info_and_up = record("info", "info record") + "\n" + record("warn", "warn record") + "\n";
  const struct {
    std::optional<std::string> value;
    std::string level;
  } cases[] = {
      {std::nullopt, "info"}, {"", "info"},     {"verbose", "info"}, {" warn", "info"},  {"Warning", "info"},
      {"\xff", "info"},       {"WARN", "warn"}, {"Warn", "warn"},    {"ERROR", "error"}, {"debug", "debug"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? '"' + *c.value + '"' : std::string("unset"));
    const ProbeRun run = run_probe(tmp, {"level"}, c.value);
    EXPECT_EQ(run.exit_code, 0);
    // The second line shows that changing LOG_LEVEL later has no effect.
    EXPECT_EQ(run.out, c.level + "\n" + c.level + "\n");
    // Stays empty for "error": the probe logs nothing above warn, and an empty pattern matches
    // only empty output.
    std::string want;
    if (c.level == "debug") want = record("debug", "debug record") + "\n" + info_and_up;
    if (c.level == "info") want = info_and_up;
    if (c.level == "warn") want = record("warn", "warn record") + "\n";
    EXPECT_TRUE(std::regex_match(run.err, std::regex(want))) << run.err;
  }
}

TEST(Init, SingleFileOnceThenFlushAndExitWriteEverything) {
  TempDir tmp;
  // The logs folder does not exist yet, so the set-up has to create it.
  const std::string path = tmp / "logs/probe.jsonl";
  const ProbeRun run = run_probe(tmp, {"file", path}, std::nullopt);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "initialized logger to use " + path + "\n");
  EXPECT_EQ(run.out, "second: logger already initialized\nflushed\n");
  const auto lines = loglib::read_recent_lines(path, 1 << 20);
  ASSERT_TRUE(lines.has_value());
  // Lines come back newest first, so the record written at exit is at index 0.
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_TRUE(std::regex_match((*lines)[0], std::regex(record("info", "record at exit")))) << (*lines)[0];
  EXPECT_TRUE(std::regex_match((*lines)[1], std::regex(record("info", "flushed record")))) << (*lines)[1];
  EXPECT_NE((*lines)[1].find(R"("payload":{"name":"file"})"), std::string::npos);
}

TEST(Init, RecordsAfterWriterEndedAreReported) {
  TempDir tmp;
  // A regular file where a parent folder is needed makes the log path impossible to create, even
  // for root, which a permission bit would not stop.
  write_file(tmp / "blocker", "");
  const ProbeRun run = run_probe(tmp, {"gone", tmp / "blocker/logs"}, std::nullopt);
  EXPECT_EQ(run.exit_code, 0);
  const std::regex want(
      "failed to open log file [^\n]+\n"
      "failed to send log message: sending on a closed channel, Original log: " +
      record("error", "lost record") + "\n");
  EXPECT_TRUE(std::regex_match(run.err, want)) << run.err;
}

}  // namespace
