#pragma once
// The real client program in a tmux pane against the fake server: a private
// home for it, the last captured screen, and waits for a text to show or to
// go and clicks on a word, at once or once the screen stands still (a page
// fading in still shows the one it replaces). The pane stays after the
// program ends and prints "exit=<status>".
//
// A key, click or typed text whose effect the next input depends on is
// awaited on the screen (or in the server's log) before that input goes:
// caret_on() waits for an empty input's focus and caret_left() for its
// loss, type() types and waits for the text before the caret. An Escape is
// always awaited before the next key: the terminal's reader takes an ESC
// read together with the next byte as Alt and that key.
//
//   ClientInTerminal t("orvexfe-logs", ORVEX_BIN_DIR "/orvexfe", 36);
//   t.start({"--tui", "--url", t.server.server.url()});
//   ASSERT_TRUE(t.shows("DB")) << t.screen;
//   t.tmux.keys("C-k");
//   ASSERT_TRUE(t.caret_on("search\u2026")) << t.screen;  // the palette's input
//   ASSERT_TRUE(t.type("web")) << t.screen;               // "web" and the caret
//
// A wait that runs out (on the screen or in the server's log) explains
// itself on standard error: the requests the server saw since the last wait
// that was met and how busy it is, the last few screens the waits captured
// and, while the program still runs, the CPU time it used (in all and in
// one second), what each of its threads waits in, and their stacks (gdb).

#include <fmt/format.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "orvexfe/pages/dashboard.hpp"
#include "support/client_program.hpp"
#include "support/terminal_click.hpp"
#include "test_support/tmux.hpp"
#include "worker_fake_server.hpp"

namespace orvexfe::testkit {

// A pane size for tests run at several sizes, named "80x24" in their names.
struct PaneSize {
  int columns;
  int rows;
};
inline std::string pane_size_name(const testing::TestParamInfo<PaneSize>& info) {
  return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
}

struct ClientInTerminal {
  FakeOrvex server;
  ClientHome home;
  tmux_test::Tmux tmux;
  std::string screen;
  int rows;
  int columns;

  // `binary` is the program; the pane is `pane_columns` by `pane_rows`.
  ClientInTerminal(std::string session, std::string binary, int pane_rows = 32, int pane_columns = 120)
      : home(std::move(binary)), tmux(std::move(session)), rows(pane_rows), columns(pane_columns) {
    server.watch_waits([this](bool met, std::string_view awaited) { waited(met, awaited); });
  }
  ClientInTerminal(const ClientInTerminal&) = delete;
  ClientInTerminal& operator=(const ClientInTerminal&) = delete;

  // Runs the program with `args` in the pane, `env` ("NAME=value") added.
  void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    tmux.start("sh " + home.script(args, env) + "; echo exit=$?; sleep 60", columns, rows);
  }
  // As start, with every byte the program writes to the terminal from its
  // first on appended to `record`: the pane waits for the recording to be
  // in place before it starts the program.
  void start_recorded(const std::vector<std::string>& args, const std::string& record) {
    const std::string go = record + ".go";
    tmux.start("while [ ! -e \"" + go + "\" ]; do sleep 0.02; done; sh " + home.script(args) +
                   "; echo exit=$?; sleep 60",
               columns, rows);
    tmux.record_to(record);
    std::ofstream{go};
  }
  // Waits up to `timeout` for `text` to show; a loaded machine may take long
  // to start the program or to answer.
  bool shows(const std::string& text, std::chrono::milliseconds timeout = kPatience) {
    return capture_until([&] { return screen.find(text) != std::string::npos; }, timeout,
                         fmt::format("\"{}\" on the screen", text));
  }
  // Waits up to `kPatience` for the caret of a focused empty input on the
  // first character of its placeholder `text` (tmux_test::caret_on_first).
  bool caret_on(std::string_view text) {
    return capture_until([&] { return tmux_test::caret_on_first(tmux.capture_styled(), text); }, kPatience,
                         fmt::format("the caret on \"{}\"", text));
  }
  // Waits for that caret to leave the placeholder: the input lost the focus.
  bool caret_left(std::string_view text) {
    return capture_until([&] { return !tmux_test::caret_on_first(tmux.capture_styled(), text); }, kPatience,
                         fmt::format("the caret off \"{}\"", text));
  }
  // Waits up to `kPatience` for the styled screen (colours and attributes
  // as SGR sequences) to satisfy `done`; `screen` holds the plain one.
  template <class Done>
  bool styled_shows(Done done) {
    return capture_until([&] { return done(tmux.capture_styled()); }, kPatience);
  }
  // Waits up to `timeout` for `text` to leave the screen.
  bool gone(const std::string& text, std::chrono::milliseconds timeout) {
    return capture_until([&] { return screen.find(text) == std::string::npos; }, timeout,
                         fmt::format("\"{}\" gone from the screen", text));
  }
  // Clicks `word` as soon as it stands alone on the screen (waiting as shows does).
  bool click(std::string_view word) {
    const bool clicked = click_when_shown(tmux, screen, word, kPatience);
    keep_frame();
    waited(clicked, fmt::format("\"{}\" to click", word));
    return clicked;
  }
  // Clicks the first standalone `word` on a line holding `context` on a
  // screen that stands still: three captures in a row, a tenth of a second
  // apart, read the same and show it. False when none does within `timeout`.
  // A still screen only says that no animation is under way: an answer can
  // still land after it and move `word`, so the caller first awaits on the
  // screen every load the page started whose answer can move it.
  bool click_steady(std::string_view word, std::string_view context = {},
                    std::chrono::milliseconds timeout = kPatience) {
    return steady_until([&] { return click_word(tmux, screen, word, context); }, timeout,
                        fmt::format("\"{}\" to click on a still screen", word));
  }
  // Waits up to `timeout` for a screen that stands still, as click_steady
  // reads it, and shows `text`: a page fading in shows no mix of old and new.
  bool shows_steady(std::string_view text, std::chrono::milliseconds timeout = kPatience) {
    return steady_until([&] { return screen.find(text) != std::string::npos; }, timeout,
                        fmt::format("\"{}\" on a still screen", text));
  }

  // Clicks a service card of the dashboard once the dashboard has settled:
  // the cards move down when the panels above them fill, the connectivity
  // panel (the fake server's target shows "99.50%") and, in a pane of
  // kActivityMinHeight rows and more, the last hour's activity, which the
  // poll brings after the connectivity; a click before that can land on
  // another card or none.
  bool click_card(std::string_view name) {
    const bool activity = rows >= pages::dashboard::kActivityMinHeight;
    return shows("99.50%") && (!activity || shows("metrics \u00b7 last hour")) && click_steady(name);
  }

  // From now on the polls bring no new alert; waits for the toasts of the
  // alerts so far to go. Toasts stand above the key hints (and above a
  // confirm bar), over the foot of a page, where its pagers are. An alert
  // answered just before may still be on its way to the screen: the next
  // alerts request is answered with an alert of its own, whose toast shows
  // only after every earlier one (the poll's events come in order). Not on
  // the alerts page, whose loads ask the same route.
  bool quiet_alerts() {
    const std::string route = "GET /api/alerts";
    server.set(route, R"({"success":true,"data":{"data":[],"total":0}})");
    server.set_next(route, R"({"success":true,"data":{"data":[)"
                           R"({"id":"quiet","timestamp":1000,"topic":"t","message":"quiet"}],"total":1}})");
    return shows("t: quiet") && capture_until(
                                    [&] {
                                      return screen.find("t: m") == std::string::npos &&
                                             screen.find("t: quiet") == std::string::npos;
                                    },
                                    kPatience);
  }

  // Escape goes back a page; waits for the page it comes to to show `text`.
  bool back_to(const std::string& text) {
    tmux.keys("Escape");
    return shows(text);
  }
  // Types `text` into the focused input and waits for it to show before the
  // caret, or, when given, for `shown` (a password shows as stars).
  bool type(std::string_view text, const std::string& shown) {
    std::string quoted = "-l '";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    tmux.keys(quoted + "'");
    return shows(shown);
  }
  bool type(std::string_view text) { return type(text, std::string(text).append(kCaret)); }

  // Waits up to `kPatience` for the server to see a request with this method
  // and target (path and query as sent).
  bool requested(std::string_view method, std::string_view target) const {
    return server.wait_for(
        [&](const std::vector<RecordedRequest>& requests) {
          return std::ranges::any_of(requests,
                                     [&](const auto& r) { return r.method == method && r.target == target; });
        },
        kPatience);
  }
  // The targets of the requests with this method so far, in order.
  std::vector<std::string> sent(std::string_view method) const {
    std::vector<std::string> out;
    for (const auto& r : server.server.requests())
      if (r.method == method) out.push_back(r.target);
    return out;
  }

  static constexpr std::chrono::milliseconds kPatience = kProgramPatience;
  // The caret a focused text input draws after its text.
  static constexpr std::string_view kCaret = "\u258f";

  // Captures the screen into `screen` until `done()` holds; false after
  // `timeout`, when it explains itself as a wait for `awaited` (a shorter
  // wait than the program's patience is a probe, expected to run out at
  // times: it says nothing).
  template <class Done>
  bool capture_until(Done done, std::chrono::milliseconds timeout, std::string_view awaited = "the screen") {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool met = false;
    while (screen = tmux_test::tidy(tmux.capture()), keep_frame(), !(met = done())) {
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (met || timeout >= kPatience) waited(met, awaited);
    return met;
  }

 private:
  // Captures the screen into `screen` until three captures in a row read
  // the same and `done()` holds for it; false after `timeout`.
  template <class Done>
  bool steady_until(Done done, std::chrono::milliseconds timeout, std::string_view awaited) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool met = true;
    for (int same = 0; same < 2 || !done();) {
      if (std::chrono::steady_clock::now() > deadline) {
        met = false;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string now = tmux_test::tidy(tmux.capture());
      same = now == screen ? same + 1 : 0;
      screen = std::move(now);
      keep_frame();
    }
    if (met || timeout >= kPatience) waited(met, awaited);
    return met;
  }

  // Keeps `screen` among the last frames when it differs from the last one kept.
  void keep_frame() {
    if (!frames_.empty() && frames_.back().second == screen) return;
    frames_.emplace_back(std::chrono::steady_clock::now(), screen);
    if (frames_.size() > kFramesKept) frames_.pop_front();
  }

  // The end of a wait: one that was met ends a step; one that ran out
  // explains itself.
  void waited(bool met, std::string_view awaited) {
    if (met) {
      step_requests_ = server.server.request_count();
      return;
    }
    std::string out = fmt::format("--- the wait for {} ran out\n", awaited);
    const auto requests = server.server.requests();
    out += fmt::format("requests since the last step ({}):\n",
                       requests.size() - std::min(step_requests_, requests.size()));
    for (std::size_t i = step_requests_; i < requests.size(); ++i)
      out += fmt::format("  {} {}\n", requests[i].method, requests[i].target);
    out += server.server.load() + "\n";
    out += "last screens, oldest first:\n";
    for (const auto& [at, frame] : frames_)
      out += fmt::format("  [{:.1f} s ago]\n{}",
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count(), frame);
    std::fputs(out.c_str(), stderr);
    std::fputs(client_stacks().c_str(), stderr);
    step_requests_ = requests.size();
  }

  // The stacks of the program's threads while it still runs, else a line
  // that says it has ended.
  std::string client_stacks() const {
    const auto pid = home.pid(std::chrono::milliseconds(0));
    if (!pid) return "the program has not started\n";
    if (kill(*pid, 0) != 0) return fmt::format("the program (pid {}) has ended\n", *pid);
    // A debugger cut short leaves the program stopped: it goes on after.
    struct GoOn {
      pid_t pid;
      ~GoOn() { kill(pid, SIGCONT); }
    } go_on{*pid};
    // Its CPU time over a second tells a program that is not given the CPU
    // (threads runnable, no time used) from one that waits or spins.
    const std::string cpu = tmux_test::run_command(fmt::format(
        "s=/proc/{0}/stat; a=$(awk '{{print $14+$15}}' $s); sleep 1; b=$(awk '{{print $14+$15}}' $s); "
        "awk -v a=$a -v b=$b -v hz=$(getconf CLK_TCK) 'BEGIN {{ printf \"CPU time of the program: %.2f s "
        "in all, %.2f s in the last second\\n\", b / hz, (b - a) / hz }}' 2>&1",
        *pid));
    return cpu + fmt::format("threads of the program (pid {}), what each waits in:\n", *pid) +
           tmux_test::run_command(fmt::format("for t in /proc/{}/task/*; do echo \"  $(cat $t/comm) $(cut "
                                              "-d' ' -f3 $t/stat) $(cat $t/wchan)\"; "
                                              "done 2>&1",
                                              *pid)) +
           tmux_test::run_command(
               fmt::format("timeout -s KILL 60 gdb -p {} -batch -ex 'thread apply all bt' 2>&1", *pid));
  }

  static constexpr std::size_t kFramesKept = 4;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> frames_;
  std::size_t step_requests_ = 0;
};

}  // namespace orvexfe::testkit
