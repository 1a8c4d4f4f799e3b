// The overview tab: its facts (absent values, the release choice, args or
// upstream), the activity card's states, the recent lines, and the compact
// layout.

#include "orvexfe/pages/service/overview.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_support.hpp"
#include "orvexfe/pages/service.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace service = orvexfe::pages::service;
using app::Msg;
using orvexfe::testkit::click_kind;
using orvexfe::testkit::find_key;
using orvexfe::testkit::managed_service;
using orvexfe::testkit::outline;
using ui::element::key_id;
using ui::element::Node;

namespace {

// Builds the overview tab's element trees from an App filled by hand and compares their outlines,
// the node texts joined by " | ", with expected strings. The fixture owns one arena and an App
// whose single service is "web"; tests change that App between calls, and a call to page, facts or
// activity builds a new tree from the state at that moment. Where text can't show something, such
// as a click target, a size or a scroll position, the node is looked up by key or index. The last
// test drives a whole 80x24 screen instead and reads its lines.
struct Overview {
  ui::FrameArena arena;
  app::App a{std::nullopt};
  api::ServiceStatus& web() { return a.services.front(); }
  Overview() { a.services = {managed_service("web")}; }
  ui::element::Element<Msg> page(bool compact = false) {
    return service::service_page(arena, a, "web", app::ServiceTab::Overview, compact);
  }
  std::string facts(bool wide = false) { return outline(service::facts_card(arena, a, web(), wide).node()); }
  std::string activity() { return outline(service::activity_card(arena, a, "web", 7.0f).node()); }
};

api::Release release(std::string id, std::string status) {
  api::Release r;
  r.id = std::move(id);
  r.status = std::move(status);
  return r;
}

api::Process process(std::optional<std::string> release_id, std::uint32_t restarts) {
  api::Process p;
  p.release_id = std::move(release_id);
  p.restart_count = restarts;
  return p;
}

// The steps add up: each expectation also sees what was set before it. For args, "--" means that
// no detail is stored for the service, while "none" means that a detail exists and its list is
// empty.
TEST(OverviewFacts, AbsentValues) {
  Overview o;
  EXPECT_EQ(o.facts(),
            "id: | web | pid: | -- | uptime: | -- | ports: | none | domains: | none | release: | -- | "
            "restarts: | -- | args: | --");
  o.web().pid = 42;
  // 3661 seconds are 1 hour, 1 minute and 1 second; the expected "1h 1m" drops the seconds.
  o.web().uptime_secs = 3661;
  o.web().configured_ports = {80, 443};
  o.web().domains = {"a.io", "b.io"};
  o.a.details["web"].id = "web";
  o.a.processes["web"] = {process(std::nullopt, 3)};
  EXPECT_EQ(o.facts(),
            "id: | web | pid: | 42 | uptime: | 1h 1m | ports: | 80, 443 | domains: | a.io, b.io | "
            "release: | -- | restarts: | 3 | args: | none");
  // Assigned ports replace the configured ones in the text: 80 and 443 are still set, but the card
  // shows 8080 alone.
  o.web().assigned_ports = {8080};
  o.a.details["web"].args = {"--port", "8080"};
  EXPECT_EQ(o.facts(true),
            "id: | web | pid: | 42 | uptime: | 1h 1m | ports: | 8080 | domains: | a.io, b.io | "
            "release: | -- | restarts: | 3 | args: | --port, 8080");
  // An unmanaged service ends with an upstream fact in place of args, even though the stored
  // detail still has two args.
  o.web().managed = false;
  EXPECT_TRUE(o.facts().ends_with("upstream: | none"));
  o.web().upstream_target = "http://h:1";
  EXPECT_TRUE(o.facts().ends_with("upstream: | http://h:1"));
}

// Pins the order of choice: the first release whose status is exactly "active", then the process's
// release id, then "--".
TEST(OverviewFacts, ReleaseChoice) {
  struct Case {
    const char* what;
    // An unset optional leaves the App's map without an entry for "web", which is a different
    // state from an entry with an empty list.
    std::optional<std::vector<api::Release>> releases;
    std::optional<std::vector<api::Process>> processes;
    std::string want;
  };
  const std::vector<Case> cases{
      {"two active: the first listed",
       {{release("r1", "old"), release("r2", "active"), release("r3", "active")}},
       {{process("p", 0)}},
       "r2"},
      {"exact status only", {{release("r1", "Active"), release("r2", "active ")}}, {{process("p", 0)}}, "p"},
      {"no list: the process's release", {}, {{process("p", 0)}}, "p"},
      {"process without release", {{}}, {{process(std::nullopt, 0)}}, "--"},
      {"nothing loaded", {}, {}, "--"},
      {"empty process list", {{}}, {{}}, "--"},
  };
  for (const auto& c : cases) {
    // A new fixture for each case keeps the lists of one case out of the next.
    Overview o;
    if (c.releases) o.a.releases["web"] = *c.releases;
    if (c.processes) o.a.processes["web"] = *c.processes;
    EXPECT_EQ(service::release_text(o.a, "web"), c.want) << c.what;
    // The closing " |" makes the match cover the whole value, so a longer id starting with the
    // wanted one would fail. It works because the restarts fact follows the release.
    EXPECT_NE(o.facts().find("release: | " + c.want + " |"), std::string::npos) << c.what;
  }
}

TEST(OverviewActivity, States) {
  api::ServiceActivity rows;
  rows.activity = {1, 2, 3};
  // Five metrics are more than the card shows at this height, so the last expectation also proves
  // the cut after m1.
  for (int i = 0; i < 5; ++i) rows.top_metrics.push_back({"m" + std::to_string(i), 1, std::nullopt});
  rows.top_metrics[0].last_value = 0.5;
  api::ServiceActivity samples_only;
  samples_only.activity = {4};

  Overview o;
  const std::string caption = "samples/minute · last hour | ";
  EXPECT_EQ(o.activity(), caption + "loading…");
  // With no entry for "web", this flag decides between "loading…" and the disabled notice.
  o.a.metrics_disabled = true;
  EXPECT_EQ(o.activity(), caption + "metrics disabled on the server");
  o.a.metrics_disabled = false;
  // An entry holding nullopt reads as disabled although the flag is off again; a missing entry
  // reads as loading.
  o.a.activity["web"] = std::nullopt;
  EXPECT_EQ(o.activity(), caption + "metrics disabled on the server");
  o.a.activity["web"] = api::ServiceActivity{};
  EXPECT_EQ(o.activity(), caption + "no samples in the last hour");
  o.a.activity["web"] = samples_only;
  // Dropping three bytes removes the " | " at the end of the caption, since the chart adds no text
  // of its own.
  EXPECT_EQ(o.activity(), caption.substr(0, caption.size() - 3));  // the chart alone
  o.a.activity["web"] = rows;
  EXPECT_EQ(o.activity(), caption + "m0 | 0.5000 | m1 | --");

  const auto card = service::activity_card(o.arena, o.a, "web", 5.0f);
  // Child 0 is the caption and child 1 the chart, which takes the height passed to activity_card.
  const Node& chart = card.node().children()[1];
  const auto* canvas = chart.get_if<ui::element::CanvasData>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->static_paint);
  EXPECT_EQ(chart.height, ui::element::Size::fixed(5.0f));
}

TEST(OverviewTab, RecentLinesAndCompactLayout) {
  Overview o;
  const auto none = o.page();
  EXPECT_NE(outline(none.node()).find("recent logs | open logs → | no recent log lines"), std::string::npos);
  const Node* open = find_key(none.node(), key_id("overview-open-logs"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(click_kind<Msg::SelectServiceTab>(*open)->tab, app::ServiceTab::Logs);

  for (const int n : {3, 500}) {
    auto& lines = o.a.log_lines["web"];
    lines.clear();
    for (int i = 0; i < n; ++i) lines.push_back({"", "", "line " + std::to_string(i), ""});
    const auto tree = o.page();
    const Node* recent = find_key(tree.node(), key_id("overview-logs", "web"));
    ASSERT_NE(recent, nullptr);
    const Node& rows = *recent->get_if<ui::element::ScrollData>()->child;
    ASSERT_EQ(rows.children().size(), std::min<std::size_t>(n, 8)) << n;
    EXPECT_EQ(outline(rows.children().front()), "line " + std::to_string(n <= 8 ? 0 : n - 8));
    EXPECT_EQ(outline(rows.children().back()), "line " + std::to_string(n - 1));
    // The list is scrolled to its end, so the newest line is the one in view.
    EXPECT_EQ(recent->handlers->scroll_to, ui::element::ScrollTarget::end());
  }

  const auto compact = o.page(true);
  // 500 lines are still stored here, so the section is absent because of the layout and not for
  // lack of data.
  EXPECT_EQ(find_key(compact.node(), key_id("overview-logs", "web")), nullptr);
  EXPECT_EQ(outline(compact.node()).find("recent logs"), std::string::npos);
  const Node* scroll = find_key(compact.node(), key_id("overview", "web"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_NE(scroll->get_if<ui::element::ScrollData>(), nullptr);
  // The activity caption straight after the last fact shows that both cards sit in the same scroll
  // area.
  EXPECT_NE(outline(*scroll).find("args: | -- | samples/minute"), std::string::npos) << outline(*scroll);
}

}  // namespace

namespace {

// At 80x24 the facts keep at least 16 characters of their values, the
// activity card with two metric rows stays whole, and nothing of the page
// reaches the key-hint line: the page scrolls instead.
TEST(OverviewLayout, EightyByTwentyFourKeepsValuesAndTheHintLine) {
  orvexfe::testkit::PageScreen s(80, 24);
  auto& a = s.app();
  a.gui = false;
  a.services = {orvexfe::testkit::managed_service("web")};
  // The domain has 34 characters and the test looks for its first 16, so cutting the value is
  // allowed but not below that length.
  a.services[0].domains = {"abcdefghijklmnopqrstuvwxyz.example"};
  api::ServiceActivity activity;
  activity.activity = {1, 2, 3, 4};
  activity.top_metrics = {{"metric_one", 1, 1.0}, {"metric_two", 1, 2.0}};
  a.activity.insert_or_assign("web", std::optional(activity));
  a.page = app::page::Service{"web", app::ServiceTab::Overview};
  s.refresh();
  EXPECT_NE(s.line_with("domains:").find("abcdefghijklmnop"), std::string::npos) << s.screen();
  // A lambda, so that each use reads the screen as it is after the latest key.
  const auto hint = [&] { return s.lines()[23]; };  // the last line: in cells no padding below it
  EXPECT_EQ(hint().find(" / query"), 0u) << s.screen();
  EXPECT_EQ(hint().find("metric"), std::string::npos) << s.screen();
  // Paging further than the content needs must not push anything into the hint line or the blank
  // row above it.
  for (int i = 0; i < 3; ++i) {
    s.key(gfx::input::Key::PageDown);
    EXPECT_EQ(hint().find(" / query"), 0u) << s.screen();
    EXPECT_EQ(s.lines()[22].find_first_not_of(' '), std::string::npos) << s.screen();
  }
  EXPECT_TRUE(s.shows("metric_two")) << s.screen();
}

}  // namespace
