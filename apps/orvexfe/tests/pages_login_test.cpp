// The login screen run by the UI runtime with synthetic keys against the fake
// server, with HOME and XDG_STATE_HOME in a temporary folder: focus and
// defaults, the button's enabled state, validation, masking, a login that
// opens the dashboard, failures that leave the accounts file alone, and
// Escape.

#include <stdlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "element_support.hpp"
#include "orvexfe/accounts/accounts.hpp"
#include "orvexfe/pages/login.hpp"
#include "orvexfe/pages/root.hpp"
#include "page_screen.hpp"
#include "support/client_program.hpp"
#include "support/lock_holder.hpp"

namespace orvexfe {
namespace {

namespace fs = std::filesystem;
using app::LoginMsg;
using app::Msg;
using gfx::input::Key;
using testkit::find_node;
using testkit::PageScreen;
using ::ui::element::key_id;
using ::ui::element::Node;

// Sets an environment variable for the lifetime of the value.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class LoginScreen : public ::testing::Test {
 protected:
  LoginScreen() { restart(); }
  ~LoginScreen() override {
    open_gate();  // the server waits for its handlers when it stops
  }

  // Status requests wait until the gate opens.
  void close_gate() {
    server_.server.on("GET", "/api/status", [this](const testkit::RecordedRequest&) {
      gate_.wait(false);
      return testkit::reply(200, R"({"services":[{"id":"web","name":"Web","managed":true,"enabled":true,)"
                                 R"("running":true}],"total":1,"running":1})");
    });
  }
  void open_gate() {
    gate_ = true;
    gate_.notify_all();
  }

  // The tree of the current state, as the router builds it.
  const Node* in_view(const std::function<bool(const Node&)>& match) {
    tree_.reset();
    arena_.reset();
    tree_.emplace(pages::router({arena_, s().app(), 100, 40, s().app().theme()}));
    return find_node(tree_->node(), match);
  }
  const Node* text_node(std::string_view text) {
    return in_view([text](const Node& n) {
      const auto* t = n.get_if<::ui::element::TextData>();
      return t != nullptr && t->text == text;
    });
  }
  bool button_live() {
    return in_view([](const Node& n) { return n.key == key_id("login-submit"); }) != nullptr;
  }
  PageScreen& s() { return *screen_; }
  // A new login screen, focus on its URL input.
  void restart() {
    screen_.reset();
    screen_.emplace(100.0f, 40.0f, app::App::login_screen(false, false));
    s().frame();
  }

  const pages::login::LoginForm& form() { return *s().app().login_form; }

  void fill(std::string_view url, std::string_view user, std::string_view password) {
    s().app().update(Msg{Msg::Login{{LoginMsg::Kind::SetUrl, std::string(url)}}});
    s().app().update(Msg{Msg::Login{{LoginMsg::Kind::SetUsername, std::string(user)}}});
    s().app().update(Msg{Msg::Login{{LoginMsg::Kind::SetPassword, std::string(password)}}});
    s().frame();
  }
  // Replaces the URL by typing, then types the user name and password into
  // the next two inputs and presses Enter; focus starts in the URL input.
  void type_and_submit(std::string_view url, std::string_view user, std::string_view password) {
    s().ctrl(U'a');
    s().type(url);
    s().key(Key::Tab);
    s().type(user);
    s().key(Key::Tab);
    s().type(password);
    s().key(Key::Enter);
  }

  const testkit::ClientHome dirs_{""};  // its folders only: no program starts here
  const EnvVar home_{"HOME", dirs_.home().string()};
  const EnvVar state_{"XDG_STATE_HOME", dirs_.state().string()};
  const EnvVar no_proxy_{"NO_PROXY", "*"};
  std::atomic<bool> gate_{false};
  testkit::FakeOrvex server_;
  std::optional<PageScreen> screen_;
  ::ui::FrameArena arena_;
  std::optional<pages::El> tree_;
};

TEST_F(LoginScreen, OpensOnTheUrlInputWithTheDefaultServer) {
  EXPECT_TRUE(s().shows("https://localhost")) << s().screen();
  EXPECT_TRUE(s().shows("admin username"));
  EXPECT_FALSE(s().shows("services")) << "no page frame around the login screen";
  EXPECT_FALSE(button_live());
  s().type("x");  // the URL input has the focus
  EXPECT_EQ(form().url, "https://localhostx");
  EXPECT_EQ(form().username, "");
}

TEST_F(LoginScreen, ButtonNeedsAllThreeFields) {
  struct Case {
    std::string url, user, password;
    bool live;
  };
  const std::vector<Case> cases = {
      {"https://localhost", "", "", false},         {"https://localhost", "admin", "", false},
      {"https://localhost", "   ", "pw", false},    {" \t\u3000", "admin", "pw", false},
      {"https://localhost", "admin", "   ", true},  // the password is never trimmed
      {"https://localhost", " admin ", "pw", true},
  };
  for (const Case& c : cases) {
    fill(c.url, c.user, c.password);
    EXPECT_EQ(form().can_submit(), c.live) << c.url << "|" << c.user << "|" << c.password;
    EXPECT_EQ(button_live(), c.live) << c.url << "|" << c.user << "|" << c.password;
  }
}

TEST_F(LoginScreen, IncompleteSubmitShowsTheRequiredTextWhileTyping) {
  s().key(Key::Enter);
  EXPECT_TRUE(s().shows(app::kLoginIncomplete)) << s().screen();
  const Node* line = text_node(app::kLoginIncomplete);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text_color, s().app().theme().danger());
  EXPECT_FALSE(s().app().login_rx);

  s().type("/x");
  s().key(Key::Tab);
  s().type("ad");
  EXPECT_EQ(form().url, "https://localhost/x");
  EXPECT_EQ(form().username, "ad");
  EXPECT_TRUE(s().shows(app::kLoginIncomplete)) << "the text stays until the next submit";
}

TEST_F(LoginScreen, PasswordShowsOneStarPerCharacter) {
  s().key(Key::Tab);
  s().key(Key::Tab);
  s().type("hunter 2");
  EXPECT_EQ(form().password, "hunter 2");
  EXPECT_TRUE(s().shows("********")) << s().screen();
  EXPECT_FALSE(s().shows("*********"));
  EXPECT_FALSE(s().shows("hunter"));
}

TEST_F(LoginScreen, SuccessSavesTheAccountAndOpensTheDashboard) {
  close_gate();
  s().frame();
  const std::string url = server_.server.url();
  type_and_submit(url, "  admin ", "p w");

  // While the status request is held: "connecting..." in the status line
  // (accent) and on the dead button; another Enter changes nothing.
  EXPECT_TRUE(form().signing_in());
  const Node* status = text_node(pages::login::kConnecting);
  ASSERT_NE(status, nullptr) << s().screen();
  EXPECT_EQ(status->text_color, s().app().theme().accent());
  std::size_t rows = 0;
  for (const auto& line : s().lines()) rows += line.find("connecting...") != std::string::npos;
  EXPECT_EQ(rows, 2u) << "the status line and the button";
  EXPECT_FALSE(button_live());
  s().key(Key::Enter);
  EXPECT_TRUE(form().signing_in());

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server_.server.request_count() == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no status request";
    std::this_thread::yield();
  }
  const auto probe = server_.server.requests().front();
  EXPECT_EQ(probe.target, "/api/status");
  EXPECT_EQ(probe.header("Authorization"), "Basic YWRtaW46cCB3");  // admin:p w
  EXPECT_FALSE(fs::exists(dirs_.accounts_file())) << "nothing is saved before the server answers";

  open_gate();
  s().until([](const app::App& a) { return !a.login_form; });
  const accounts::Account account{url, "admin", "p w"};
  EXPECT_EQ(dirs_.read_accounts(), accounts::serialize({{account}, "admin@" + url}));
  s().until([](const app::App& a) { return !a.services.empty(); });
  EXPECT_TRUE(s().shows("Web")) << s().screen();
  EXPECT_TRUE(s().shows("services"));
}

TEST_F(LoginScreen, FailuresShowTheirTextAndLeaveTheFilesAlone) {
  struct Case {
    std::string name;
    std::function<void()> prepare;
    std::function<std::string()> url;
    std::optional<std::string> text;  // none: any text
  };
  const fs::path dot_orvex = dirs_.accounts_file().parent_path();
  std::optional<testkit::LockHolder> other;
  const std::vector<Case> cases = {
      {"rejected",
       [&] {
         server_.set("GET /api/status", R"({"success":false,"error":"unauthorized"})", 401);
         dirs_.write_accounts(R"({"accounts": [], "active": null})");
       },
       [&] { return server_.server.url(); },
       std::string("401: credentials rejected \u2014 wrong user or password")},
      {"unreachable", [&] { dirs_.write_accounts("{ broken"); },
       [] { return std::string("http://127.0.0.1:1"); }, std::nullopt},
      {"unwritable",
       [&] {
         server_.set("GET /api/status", R"({"services":[],"total":0,"running":0})");
         std::ofstream(dot_orvex, std::ios::binary) << "not a folder";
       },
       [&] { return server_.server.url(); }, std::nullopt},
      // Another orvexfe saving accounts holds the lock: the form says so after 10 s.
      {"locked",
       [&] {
         server_.set("GET /api/status", R"({"services":[],"total":0,"running":0})");
         dirs_.write_accounts(R"({"accounts": [], "active": null})");
         other.emplace(dirs_.accounts_file().string() + ".lock");
         ASSERT_TRUE(other->holding());
       },
       [&] { return server_.server.url(); },
       "another orvexfe is saving accounts: " + dirs_.accounts_file().string() +
           ".lock is still locked after 10 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    other.reset();
    fs::remove_all(dot_orvex);
    c.prepare();
    const std::string before =
        testkit::file_text(fs::is_directory(dot_orvex) ? dirs_.accounts_file() : dot_orvex);
    restart();
    type_and_submit(c.url(), "admin", "pw");
    s().until([](const app::App& a) { return !a.login_form || !a.login_form->signing_in(); });

    ASSERT_TRUE(s().app().login_form) << "a failed login keeps the form";
    const auto* text = std::get_if<std::string>(&form().status);
    ASSERT_NE(text, nullptr);
    if (c.text) {
      EXPECT_EQ(*text, *c.text);
    }
    EXPECT_FALSE(text->empty());
    const Node* line = text_node(*text);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text_color, s().app().theme().danger());
    // A long text wraps inside the card: its first word starts the line.
    EXPECT_TRUE(s().shows(text->substr(0, text->find(' ')))) << s().screen();
    EXPECT_EQ(form().url, c.url());
    EXPECT_EQ(form().username, "admin");
    EXPECT_EQ(form().password, "pw");
    EXPECT_TRUE(button_live()) << "the user can submit again";
    EXPECT_EQ(testkit::file_text(fs::is_directory(dot_orvex) ? dirs_.accounts_file() : dot_orvex), before);
  }
}

// A refused login, in a terminal of 80x24, 100x30, 80x17 or 64x20 cells or
// a window of 640x480: the status line holds the whole text where the frame
// has the rows for it, else its end after a "…"; either way the cause, and
// the live button below it, whole on screen.
TEST_F(LoginScreen, ARefusalShowsItsCauseAndTheButton) {
  struct Refusal {
    std::string name;
    std::function<void()> prepare;
    std::function<std::string()> url;
    std::string cause;
  };
  const fs::path dot_orvex = dirs_.accounts_file().parent_path();
  const Refusal refusals[] = {
      {"refused connection", [] {}, [] { return std::string("http://127.0.0.1:1"); },
       "Couldn't connect to server"},
      {"accounts file not a regular file",
       [&] {
         server_.set("GET /api/status", R"({"services":[],"total":0,"running":0})");
         fs::create_directories(dot_orvex);
         fs::create_symlink("/dev/null", dirs_.accounts_file());
       },
       [&] { return server_.server.url(); }, "is not a regular file"},
      {"credentials rejected",
       [&] { server_.set("GET /api/status", R"({"success":false,"error":"unauthorized"})", 401); },
       [&] { return server_.server.url(); }, "wrong user or password"},
  };
  struct Frame {
    testkit::Viewport vp;
    bool whole;  // room for every row of each text
  };
  const Frame frames[] = {{{80, 24, true}, true},
                          {{100, 30, true}, true},
                          {{80, 17, true}, false},
                          {{64, 20, true}, true},
                          {{64, 24, false}, true}};
  for (const Refusal& r : refusals) {
    for (const Frame& f : frames) {
      const testkit::Viewport vp = f.vp;
      SCOPED_TRACE(fmt::format("{} at {}x{} {}", r.name, vp.width, vp.height, vp.cells ? "cells" : "pixels"));
      fs::remove_all(dot_orvex);
      r.prepare();
      restart();
      s().resize(vp.width, vp.height);
      if (!vp.cells) s().in_window(testkit::kWindowCell);
      s().frame();
      type_and_submit(r.url(), "admin", "wrong");
      s().until([](const app::App& a) { return !a.login_form->signing_in(); });
      const auto* text = std::get_if<std::string>(&form().status);
      ASSERT_NE(text, nullptr);
      ASSERT_TRUE(text->ends_with(r.cause)) << *text;

      const auto button = s().region(key_id("login-submit"));
      ASSERT_TRUE(button) << s().screen();
      EXPECT_GE(button->y, 0.0f);
      EXPECT_LE(button->y + button->h, vp.height) << s().screen();
      const auto lines = s().lines();
      const auto first = static_cast<std::ptrdiff_t>(button->y);
      const auto label = std::find_if(lines.begin() + first, lines.end(), [](const std::string& l) {
        return l.find("connect") != std::string::npos;
      });
      ASSERT_NE(label, lines.end()) << s().screen();
      EXPECT_LT(label - lines.begin(), static_cast<std::ptrdiff_t>(button->y + button->h)) << s().screen();

      // The rows between the password input and the button read as the
      // text, or as its end after "…", joined at the spaces where they wrap.
      const auto password = s().region(key_id("login-pass"));
      ASSERT_TRUE(password);
      const float below = password->y + password->h;
      std::string shown;
      for (const std::string& row : s().texts_in({0, below, vp.width, button->y - below}))
        shown += (shown.empty() ? "" : " ") + row;
      if (f.whole) {
        EXPECT_EQ(shown, *text) << s().screen();
      } else {
        ASSERT_TRUE(shown.starts_with("\u2026")) << s().screen();
        EXPECT_TRUE(text->ends_with(shown.substr(3))) << shown << "\n" << s().screen();
      }
      EXPECT_TRUE(shown.ends_with(r.cause)) << s().screen();
    }
  }
}

TEST_F(LoginScreen, EscapeEndsTheProgram) {
  for (const int tabs : {0, 2}) {
    restart();
    for (int i = 0; i < tabs; ++i) s().key(Key::Tab);
    EXPECT_FALSE(s().key(Key::Escape)) << tabs << " tabs";
  }
}

}  // namespace
}  // namespace orvexfe
