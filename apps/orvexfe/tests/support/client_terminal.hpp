#pragma once
// The real client program in a tmux pane against the fake server: a private
// home for it, the last captured screen, and waits for a text to show or to
// go and clicks on a word. The pane stays after the program ends and prints
// "exit=<status>".
//
//   ClientInTerminal t("orvexfe-logs", ORVEX_BIN_DIR "/orvexfe", 36);
//   t.start({"--tui", "--url", t.server.server.url()});
//   ASSERT_TRUE(t.shows("DB")) << t.screen;

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/client_program.hpp"
#include "support/terminal_click.hpp"
#include "test_support/tmux.hpp"
#include "worker_fake_server.hpp"

namespace orvexfe::testkit {

struct ClientInTerminal {
  FakeOrvex server;
  ClientHome home;
  tmux_test::Tmux tmux;
  std::string screen;
  int rows;

  // `binary` is the program; the pane is 120 columns by `pane_rows` rows.
  ClientInTerminal(std::string session, std::string binary, int pane_rows = 32)
      : home(std::move(binary)), tmux(std::move(session)), rows(pane_rows) {}

  // Runs the program with `args` in the pane, `env` ("NAME=value") added.
  void start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    tmux.start("sh " + home.script(args, env) + "; echo exit=$?; sleep 60", 120, rows);
  }
  bool shows(const std::string& text) { return tmux.wait_for_text(text, screen); }
  // Waits up to `timeout` for `text` to leave the screen.
  bool gone(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while ((screen = tmux_test::tidy(tmux.capture())).find(text) != std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  // Clicks `word` as soon as it stands alone on the screen.
  bool click(std::string_view word) { return click_when_shown(tmux, screen, word); }
  // Clicks the first standalone `word` on a line holding `context` once the
  // screen stands still (animations first: it must read the same twice in a
  // row); false when there is no such word then.
  bool click_settled(std::string_view word, std::string_view context = {}) {
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::string now = tmux_test::tidy(tmux.capture());
      if (now == screen) break;
      screen = now;
    }
    return click_word(tmux, screen, word, context);
  }
};

}  // namespace orvexfe::testkit
