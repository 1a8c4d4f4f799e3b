// The upstreams and packages pages in the real program under tmux, against
// the fake server: an upstream added through the form and removed through
// the question, and one version of a package removed for one target.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

struct UpstreamsInTerminal : ClientInTerminal {
  UpstreamsInTerminal() : ClientInTerminal("orvexfe-upstreams", ORVEX_BIN_DIR "/orvexfe", 36) {}
};

TEST(ProgramUpstreams, AddOneThroughTheFormAndRemoveIt) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  UpstreamsInTerminal t;
  // Once added, the upstream is in the list the page fetches again.
  const std::string both =
      R"({"success":true,"data":[{"id":"u1","domains":["a.io"],"target":"http://h:1"},)"
      R"({"id":"grafana","domains":["g.lan","g.io"],"target":"127.0.0.1:3000","protocol":"http","enabled":true}]})";
  t.server.server.on("POST", "/api/external-upstreams", [&](const RecordedRequest&) {
    t.server.set("GET /api/external-upstreams", both);
    return reply(200, text_reply("upstream added"));
  });
  t.server.set("DELETE /api/external-upstreams/grafana", text_reply("upstream removed"));

  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.click("upstreams")) << t.screen;
  ASSERT_TRUE(t.shows("http://h:1")) << t.screen;

  ASSERT_TRUE(t.click("grafana")) << t.screen;  // the id box, by its placeholder
  ASSERT_TRUE(t.caret_on("grafana")) << t.screen;
  ASSERT_TRUE(t.type("grafana")) << t.screen;
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("grafana.example.com")) << t.screen;
  ASSERT_TRUE(t.type("g.lan, g.io")) << t.screen;
  t.tmux.keys("Tab");
  ASSERT_TRUE(t.caret_on("127.0.0.1:3000 or")) << t.screen;
  ASSERT_TRUE(t.type("127.0.0.1:3000")) << t.screen;
  ASSERT_TRUE(t.shows("g.lan, g.io")) << t.screen;
  ASSERT_TRUE(t.gone("host:port", ClientInTerminal::kPatience)) << t.screen;  // the target's placeholder
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.requested("POST", "/api/external-upstreams"));
  for (const auto& r : t.server.server.requests()) {
    if (r.method == "POST" && r.path == "/api/external-upstreams") {
      EXPECT_EQ(r.body,
                R"({"id":"grafana","domains":["g.lan","g.io"],"target":"127.0.0.1:3000","protocol":"http",)"
                R"("enabled":true})");
    }
  }

  // The list fetched again holds the new upstream; its "remove" asks first.
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(t.click_steady("remove", "g.lan, g.io")) << t.screen;
  ASSERT_TRUE(t.shows("remove upstream grafana?")) << t.screen;
  ASSERT_TRUE(t.click("yes")) << t.screen;
  ASSERT_TRUE(t.requested("DELETE", "/api/external-upstreams/grafana"));
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{"/api/external-upstreams/grafana"});
  EXPECT_TRUE(t.gone("remove upstream grafana?", ClientInTerminal::kPatience)) << t.screen;

  // The focus went back to the form's target field: the first Escape
  // leaves it, the next goes back (sent once the first is through: two
  // Escapes read together are Alt+Escape).
  ASSERT_TRUE(t.caret_on("127.0.0.1:3000 or")) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.caret_left("127.0.0.1:3000 or")) << t.screen;
  ASSERT_TRUE(t.back_to("esc quit")) << t.screen;  // the services page
  EXPECT_TRUE(t.back_to("exit=0")) << t.screen;
}

TEST(ProgramPackages, OpenAPackageAndRemoveOneVersionForOneTarget) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  UpstreamsInTerminal t;
  t.server.set(
      "GET /api/packages/p",
      R"({"success":true,"data":{"name":"p","latest_version":"1.1","artifacts":[)"
      R"({"version":"1.1","target":"x86_64-linux","sha256":"ab","size":3,"executable_name":"p","uploaded_at":"now"},)"
      R"({"version":"1.0","target":"x86_64-linux","sha256":"cd","size":4,"executable_name":"p","uploaded_at":"now"},)"
      R"({"version":"1.0","target":"android-arm64","sha256":"ef","size":5,"executable_name":"p","uploaded_at":"now"}]}})");

  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.shows("DB")) << t.screen;
  ASSERT_TRUE(t.click("packages")) << t.screen;
  ASSERT_TRUE(t.click("p")) << t.screen;
  ASSERT_TRUE(t.shows("install: orvex pkg install p")) << t.screen;

  // The cards page fades out under the package page: a card's line must
  // not be taken for a row.
  ASSERT_TRUE(t.gone("no description", ClientInTerminal::kPatience)) << t.screen;
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(t.click_steady("remove", "android-arm64")) << t.screen;
  ASSERT_TRUE(t.shows("delete p 1.0 (android-arm64)?")) << t.screen;
  ASSERT_TRUE(t.click("yes")) << t.screen;
  const std::string deleted = "/api/packages/p/versions/1.0?target=android-arm64";
  ASSERT_TRUE(t.requested("DELETE", deleted));
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{deleted});
  EXPECT_TRUE(t.gone("delete p 1.0", ClientInTerminal::kPatience)) << t.screen;

  ASSERT_TRUE(t.back_to("no description")) << t.screen;  // the cards
  ASSERT_TRUE(t.back_to("esc quit")) << t.screen;        // the services page
  EXPECT_TRUE(t.back_to("exit=0")) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
