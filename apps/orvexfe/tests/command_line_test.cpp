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
       "orvexfe: Error: Unknown flag 'USER\u2026' for command 'orvexfe'" + kAvailable +
           "\n  Did you mean: --user\n"},
      {{"https://example.test"}, "orvexfe: Unexpected argument 1: Flags must start with '-' or '--'\n"},
  };
  for (const auto& c : cases) {
    Result r = run_orvexfe(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << testing::PrintToString(c.args);
    EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
  }
}

// Near misses of the password option, and an argument where no argument may
// stand: no error text holds the value; a refused option is named up to
// where the value could begin, a misplaced argument by its number.
TEST(CommandLine, ErrorsNeverShowWhatCouldBeAPassword) {
  const std::string kRefused = "orvexfe: Error: Unknown flag '";
  struct Case {
    std::vector<std::string> args;
    std::string first_line;  // of standard error, after "orvexfe: "
  };
  const std::string kNotAFlag = ": Flags must start with '-' or '--'";
  const Case cases[] = {
      {{"--pass:S3cret"}, "Error: Unknown flag 'p\u2026' for command 'orvexfe'"},
      {{"--passS3cret"}, "Error: Unknown flag 'p\u2026' for command 'orvexfe'"},
      {{"-tpS3cret"}, "Error: Unknown flag 'tp\u2026' for command 'orvexfe'"},
      {{"--pass S3cret"}, "Error: Unknown flag 'p\u2026' for command 'orvexfe'"},
      {{"S3cret"}, "Unexpected argument 1" + kNotAFlag},
      {{"S3cret", "--tui"}, "Unexpected argument 1" + kNotAFlag},
      {{"--password=S3cret"}, "Error: Unknown flag 'p\u2026' for command 'orvexfe'"},
      {{"--PASS=S3cret"}, "Error: Unknown flag 'P\u2026' for command 'orvexfe'"},
      {{"--tui", "--pass=-S3cret=x"}, "Error: Unknown flag 'p\u2026' for command 'orvexfe'"},
      {{"-pS3cret"}, "Error: Unknown flag 'p\u2026' for command 'orvexfe'"},
      {{"-PS3cret", "--tui"}, "Error: Unknown flag 'P\u2026' for command 'orvexfe'"},
      {{"--pass", "-S3cret"}, "Error: Unknown flag '\u2026' for command 'orvexfe'"},
      {{"-p", "--S3cret=x", "--tui"}, "Error: Unknown flag '\u2026' for command 'orvexfe'"},
      {{"--password", "-S3cret"}, "Error: Unknown flag 'p\u2026' for command 'orvexfe'"},
      {{"--PASS", "-S3cret", "-u", "me"}, "Error: Unknown flag 'P\u2026' for command 'orvexfe'"},
      {{"-tp", "-S3cret"}, "Error: Unknown flag 'tp' for command 'orvexfe'"},
      {{"--url=http://admin:S3cret@127.0.0.1:1"}, "Error: Unknown flag 'url\u2026' for command 'orvexfe'"},
      {{"-lhttp://admin:S3cret@127.0.0.1:1"}, "Error: Unknown flag 'lhttp\u2026' for command 'orvexfe'"},
      {{"--url", "http://admin:S3cret@127.0.0.1:1", "--tuu"},
       "Error: Unknown flag 'tuu' for command 'orvexfe'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Result r = run_orvexfe(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("S3cret"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "orvexfe: " + c.first_line) << r.err;
  }
  // After a password option, an unknown option could be the password; an option of
  // the program ends the password, and what follows it is shown.
  const Result named = run_orvexfe({"--pass", "--tuu"});
  EXPECT_TRUE(named.err.starts_with(kRefused + "\u2026' for command 'orvexfe'")) << named.err;
  const Result declared = run_orvexfe({"--pass", "--tui", "--secret"});
  EXPECT_TRUE(declared.err.starts_with(kRefused + "secret' for command 'orvexfe'")) << declared.err;
}

// Characters that reorder, break or hide in the text never reach standard
// error raw; a flag is named up to the first of them.
TEST(CommandLine, ErrorsShowNoBidiControlsSeparatorsOrInvisibleLetters) {
  const std::vector<std::string> raws{"\u202E", "\u2066", "\u2069",     "\u2028", "\u2029",
                                      "\u034F", "\uFE0F", "\U000E0100", "\u115F", "\u1160",
                                      "\u3164", "\uFFA0", "\u2800"};
  for (const std::string& raw : raws) {
    SCOPED_TRACE(testing::PrintToString(raw));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--x" + raw + "gpj.exe"}, std::vector<std::string>{raw + "x", "--tui"},
          std::vector<std::string>{"--" + raw}}) {
      const Result r = run_orvexfe(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.find(raw), std::string::npos) << r.err;
    }
  }
  // A letter that draws nothing is part of a name: it shows escaped.
  EXPECT_TRUE(run_orvexfe({"--x\u3164y"}).err.starts_with("orvexfe: Error: Unknown flag 'x\\u{3164}y'"));
  EXPECT_TRUE(run_orvexfe({"--x\u202Egpj.exe"}).err.starts_with("orvexfe: Error: Unknown flag 'x\u2026'"));
}
