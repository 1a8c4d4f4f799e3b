// The secrets page in the real program under tmux, against the fake
// server, driven by mouse clicks and keys: add a secret, open one, reveal
// its value, hide it and close the dialog; a refused rename tried again.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/client_terminal.hpp"
#include "support/terminal_click.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

struct SecretsInTerminal : ClientInTerminal {
  SecretsInTerminal() : ClientInTerminal("orvexfe-secrets", ORVEX_BIN_DIR "/orvexfe") {}

  // Clicks the first standalone `word` of the screen once it stands still;
  // only lines holding `context` count.
  bool click(std::string_view word, std::string_view context = {}) { return click_steady(word, context); }

  // Starts the client against the fake server and goes to the secrets page.
  bool open_secrets() {
    start({"--tui", "--url", server.server.url()});
    return shows("DB") && click("secrets") && shows("+ add secret");
  }
};

TEST(ProgramSecrets, AddOpenRevealHideClose) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t;
  ASSERT_TRUE(t.open_secrets()) << t.screen;
  ASSERT_TRUE(t.shows("attached to")) << t.screen;

  ASSERT_TRUE(t.click("add")) << t.screen;
  ASSERT_TRUE(t.shows("encrypted at rest; injected")) << t.screen;
  ASSERT_TRUE(t.caret_on("db-url")) << t.screen;  // the id field has the focus
  ASSERT_TRUE(t.type("db-url")) << t.screen;
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("the secret value")) << t.screen;
  ASSERT_TRUE(t.type("s3cret", "******" + std::string(ClientInTerminal::kCaret))) << t.screen;
  ASSERT_TRUE(t.shows("******")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.shows("secret created")) << t.screen;
  ASSERT_TRUE(t.gone("encrypted at rest; injected", std::chrono::seconds(10))) << t.screen;
  ASSERT_TRUE(t.server.wait_for([](const auto& requests) {
    for (const auto& r : requests)
      if (r.method == "POST" && r.path == "/api/secrets")
        return r.body.find(R"("id":"db-url")") != std::string::npos &&
               r.body.find(R"("value":"s3cret")") != std::string::npos;
    return false;
  }));

  ASSERT_TRUE(t.click("k")) << t.screen;
  ASSERT_TRUE(t.shows("reveal decrypts it here only")) << t.screen;
  ASSERT_TRUE(t.click("reveal", "current value")) << t.screen;
  ASSERT_TRUE(t.shows("hunter2")) << t.screen;
  ASSERT_TRUE(t.click("hide", "current value")) << t.screen;
  ASSERT_TRUE(t.shows("hidden")) << t.screen;
  EXPECT_EQ(t.screen.find("hunter2"), std::string::npos) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.gone("reveal decrypts it here only", std::chrono::seconds(10))) << t.screen;
  EXPECT_TRUE(t.shows("+ add secret")) << t.screen;
}

// A refused rename keeps the dialog as the user left it: its title names
// the secret and the field holds the typed id; the corrected id then goes
// out under the old one.
TEST(ProgramSecrets, ARefusedRenameKeepsTheDialogForTheCorrectedId) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  SecretsInTerminal t;
  t.server.set("POST /api/secrets/k/rename",
               R"({"success":false,"error":"secret 'DATABASE_URL' already exists"})");
  ASSERT_TRUE(t.open_secrets()) << t.screen;
  ASSERT_TRUE(t.click("k")) << t.screen;
  ASSERT_TRUE(t.shows("reveal decrypts it here only")) << t.screen;
  ASSERT_TRUE(t.click("rename")) << t.screen;
  ASSERT_TRUE(t.caret_on("pg-url")) << t.screen;
  ASSERT_TRUE(t.type("DATABASE_URL")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.shows("secret 'DATABASE_URL' already exists")) << t.screen;
  EXPECT_TRUE(t.shows("rename k ")) << t.screen;
  EXPECT_TRUE(t.shows("DATABASE_URL" + std::string(ClientInTerminal::kCaret))) << t.screen;

  t.server.set("POST /api/secrets/k/rename", text_reply("secret renamed"));
  t.tmux.keys("C-a");  // selects the typed id, which the next text replaces
  ASSERT_TRUE(t.type("pg-url")) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.gone("rename k ", ClientInTerminal::kPatience)) << t.screen;
  std::vector<std::string> renames;
  for (const auto& r : t.server.server.requests())
    if (r.method == "POST" && r.path.ends_with("/rename")) renames.push_back(r.target + " " + r.body);
  EXPECT_EQ(renames, (std::vector<std::string>{R"(/api/secrets/k/rename {"new_id":"DATABASE_URL"})",
                                               R"(/api/secrets/k/rename {"new_id":"pg-url"})"}));
}

}  // namespace
}  // namespace orvexfe::testkit
