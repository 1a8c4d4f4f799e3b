#pragma once
// The real client program in end-to-end tests. A ClientHome is a private
// HOME and XDG_STATE_HOME in a temporary folder (removed with it); it
// writes and reads the accounts file there and starts the program in two
// ways: a launcher script for tmux (the pane runs `sh <script>`), or a
// child process of the test with its standard error kept in a file. Both
// clear the proxy variables and ORVEX_URL, ORVEX_USER and ORVEX_PASS, so
// only what the test passes reaches the program.
//
//   ClientHome home(ORVEX_BIN_DIR "/orvexfe");
//   tmux.start("sh " + home.script({"--tui", "--url", server.url()}) + "; sleep 60", 120, 32);
//   pid_t pid = home.pid().value();

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace orvexfe::testkit {

// How long a step of the program may take in a test: a sanitizer build on a
// loaded machine needs many seconds to start, fetch and draw. Every wait
// ends as soon as its condition holds, so only a failure waits this long.
inline constexpr std::chrono::milliseconds kProgramPatience = std::chrono::seconds(90);

// Variables that never pass from the test's environment to the program.
inline constexpr std::string_view kClearedVariables[] = {
    "http_proxy",  "https_proxy", "all_proxy",      "no_proxy",  "HTTP_PROXY",
    "HTTPS_PROXY", "ALL_PROXY",   "NO_PROXY",       "ORVEX_URL", "ORVEX_USER",
    "ORVEX_PASS",  "HOME",        "XDG_STATE_HOME", "DISPLAY",   "SDL_VIDEODRIVER"};

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program started by ClientHome::start; ended (and reaped) with the object.
class ClientProcess {
 public:
  ClientProcess(pid_t pid, std::filesystem::path err) : pid_(pid), err_(std::move(err)) {}
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;
  ~ClientProcess() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

  pid_t pid() const { return pid_; }
  // What the program wrote to standard error so far.
  std::string standard_error() const { return file_text(err_); }
  // Waits up to `timeout` for standard error to contain `part`.
  bool wait_for_error(std::string_view part, std::chrono::milliseconds timeout = kProgramPatience) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (standard_error().find(part) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The exit status once the program has ended, waiting up to `timeout`
  // (-1 when a signal ended it); none while it still runs.
  std::optional<int> wait(std::chrono::milliseconds timeout = kProgramPatience) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (done < 0 || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path err_;
  std::optional<int> status_;
};

// Two ways a login is refused, and the cause its text ends with: no server
// listens at the address, or the accounts file is not a regular file
// (ClientHome::link_accounts_to_a_device).
struct LoginRefusal {
  std::string_view name;
  bool accounts_file_a_device;  // else no server listens
  std::string_view cause;
};
inline constexpr LoginRefusal kLoginRefusals[] = {
    {"refused connection", false, "Couldn't connect to server"},
    {"accounts file not a regular file", true, "is not a regular file"}};

class ClientHome {
 public:
  explicit ClientHome(std::string binary) : binary_(std::move(binary)) {
    namespace fs = std::filesystem;
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("orvexfe-home-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir_);
    fs::create_directories(home());
    fs::create_directories(state());
  }
  ~ClientHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ClientHome(const ClientHome&) = delete;
  ClientHome& operator=(const ClientHome&) = delete;

  std::filesystem::path home() const { return dir_ / "home"; }
  std::filesystem::path state() const { return dir_ / "state"; }
  std::filesystem::path accounts_file() const { return home() / ".orvex" / "accounts.json"; }

  void write_accounts(std::string_view text) const {
    std::filesystem::create_directories(accounts_file().parent_path());
    std::ofstream(accounts_file(), std::ios::binary) << text;
  }
  std::string read_accounts() const { return file_text(accounts_file()); }
  // Makes the accounts file a link to a device, which the program neither
  // reads nor writes: it is not a regular file.
  void link_accounts_to_a_device() const {
    std::filesystem::create_directories(accounts_file().parent_path());
    std::filesystem::create_symlink("/dev/null", accounts_file());
  }

  // A launcher for a terminal: runs the program with `args` in this home,
  // `env` ("NAME=value") added, and records the program's pid for pid().
  std::string script(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
    std::ostringstream s;
    s << "#!/bin/sh\n";
    for (std::string_view name : kClearedVariables) s << "unset " << name << "\n";
    s << "export HOME=" << quote(home().string()) << " XDG_STATE_HOME=" << quote(state().string())
      << " TERM=xterm-256color\n";
    for (const auto& setting : env) s << "export " << quote(setting) << "\n";
    s << "echo $$ > " << quote(pid_file().string()) << "\n";
    s << "exec " << quote(binary_);
    for (const auto& a : args) s << " " << quote(a);
    s << "\n";
    const auto path = dir_ / "launch.sh";
    std::filesystem::remove(pid_file());
    std::ofstream(path) << s.str();
    return path.string();
  }

  // The pid of the program the last launcher started (waits up to `patience` for it).
  std::optional<pid_t> pid(std::chrono::milliseconds patience = kProgramPatience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      const std::string text = file_text(pid_file());
      if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Starts the program with `args` as a child of the test, in this home,
  // `env` ("NAME=value") added; its standard input is /dev/null and its
  // standard output and error go to a file.
  ClientProcess start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry = *e;
      const std::string_view name = entry.substr(0, entry.find('='));
      bool cleared = false;
      for (std::string_view c : kClearedVariables) cleared = cleared || c == name;
      if (!cleared) environment.emplace_back(entry);
    }
    environment.push_back("HOME=" + home().string());
    environment.push_back("XDG_STATE_HOME=" + state().string());
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<std::string> argv_text{binary_};
    argv_text.insert(argv_text.end(), args.begin(), args.end());

    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto err = dir_ / ("stderr-" + std::to_string(started_++));
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(null_fd, STDIN_FILENO);
      dup2(err_fd, STDOUT_FILENO);
      dup2(err_fd, STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(err_fd);
    close(null_fd);
    return ClientProcess(pid, err);
  }

 private:
  static std::string quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }
  std::filesystem::path pid_file() const { return dir_ / "pid"; }

  std::string binary_;
  std::filesystem::path dir_;
  mutable int started_ = 0;
};

}  // namespace orvexfe::testkit
