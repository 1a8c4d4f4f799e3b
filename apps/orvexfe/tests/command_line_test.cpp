// The program's command line, through the real binary.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct Result {
  std::string out;
  std::string err;
  int status = -1;
};

Result run_orvexfe(const std::vector<std::string>& args) {
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    std::string bin = ORVEX_BIN_DIR "/orvexfe";
    std::vector<char*> argv{bin.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  Result r;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_count = 2;
  while (open_count > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string u(const std::string& s) { return "\x1b[4m" + s + "\x1b[0m"; }

const std::string kAvailable =
    "\n  Available flags:\n    --url\n    --user\n    --pass\n    --light\n    --tui\n    --cpu\n    --gpu";

}  // namespace

TEST(CommandLine, Version) {
  for (const char* arg : {"-v", "-V", "--version"}) {
    Result r = run_orvexfe({arg});
    EXPECT_EQ(r.out, "orvexfe 0.3.0\n") << arg;
    EXPECT_EQ(r.err, "") << arg;
    EXPECT_EQ(r.status, 0) << arg;
  }
}

TEST(CommandLine, Help) {
  const std::string help = u("orvexfe") + ": Orvex admin desktop/TUI client\n" + u("Positional Arguments") +
                           ": 0\n" + u("Arguments") +
                           ":\n"
                           "-l --url    [value]  Orvex admin base URL (env: ORVEX_URL)\n"
                           "-u --user   [value]  Basic-auth user (env: ORVEX_USER)\n"
                           "-p --pass   [value]  Basic-auth password (env: ORVEX_PASS)\n"
                           "-L --light  [value]  Light theme\n"
                           "-t --tui    [value]  Run in the terminal\n"
                           "-c --cpu    [value]  Force the CPU window backend\n"
                           "-g --gpu    [value]  Force the GPU window backend\n" +
                           u("Subcommands") +
                           ":\n"
                           "  No subcommands available\n";
  for (const char* arg : {"--help", "-h"}) {
    Result r = run_orvexfe({arg, "--ignored"});
    EXPECT_EQ(r.out, help) << arg;
    EXPECT_EQ(r.err, "") << arg;
    EXPECT_EQ(r.status, 0) << arg;
  }
}

TEST(CommandLine, ErrorsGoToStandardErrorWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--tu"},
       "orvexfe: Error: Unknown flag 'tu' for command 'orvexfe'" + kAvailable +
           "\n  Did you mean: --cpu, --gpu, --tui\n"},
      {{"--url", "a", "-v"}, "orvexfe: Error: Unknown flag 'v' for command 'orvexfe'" + kAvailable + "\n"},
      {{"--"},
       "orvexfe: Error: Unknown flag '' for command 'orvexfe'" + kAvailable +
           "\n  Did you mean: --cpu, --gpu, --light\n"},
      {{"--tui", "--help"}, "orvexfe: Error: Unknown flag 'help' for command 'orvexfe'" + kAvailable + "\n"},
      {{"-USER=me"},
       "orvexfe: Error: Unknown flag 'USER=\u2026' for command 'orvexfe'" + kAvailable +
           "\n  Did you mean: --user\n"},
      {{"https://example.test"},
       "orvexfe: Failed to parse flag 'https://example.test': Flags must start with '-' or '--'\n"},
  };
  for (const auto& c : cases) {
    Result r = run_orvexfe(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
  }
}

// Near misses of the password option: no error text shows what could be the
// password; each refused option is named with "…" in place of it.
TEST(CommandLine, ErrorsNeverShowWhatCouldBeAPassword) {
  const std::string kRefused = "orvexfe: Error: Unknown flag '";
  struct Case {
    std::vector<std::string> args;
    std::string named;  // the flag the error names
  };
  const Case cases[] = {
      {{"--password=SECRET"}, "password=\u2026"},
      {{"--PASS=SECRET"}, "PASS=\u2026"},
      {{"--tui", "--pass=-SECRET=x"}, "pass=\u2026"},
      {{"-pSECRET"}, "p\u2026"},
      {{"-PSECRET", "--tui"}, "P\u2026"},
      {{"--pass", "-SECRET"}, "\u2026"},
      {{"-p", "--SECRET=x", "--tui"}, "\u2026"},
      {{"--password", "-SECRET"}, ""},  // either unknown flag may be named
      {{"--PASS", "-SECRET", "-u", "me"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = run_orvexfe(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("SECRET"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.starts_with(kRefused + c.named)) << r.err;
  }
  // After a password option, an unknown option could be the password; an option of
  // the program ends the password, and what follows it is shown.
  const Result named = run_orvexfe({"--pass", "--tuu"});
  EXPECT_TRUE(named.err.starts_with(kRefused + "\u2026' for command 'orvexfe'")) << named.err;
  const Result declared = run_orvexfe({"--pass", "--tui", "--secret"});
  EXPECT_TRUE(declared.err.starts_with(kRefused + "secret' for command 'orvexfe'")) << declared.err;
}

// Characters that reorder or break the text unseen reach standard error escaped.
TEST(CommandLine, ErrorsEscapeBidiControlsAndSeparators) {
  const Result r = run_orvexfe({"--x\u202Egpj.exe\u2066\u2069", "--y\u2028z\u2029"});
  EXPECT_EQ(r.status, 1);
  for (const char* raw : {"\u202E", "\u2066", "\u2069", "\u2028", "\u2029"})
    EXPECT_EQ(r.err.find(raw), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.find("'x\\u{202e}gpj.exe\\u{2066}\\u{2069}'") != std::string::npos ||
              r.err.find("'y\\u{2028}z\\u{2029}'") != std::string::npos)
      << r.err;
}
