#pragma once
// A program in a real terminal for tests: tmux runs it in a detached
// session on a private socket, the test types keys and reads the screen
// and the terminal's modes back. Waits poll the screen; none sleeps a fixed
// time beyond its polling step. A test awaits each input's effect on the
// screen before it sends an input that depends on it.

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace tmux_test {

// The standard output of a shell command.
inline std::string run_command(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline bool tmux_installed() { return !run_command("command -v tmux").empty(); }

// Lines without trailing spaces, the trailing empty lines dropped.
inline std::string tidy(const std::string& text) {
  std::string out, line;
  for (char c : text) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    line.clear();
  }
  while (out.size() >= 2 && out.ends_with("\n\n")) out.pop_back();
  return out;
}

// Whether the styled screen `styled` (capture_styled) shows `text` with a
// caret on its first character: a focused empty input draws its caret over
// its placeholder's first character in the caret's colours, which sets that
// character apart from the rest by escape sequences; an unfocused one draws
// the text in one run. The rest of the text may hold escape sequences too
// (the terminal writer may colour a run of spaces as it likes).
inline bool caret_on_first(std::string_view styled, std::string_view text) {
  if (text.empty()) return false;
  std::size_t first = 1;  // the first character's bytes: its lead and continuation bytes
  while (first < text.size() && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) ++first;
  const std::string_view head = text.substr(0, first), rest = text.substr(first);
  // Past the sequences "ESC [ parameters m" at `at`; npos when one is cut.
  const auto past_escapes = [&](std::size_t at) {
    while (at < styled.size() && styled[at] == '\x1b') {
      const std::size_t end = styled.find('m', at);
      if (end == std::string_view::npos) return std::string_view::npos;
      at = end + 1;
    }
    return at;
  };
  for (std::size_t at = styled.find(head); at != std::string_view::npos; at = styled.find(head, at + 1)) {
    std::size_t after = at + head.size();
    if (after >= styled.size() || styled[after] != '\x1b') continue;
    std::size_t matched = 0;
    while (matched < rest.size()) {
      after = past_escapes(after);
      if (after >= styled.size() || styled[after] != rest[matched]) break;
      ++after;
      ++matched;
    }
    if (matched == rest.size()) return true;
  }
  return false;
}

// One tmux server of the test's own with one session named `session`.
class Tmux {
 public:
  explicit Tmux(std::string session = "demo") : session_(std::move(session)) {
    namespace fs = std::filesystem;
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("orvex-tmux-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    fs::create_directories(dir_);
    socket_ = (dir_ / "sock").string();
  }
  ~Tmux() {
    run_command(tmux("kill-server") + " 2>/dev/null");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string tmux(const std::string& args) const { return "tmux -S '" + socket_ + "' -f /dev/null " + args; }

  // Starts the session running `shell_command` in a cols x rows pane.
  void start(const std::string& shell_command, int cols, int rows) const {
    run_command(tmux("new-session -d -s " + session_ + " -x " + std::to_string(cols) + " -y " +
                     std::to_string(rows) + " '" + shell_command + "'"));
  }

  std::string capture() const { return run_command(tmux("capture-pane -p -t " + session_)); }
  // The screen with its colours and attributes as SGR escape sequences.
  std::string capture_styled() const { return run_command(tmux("capture-pane -p -e -t " + session_)); }
  // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
  std::string format(const std::string& f) const {
    std::string v = run_command(tmux("display-message -p -t " + session_ + " '" + f + "'"));
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  }
  void keys(const std::string& k) const { run_command(tmux("send-keys -t " + session_ + " " + k)); }
  // From now on every byte the pane's program writes is appended to `file`
  // as written, escape sequences and all.
  void record_to(const std::string& file) const {
    run_command(tmux("pipe-pane -O -t " + session_ + " 'cat >> \"" + file + "\"'"));
  }

  // Waits up to ten seconds for the tidied screen to read `want`.
  bool wait_for_screen(const std::string& want, std::string& last) const {
    return poll([&] { return (last = tidy(capture())) == want; });
  }
  // Waits up to ten seconds for the screen to contain `part`.
  bool wait_for_text(const std::string& part, std::string& last) const {
    return poll([&] { return (last = tidy(capture())).find(part) != std::string::npos; });
  }
  // Waits up to ten seconds for the caret of a focused empty input on the
  // first character of its placeholder `text` (caret_on_first).
  bool wait_for_caret_on(std::string_view text, std::string& last) const {
    return poll([&] {
      last = tidy(capture());
      return caret_on_first(capture_styled(), text);
    });
  }
  // Waits up to ten seconds for a format to read `want`.
  bool wait_for(const std::string& f, const std::string& want) const {
    return poll([&] { return format(f) == want; });
  }

 private:
  template <class P>
  static bool poll(P done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string session_;
  std::filesystem::path dir_;
  std::string socket_;
};

}  // namespace tmux_test
