// The services dashboard: its empty states before and after a failed
// status, the texts of cards, table rows, activity and connectivity rows,
// the tile grid and card heights, and a card's stop button reaching the
// server through the real worker.

#include "orvexfe/pages/dashboard.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "page_screen.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace dashboard = orvexfe::pages::dashboard;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::PageScreen;
using ui::element::Size;

namespace {

api::ServiceStatus service(std::string id, bool managed, bool running) {
  api::ServiceStatus s;
  s.id = id;
  s.name = "N-" + id;
  s.managed = managed;
  s.enabled = true;
  s.running = running;
  return s;
}

// ---------------------------------------------------------------- empty states

TEST(Dashboard, NoServicesBeforeTheFirstStatus) {
  PageScreen s(100, 30);
  s.refresh();
  EXPECT_TRUE(s.shows("No services")) << s.screen();
  EXPECT_TRUE(s.shows("Waiting for /api/status — check the connection and credentials."));
  EXPECT_TRUE(s.shows("total services"));
}

TEST(Dashboard, CannotReachTheServerAfterAFailedStatus) {
  FakeOrvex server;
  server.fail([](std::size_t) { return true; });
  PageScreen s(100, 30, &server);
  s.until([](const app::App& a) { return a.connection_error.has_value(); });
  EXPECT_TRUE(s.shows("Cannot reach the server")) << s.screen();
  EXPECT_TRUE(s.shows(*s.app().connection_error));
  EXPECT_FALSE(s.shows("No services"));
}

// ---------------------------------------------------------------- cards and rows

TEST(Dashboard, CardTexts) {
  PageScreen s(100, 60);
  auto& a = s.app();
  auto stopped = service("a", true, false);
  auto ports = service("b", true, true);
  ports.configured_ports = {8080, 8081};
  ports.uptime_secs = 0;
  auto routed = service("c", false, false);
  routed.enabled = false;
  auto pending = service("d", true, true);
  auto breached = service("e", true, true);
  breached.limit_breached = true;
  a.services = {stopped, ports, routed, pending, breached};
  a.pending_actions.insert("d");
  api::ServiceResources stats;
  stats.latest_memory = 1536;
  stats.net_rx = {5, 0};
  stats.net_tx = {0};
  a.resource_stats["a"] = stats;
  a.resource_stats["b"] = std::nullopt;  // asked for, nothing known
  s.refresh();

  const std::string screen = s.screen();
  EXPECT_NE(s.line_with("no port · down").find("start"), std::string::npos) << screen;
  EXPECT_TRUE(s.shows("port 8080,8081 · up 0s"));
  EXPECT_TRUE(s.shows("routes to --"));
  EXPECT_NE(s.line_with("N-c").find("routed"), std::string::npos);
  EXPECT_TRUE(s.shows("cpu -- · mem 1.5 KB"));
  EXPECT_FALSE(s.shows("net"));
  const std::string d = s.line_with("N-d");
  EXPECT_NE(d.find("pending"), std::string::npos);
  const std::string e = s.line_with("N-e");
  EXPECT_LT(e.find("over limit"), e.rfind("running")) << e;
  // "d" is pending: its detail line carries no button; "b" and "e" can stop.
  std::size_t stops = 0;
  std::istringstream words(screen);
  for (std::string word; words >> word;) stops += word == "stop";
  EXPECT_EQ(stops, 2u) << screen;

  // A card is too narrow for the whole line with the net part: read the tree.
  stats.latest_cpu = 12.34;
  stats.net_rx = {1.0f, 1024.0f};
  stats.net_tx = {512.0f};
  a.resource_stats["a"] = stats;
  ui::FrameArena arena;
  const auto card = dashboard::service_card({a, arena, a.theme(), true}, a.services[0]);
  EXPECT_EQ(orvexfe::testkit::text_of(card.node().children()[3]), "cpu 12.3% · mem 1.5 KB · net 1.5 KB/min");
  EXPECT_EQ(card.node().children().size(), 4u);  // no CPU series, no sparkline
  EXPECT_EQ(card.node().height, Size::fixed(10.0f));
}

TEST(Dashboard, TableRowCells) {
  auto stopped = service("a", true, false);
  auto ports = service("b", true, true);
  ports.configured_ports = {8080, 8081};
  ports.pid = 42;
  ports.uptime_secs = 0;
  ports.domains = {"a.io", "b.io"};
  auto routed = service("c", false, false);
  routed.enabled = false;
  auto upstream = service("d", false, true);
  upstream.upstream_target = "http://h:1";
  using Cells = std::vector<std::string>;
  EXPECT_EQ(dashboard::service_row(stopped, false), (Cells{"N-a", "stopped", "--", "--", "--", ""}));
  EXPECT_EQ(dashboard::service_row(ports, false),
            (Cells{"N-b", "running", "42", "8080,8081", "0s", "a.io, b.io"}));
  EXPECT_EQ(dashboard::service_row(routed, false), (Cells{"N-c", "disabled", "--", "--", "--", ""}));
  EXPECT_EQ(dashboard::service_row(upstream, false), (Cells{"N-d", "routed", "--", "http://h:1", "--", ""}));
  EXPECT_EQ(dashboard::service_row(ports, true), (Cells{"N-b", "running", "0s"}));
}

TEST(Dashboard, CompactTableListsTheServices) {
  PageScreen s(59.9f, 30);
  s.app().services = {service("a", true, false), service("c", false, true)};
  s.refresh();
  EXPECT_NE(s.line_with("N-a").find("stopped"), std::string::npos) << s.screen();
  EXPECT_NE(s.line_with("N-c").find("routed"), std::string::npos);
}

// The table keeps its rows between rebuilds: every change of the list,
// even one written straight to the state, shows in the next frame.
TEST(Dashboard, CompactTableFollowsEveryChangeOfTheServices) {
  PageScreen s(59.9f, 30);
  auto& a = s.app();
  a.services = {service("a", true, false), service("c", false, true)};
  s.refresh();
  struct Case {
    const char* change;
    std::function<void(std::vector<api::ServiceStatus>&)> edit;
    std::string name, shows;
  };
  const std::vector<Case> cases{
      {"started", [](auto& l) { l[0].running = true; }, "N-a", "running"},
      {"uptime", [](auto& l) { l[0].uptime_secs = 90; }, "N-a", "1m 30s"},
      {"renamed", [](auto& l) { l[1].name = "N-z"; }, "N-z", "routed"},
      {"disabled", [](auto& l) { l[1].enabled = false; }, "N-z", "disabled"},
      {"added", [](auto& l) { l.push_back(service("b", true, false)); }, "N-b", "stopped"},
  };
  for (const Case& c : cases) {
    c.edit(a.services);
    s.refresh();
    EXPECT_NE(s.line_with(c.name).find(c.shows), std::string::npos) << c.change << "\n" << s.screen();
  }
  a.services.erase(a.services.begin());
  s.refresh();
  EXPECT_FALSE(s.shows("N-a")) << s.screen();
  EXPECT_TRUE(s.shows("N-b")) << s.screen();
}

// Uptimes sort by the time they stand for, not by their text; the
// placeholder of a service without one sorts as a text, before them.
TEST(Dashboard, CompactTableSortsUptimeByDuration) {
  PageScreen s(59.9f, 30);
  const std::pair<const char*, std::optional<std::uint64_t>> uptimes[] = {
      {"d", 93600}, {"b", 586}, {"c", 1930}, {"a", 401}, {"e", std::nullopt}};
  for (const auto& [id, secs] : uptimes) {
    s.app().services.push_back(service(id, true, true));
    s.app().services.back().uptime_secs = secs;
  }
  s.refresh();
  const auto order = [&] {
    std::string out;
    for (const auto& line : s.lines())
      if (const auto at = line.find("N-"); at != std::string::npos) out += line.substr(at + 2, 1);
    return out;
  };
  ASSERT_TRUE(s.click_word("uptime")) << s.screen();
  EXPECT_EQ(order(), "eabcd") << s.screen();  // --, 6m 41s, 9m 46s, 32m 10s, 1d 2h
  ASSERT_TRUE(s.click_word("uptime")) << s.screen();
  EXPECT_EQ(order(), "dcbae") << s.screen();
}

TEST(Dashboard, ActivityAndConnectivityRows) {
  PageScreen s(120, 45);
  auto& a = s.app();
  a.services = {service("a", true, true)};
  a.metrics_summary = std::vector<api::MetricsSummaryRow>{
      {"web", 1234, 7, 0}, {"s2", 1, 1, 0}, {"s3", 1, 1, 0}, {"s4", 1, 1, 0}, {"s5", 1, 1, 0}};
  a.connectivity = {{std::nullopt, "dns", 99.5, 0, true}, {12.34, "api", 100, 2, false}};
  s.refresh();
  EXPECT_NE(s.line_with("web").find("1.2k samples · 7 metrics"), std::string::npos) << s.screen();
  EXPECT_TRUE(s.shows("s4"));
  EXPECT_FALSE(s.shows("s5"));  // four summary rows at most
  EXPECT_TRUE(s.shows("-- · 99.50% · 0 outages"));
  EXPECT_TRUE(s.shows("12.3 ms · 100.00% · 2 outages"));
  EXPECT_NE(s.line_with("dns").find("up"), std::string::npos);
  EXPECT_NE(s.line_with("api").find("down"), std::string::npos);

  a.metrics_disabled = true;
  s.refresh();
  EXPECT_FALSE(s.shows("metrics · last hour"));
  EXPECT_TRUE(s.shows("dns"));
}

// The panel's contents for each combination of summary and samples.
TEST(Dashboard, ActivityPanelParts) {
  app::App a(std::nullopt);
  const auto panel_children = [&](float height) -> int {
    ui::FrameArena arena;
    const auto page = dashboard::view(arena, a, 100, height, false);
    for (const auto& child : page.node().children()) {
      if (child.height == Size::fixed(7.0f)) return static_cast<int>(child.children()[1].children().size());
    }
    return -1;  // no panel
  };
  EXPECT_EQ(panel_children(50), -1);
  a.activity_series = {1, 2, 3};
  EXPECT_EQ(panel_children(50), 1);
  EXPECT_EQ(panel_children(39.9f), -1);
  a.metrics_summary.emplace();
  EXPECT_EQ(panel_children(50), 2);
  a.activity_series.clear();
  EXPECT_EQ(panel_children(50), 1);
}

// ---------------------------------------------------------------- grids

TEST(Dashboard, TileRows) {
  PageScreen s(39.9f, 30);
  s.refresh();
  EXPECT_EQ(s.line_with("total services").find("running"), std::string::npos) << s.screen();
  s.resize(40, 30);
  s.refresh();
  EXPECT_NE(s.line_with("total services").find("running"), std::string::npos) << s.screen();
  EXPECT_EQ(s.line_with("total services").find("stopped"), std::string::npos);
  EXPECT_EQ(dashboard::slots_per_row(std::numeric_limits<float>::quiet_NaN(), 20), 1u);
  EXPECT_EQ(dashboard::slots_per_row(-3, 20), 1u);
  EXPECT_EQ(dashboard::slots_per_row(100, 20), 5u);
  EXPECT_EQ(dashboard::slots_per_row(std::numeric_limits<float>::infinity(), 20), dashboard::kMaxSlots);
}

TEST(Dashboard, CardGridRowsAndHeights) {
  app::App a(std::nullopt);
  for (const char* id : {"a", "b", "c", "d", "e"}) a.services.push_back(service(id, true, true));
  const auto grid_rows = [&] {
    ui::FrameArena arena;
    auto page = dashboard::view(arena, a, 60, 40, false);
    const auto* scroll = page.node().children()[1].get_if<ui::element::ScrollData>();
    std::vector<std::pair<std::size_t, Size>> rows;  // cells per row, height of the first card
    if (scroll == nullptr) return rows;
    for (const auto& row : scroll->child->children())
      rows.emplace_back(row.children().size(), row.children()[0].height);
    return rows;
  };
  auto rows = grid_rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].first, 2u);  // one card and one empty slot
  EXPECT_EQ(rows[0].second, Size::fixed(6.0f));
  api::ServiceResources busy;
  busy.cpu = {1.0f};
  a.resource_stats["e"] = busy;
  rows = grid_rows();
  EXPECT_EQ(rows[0].second, Size::fixed(10.0f));
  EXPECT_EQ(rows[2].second, Size::fixed(10.0f));
}

TEST(Dashboard, CardRowWindow) {
  using ui::element::ScrollInfo;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const auto report = [](float offset, float viewport) {
    return std::optional<ScrollInfo>(ScrollInfo{{0, offset}, {90, 468}, {90, viewport}});
  };
  struct Case {
    std::optional<ScrollInfo> scroll;
    float height;  // of the page, read only without a report
    std::size_t rows;
    dashboard::RowWindow want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 30, 67, {0, 5}},    // before a report: the page height from the top
      {std::nullopt, nan, 67, {0, 0}},   // no height, no rows
      {std::nullopt, 30, 2, {0, 2}},     // fewer rows than fit
      {report(0, 20), 99, 67, {0, 3}},   // the report's viewport, not the page height
      {report(14, 20), 30, 67, {2, 5}},  // on a row's top edge
      {report(13.5f, 20), 30, 67, {1, 5}},   {report(-4, 20), 30, 67, {0, 3}},     // pulled beyond the top
      {report(nan, 20), 30, 67, {0, 3}},     {report(448, 20), 30, 67, {64, 67}},  // at the end
      {report(470, 20), 30, 67, {67, 67}},                                         // beyond the end
      {report(1e30f, 20), 30, 67, {67, 67}}, {report(7, inf), 30, 67, {1, 67}},
      {report(7, nan), 30, 67, {1, 1}},      {report(0, 20), 30, 0, {0, 0}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(dashboard::card_rows(c.scroll, c.rows, 7.0f, c.height), c.want) << "case " << i;
  }
}

// Scrolling a grid of 200 cards, three a row, with the wheel: at every
// position each row whose title line lies inside the viewport shows its
// three services in order on the line its place in the whole grid gives, and
// no other line shows a card; the content keeps the whole grid's height.
// Shrinking the list while scrolled to its end shows the short list where
// the runtime puts the offset back into its range.
TEST(Dashboard, ScrollingThroughTheCardGrid) {
  for (const bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "tall cards" : "short cards");
    PageScreen s(100, 30);
    auto& a = s.app();
    for (int i = 0; i < 200; ++i) a.services.push_back(service(fmt::format("c{:03}", i), true, i % 2 == 0));
    if (tall) {
      api::ServiceResources busy;
      busy.cpu = {1.0f, 2.0f};
      a.resource_stats["c005"] = busy;
    }
    s.refresh();
    const int pitch = tall ? 11 : 7;
    const auto title_lines = [&] {
      std::map<int, std::vector<int>> out;  // screen line -> service numbers, left to right
      const auto lines = s.lines();
      for (std::size_t y = 0; y < lines.size(); ++y) {
        for (std::size_t at = lines[y].find("N-c"); at != std::string::npos;
             at = lines[y].find("N-c", at + 1))
          out[static_cast<int>(y)].push_back(std::stoi(lines[y].substr(at + 3, 3)));
      }
      return out;
    };
    ASSERT_FALSE(title_lines().empty()) << s.screen();
    // The grid's first line on the screen: in cells a card's title stands on
    // its first line.
    const int top = title_lines().begin()->first;
    ASSERT_EQ(title_lines().begin()->second, (std::vector<int>{0, 1, 2})) << s.screen();

    const auto check = [&](std::size_t count) {
      ASSERT_TRUE(a.cards_scroll.has_value());
      const auto r = *a.cards_scroll;
      const int rows = static_cast<int>((count + 2) / 3);
      EXPECT_EQ(r.content.y, static_cast<float>(rows * pitch - 1));
      const float offset = r.offset.y;
      ASSERT_EQ(offset, std::floor(offset)) << "settled on a whole line";
      std::map<int, std::vector<int>> want;
      for (int row = 0; row < rows; ++row) {
        const int line = top + row * pitch - static_cast<int>(offset);
        if (line < top || static_cast<float>(line - top) >= r.viewport.y) continue;
        for (int i = row * 3; i < std::min(row * 3 + 3, static_cast<int>(count)); ++i)
          want[line].push_back(i);
      }
      EXPECT_FALSE(want.empty());
      EXPECT_EQ(title_lines(), want) << "offset " << offset << "\n" << s.screen();
    };
    // Wheel steps until the reported offset stops moving.
    const auto wheel = [&](float dy) {
      s.frame({gfx::input::InputEvent::Wheel{false, {50.0f, static_cast<float>(top + 2)}, {0.0f, dy}}});
      for (int i = 0; i < 40; ++i) {
        const float before = a.cards_scroll ? a.cards_scroll->offset.y : -1.0f;
        s.frame();
        if (a.cards_scroll && a.cards_scroll->offset.y == before) break;
      }
    };
    check(200);
    for (const float dy : {5.0f, 7.0f, 30.0f, 100.0f, 1000.0f, -13.0f, -250.0f, 3.0f}) {
      SCOPED_TRACE(dy);
      wheel(dy);
      check(200);
    }
    wheel(1000.0f);
    EXPECT_TRUE(s.shows("N-c199")) << s.screen();
    a.services.resize(10);
    s.refresh();
    check(10);
  }
}

// ---------------------------------------------------------------- actions

TEST(Dashboard, StopClickReachesTheServer) {
  FakeOrvex server;
  PageScreen s(100, 30, &server);
  s.until([](const app::App& a) { return !a.services.empty(); });
  ASSERT_NE(s.line_with("stop").size(), 0u) << s.screen();
  server.set("GET /api/status",
             R"({"services":[{"id":"web","name":"Web","managed":true,"enabled":true,"running":false},)"
             R"({"id":"db","name":"DB","enabled":true,"running":false}],"total":2,"running":0})");
  s.click_word("stop");
  s.until([](const app::App& a) { return !a.services[0].running && a.pending_actions.empty(); });
  bool posted = false;
  for (const auto& r : server.server.requests())
    posted |= r.method == "POST" && r.path == "/api/services/stop" && r.body == R"({"service_id":"web"})";
  EXPECT_TRUE(posted);
  EXPECT_NE(s.line_with("Web").find("stopped"), std::string::npos) << s.screen();
  EXPECT_TRUE(s.shows("start"));
}

}  // namespace
