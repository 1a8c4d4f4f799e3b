// The service page: its header by service state, the missing service, the
// compact layout, tabs that load only what they miss, actions and ids that
// reach the server through the real worker, and the per-item rows.

#include "orvexfe/pages/service.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_support.hpp"
#include "orvexfe/pages/service/rows.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace service = orvexfe::pages::service;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::last_toast;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using ::testing::Contains;
using ui::element::Node;
using ui::element::Size;

namespace {

using orvexfe::testkit::find_key;
using orvexfe::testkit::managed_service;
using orvexfe::testkit::outline;

// The rows take their colours from the theme they are given, so the tests compare node colours
// against this same object.
const orvexfe::theme::Theme kDark = orvexfe::theme::dark();

// ---------------------------------------------------------------- header

TEST(ServiceHeader, StatesAndActions) {
  struct Case {
    const char* what;
    void (*edit)(api::ServiceStatus&);
    bool pending;
    std::string want;
  };
  // A "-" after a button marks it as disabled. The buttons follow the state: a running service
  // offers stop and restart, a stopped one offers start only while it is enabled, and an unmanaged
  // one has no buttons at all. Assigned ports are shown when there are any, otherwise the
  // configured ones. Going over the limit adds a mark but takes no button away.
  const std::vector<Case> cases{
      {"running with assigned ports",
       [](api::ServiceStatus& s) {
         s.assigned_ports = {80, 443};
       },
       false, "running | up 1m 5s · port 80,443 | [stop] | [restart] | [disable]"},
      {"pending while running", [](api::ServiceStatus&) {}, true,
       "pending | up 1m 5s | [stop]- | [restart]- | [disable]-"},
      {"running, not enabled", [](api::ServiceStatus& s) { s.enabled = false; }, false,
       "running | up 1m 5s | [stop] | [restart] | [enable]"},
      {"stopped and enabled, configured ports only",
       [](api::ServiceStatus& s) {
         s.running = false;
         s.uptime_secs.reset();
         s.configured_ports = {8080};
       },
       false, "stopped | down · port 8080 | [start] | [disable]"},
      {"stopped and disabled",
       [](api::ServiceStatus& s) {
         s.running = s.enabled = false;
         s.uptime_secs.reset();
       },
       false, "stopped | down | [enable]"},
      {"routed", [](api::ServiceStatus& s) { s.managed = false; }, false, "routed | up 1m 5s"},
      {"over its limit", [](api::ServiceStatus& s) { s.limit_breached = true; }, false,
       "running | over limit | up 1m 5s | [stop] | [restart] | [disable]"},
  };
  for (const auto& c : cases) {
    api::ServiceStatus s = managed_service("web");
    // The uptime is set before the edit, so the cases for stopped services can remove it again. 65
    // seconds reads "1m 5s".
    s.uptime_secs = 65;
    c.edit(s);
    ui::FrameArena arena;
    EXPECT_EQ(outline(service::header(arena, kDark, s, c.pending, false).node()), c.want) << c.what;
  }
}

TEST(ServicePage, MissingServiceAndCompactLayout) {
  PageScreen s(100, 30);
  s.app().services = {managed_service("web")};
  s.app().services[0].uptime_secs = 5;
  // The id holds quotes to check that the notice prints it exactly as it is.
  s.app().page = app::page::Service{"gone \"one\"", app::ServiceTab::Overview};
  s.refresh();
  EXPECT_TRUE(s.shows("Service not found")) << s.screen();
  EXPECT_TRUE(s.shows("gone \"one\""));
  EXPECT_FALSE(s.shows("overview"));  // no tab strip

  s.app().page = app::page::Service{"web", app::ServiceTab::Overview};
  s.refresh();
  // The labels of two tabs on one line show that the strip is drawn in a single row with its
  // texts.
  EXPECT_NE(s.line_with("overview").find("releases"), std::string::npos) << s.screen();
  EXPECT_TRUE(s.shows("up 5s"));

  // Just under 60 wide the page turns compact: the uptime and the tab labels go, while the stop
  // button stays on the line of the state.
  s.resize(59.5f, 30);
  s.refresh();
  EXPECT_FALSE(s.shows("up 5s")) << s.screen();
  EXPECT_FALSE(s.shows("releases"));  // icons only
  EXPECT_NE(s.line_with("running").find("stop"), std::string::npos);
  ui::FrameArena arena;
  const auto page = service::service_page(arena, s.app(), "web", app::ServiceTab::Env, true);
  const Node* strip = find_key(page.node(), ui::element::key_id("service-tabs", "tab", "env"));
  ASSERT_NE(strip, nullptr);
  // The page's children are the header, the tab strip and the body, in that order. The strip has a
  // fixed width, 24 with icons only and 66.8 with labels.
  EXPECT_EQ(page.node().children()[1].children()[0].width, Size::fixed(24.0f));
  const auto wide = service::service_page(arena, s.app(), "web", app::ServiceTab::Env, false);
  EXPECT_EQ(wide.node().children()[1].children()[0].width, Size::fixed(66.8f));
  // The body's key holds the tab's name, so switching tabs gives a node with another identity, and
  // it carries its own fade-in.
  const Node& body = wide.node().children()[2];
  EXPECT_EQ(body.key, ui::element::key_id("service-tab", "env"));
  EXPECT_EQ(body.fade_in, 0.16f);
}

TEST(ServicePage, TabItems) {
  const auto items = service::tab_items(service::kTabs, true);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(service::tab_names(service::kTabs),
            (std::array<std::string_view, 6>{"overview", "logs", "env", "metrics", "releases", "binaries"}));
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].label, service::tab_name(service::kTabs[i]));
    EXPECT_TRUE(items[i].icon_only);
    // With the labels hidden the icon is all that identifies a tab, so none may lack one.
    ASSERT_TRUE(items[i].icon && !items[i].icon->empty());
    // Each item carries the message that selects its own tab; a mix-up in the order would show
    // here as a wrong tab.
    const auto* select = std::get_if<app::Msg::SelectServiceTab>(&items[i].message.kind);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->tab, service::kTabs[i]);
  }
  // A value outside the six tabs must give an empty name and not read past the known ones.
  EXPECT_EQ(service::tab_name(static_cast<app::ServiceTab>(6)), "");
}

// ---------------------------------------------------------------- through the worker

// The requests the worker made for the page, after every command sent so
// far has been answered.
std::vector<std::string> settled_requests(PageScreen& s, FakeOrvex& server) {
  // Settling first means late answers cannot leak into the next call. Requests for status,
  // connectivity, alerts, metrics and one package are left out, so that callers can compare the
  // rest exactly. The reset at the end makes each call report only what came after the one before.
  s.settle();
  std::vector<std::string> out;
  for (auto& request : server.seen())
    if (request != "GET /api/packages/p" && request.find("/api/status") == std::string::npos &&
        request.find("/api/connectivity") == std::string::npos &&
        request.find("/api/alerts") == std::string::npos && request.find("/api/metrics") == std::string::npos)
      out.push_back(request);
  server.reset();
  return out;
}

TEST(ServicePage, TabsLoadOnlyWhatTheyMiss) {
  FakeOrvex server;
  PageScreen s(120, 40, &server);
  s.until([](const app::App& a) { return !a.services.empty(); });
  // The result is thrown away on purpose: the call clears the requests of the start-up, and the
  // one below clears those of opening the page.
  settled_requests(s, server);
  s.app().update({app::Msg::OpenService{"web"}});
  s.until([](const app::App& a) { return a.releases.contains("web") && a.processes.contains("web"); });
  settled_requests(s, server);

  // Artifacts do not come with the overview, so the first visit to this tab sends exactly one
  // request for them.
  s.click_word("binaries");
  EXPECT_EQ(settled_requests(s, server), std::vector<std::string>{"GET /api/services/web/artifacts"});
  s.click_word("releases");  // loaded with the overview
  s.click_word("overview");
  s.click_word("binaries");
  s.click_word("env");  // the detail came with the page
  // This covers all four clicks since the last check, including the second visit to the binaries
  // tab, which finds its list already loaded.
  EXPECT_EQ(settled_requests(s, server), std::vector<std::string>{});
  EXPECT_EQ(s.app().service_page()->tab, app::ServiceTab::Env);
  EXPECT_TRUE(s.shows("A")) << s.screen();
}

TEST(ServicePage, RestartToastsAndPosts) {
  FakeOrvex server;
  // Holding the reply keeps the restart pending long enough for the second click to meet a
  // disabled button.
  orvexfe::testkit::HeldReply held(server.server, "POST", "/api/services/restart",
                                   orvexfe::testkit::reply(200, orvexfe::testkit::text_reply("restarted")));
  PageScreen s(120, 40, &server);
  s.until([](const app::App& a) { return !a.services.empty(); });
  s.app().update({app::Msg::OpenService{"web"}});
  // The page's own loads must be answered before the toasts are cleared, or a late one could add a
  // toast ahead of the restart's.
  settled_requests(s, server);
  s.app().toasts.items.clear();

  s.click_word("restart");
  EXPECT_EQ(toasts(s.app()).at(0),
            std::make_pair(ToastLevel::Info, std::string("restart requested for web")));
  s.until([&](const app::App&) { return held.arrived(); });
  s.click_word("restart");  // pending: disabled
  held.release();
  s.until([](const app::App& a) { return a.pending_actions.empty(); });
  std::size_t posts = 0;
  for (const auto& r : server.server.requests()) {
    // Metrics queries are also sent as POST, so only those under the services path are counted.
    // Both clicks together must give one request.
    if (r.method != "POST" || !r.path.starts_with("/api/services")) continue;
    ++posts;
    EXPECT_EQ(r.target, "/api/services/restart");
    // The service is named in the body, not in the path, unlike activation and rollback, whose
    // paths contain the id.
    EXPECT_EQ(r.body, R"({"service_id":"web"})");
  }
  EXPECT_EQ(posts, 1u);
  EXPECT_EQ(last_toast(s.app()), std::make_pair(ToastLevel::Success, std::string("restarted")));
}

TEST(ServicePage, IdWithQuoteAndSpaceIsEncoded) {
  FakeOrvex server;
  PageScreen s(120, 40, &server);
  s.until([](const app::App& a) { return !a.services.empty(); });
  settled_requests(s, server);
  // The space must become %20 and each quote %22 in the path. The search below then checks that
  // none of the page's loads, not just the detail, let a raw quote through.
  s.app().update({app::Msg::OpenService{"my \"svc\""}});
  const auto requests = settled_requests(s, server);
  // The page's loads go out side by side, in no set order.
  EXPECT_THAT(requests, Contains("GET /api/services/my%20%22svc%22"));
  for (const auto& r : requests) EXPECT_EQ(r.find('"'), std::string::npos) << r;
}

// ---------------------------------------------------------------- rows

TEST(ServiceRows, Release) {
  ui::FrameArena arena;
  api::Release r;
  r.id = "r1";
  r.created_at = "2024-05-01T10:20:30Z";
  r.status = "active";
  const auto active = service::release_row(arena, kDark, "web", false, r);
  // The time is shown only to the minute, so the seconds and the zone are dropped. A missing
  // author reads "--", and the active release has its button disabled.
  EXPECT_EQ(outline(active.node()), "r1 | 2024-05-01T10:20 | -- | active | activate-");
  // The status is compared with its exact spelling: "Active" does not count as active, so the
  // button is enabled and the text takes the muted colour instead of the success colour.
  r.status = "Active";
  r.created_by = "ann";
  const auto other = service::release_row(arena, kDark, "web", false, r);
  EXPECT_EQ(outline(other.node()), "r1 | 2024-05-01T10:20 | ann | Active | activate");
  const auto* sent = orvexfe::testkit::click_kind<app::Msg::ActivateRelease>(other.node().children()[4]);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->service_id, "web");
  EXPECT_EQ(sent->release_id, "r1");
  EXPECT_EQ(other.node().children()[3].children()[1].text_color, kDark.muted());
  EXPECT_EQ(active.node().children()[3].children()[1].text_color, kDark.success());
  // The fourth argument is the pending mark. It disables the button even for a release that could
  // otherwise be activated.
  EXPECT_TRUE(service::release_row(arena, kDark, "web", true, r).node().children()[4].disabled);
}

TEST(ServiceRows, BinaryAndMetric) {
  ui::FrameArena arena;
  api::Artifact a;
  a.id = "b1";
  a.uploaded_at = "2024-05-01 10:20";
  a.target = "x86_64";
  a.size = 1536;
  a.sha256 = "abcdef01";
  EXPECT_EQ(outline(service::artifact_row(arena, kDark, a).node()),
            "2024-05-01 10:20 | -- | x86_64 | 1.5 KB | abcdef01 | delete");
  a.release_id = "r1";
  // 1023 is the last size still shown in plain bytes; 1536 above already reads 1.5 KB.
  a.size = 1023;
  a.sha256 = "01234567890\u00e9";  // byte 12 falls inside the é
  const auto row = service::artifact_row(arena, kDark, a);
  // The hash is cut to at most 12 bytes without splitting a character. Eleven digits and a
  // two-byte letter make 13 bytes, so the whole letter goes and 11 bytes remain. The eight-byte
  // hash above is shown in full.
  EXPECT_EQ(outline(row.node()), "2024-05-01 10:20 | r1 | x86_64 | 1023 B | 01234567890 | delete");
  EXPECT_FALSE(row.node().children()[5].disabled);
  // The button only asks: its message opens the question and carries the binary's id, and the
  // deletion itself waits for the answer.
  const auto* ask = orvexfe::testkit::click_kind<app::Msg::AskDeleteBinary>(row.node().children()[5]);
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->binary_id, "b1");

  EXPECT_EQ(outline(service::metric_row(arena, kDark, {"requests", 12, 0.5}).node()),
            "requests | 12 | 0.5000");
  // No samples is a count and prints as 0, while a missing last value prints as "--".
  EXPECT_EQ(outline(service::metric_row(arena, kDark, {"idle", 0, std::nullopt}).node()), "idle | 0 | --");
}

}  // namespace
