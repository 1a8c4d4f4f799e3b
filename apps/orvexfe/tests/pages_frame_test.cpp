// The page frame and router, run by the real runtime and read from the
// terminal's cell grid: the layouts at the width and height boundaries,
// the header of each page, the hint line, the global keys, and the tree's
// font and timing.

#include "orvexfe/pages/root.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "orvexfe/pages/lists.hpp"
#include "page_screen.hpp"
#include "ui/element/id.hpp"
#include "ui/layout/layout.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace pages = orvexfe::pages;
using app::Msg;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::PageScreen;
using ui::element::ElementKind;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;

namespace {

// Checks the page frame in two ways: PageScreen runs the app and gives back terminal cells, key
// results and click regions, while Built makes the element tree alone, for fractional sizes and
// keys that cells cannot show. Tests change the App's state directly, then refresh before reading
// the screen, since the state alone does not redraw it. The helpers make services with predictable
// ids and names, which later tests search for and count. The last test replays a chain of state
// changes and compares a long-lived runtime with a new one after each.
api::ServiceStatus managed(std::string id, std::string name, bool running = true) {
  api::ServiceStatus s;
  s.id = std::move(id);
  s.name = std::move(name);
  s.managed = true;
  s.enabled = true;
  s.running = running;
  return s;
}

// Ids run s0, s1 and names Svc0, Svc1. The shared prefix lets a test count the cards on one screen
// line by counting "Svc", and the last test looks up releases under s0.
std::vector<api::ServiceStatus> numbered(std::size_t n) {
  std::vector<api::ServiceStatus> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(managed("s" + std::to_string(i), "Svc" + std::to_string(i)));
  return out;
}

std::size_t count(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  // The search resumes one byte after the last match's start, so overlapping matches count too:
  // "aa" is found twice in "aaa".
  for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The column is zero-based. A blank line gives its own length, past any column that holds text.
std::size_t first_column(std::string_view line) {
  const std::size_t at = line.find_first_not_of(' ');
  return at == std::string_view::npos ? line.size() : at;
}

// The frame built directly, for the sizes the cells cannot show.
struct Built {
  // Must stay declared before root: members are initialised in declaration order and root is built
  // in this arena, and the reverse order of destruction keeps the arena alive until root is gone.
  ui::FrameArena arena;
  pages::El root;
  Built(const app::App& a, float width, float height)
      : root(pages::root_view_untimed({arena, a, width, height, a.theme()})) {}
  // The framed page, under the overlays.
  const Node& frame() const { return root.node().children()[0]; }
  // The first child of the frame is the header and the second the body; the tests index both by
  // position, so a new child in front of either shifts them.
  const Node& header() const { return frame().children()[0]; }
  const Node& items() const { return header().children()[0]; }
  const Node* find(std::uint64_t key) const { return find_key(root.node(), key); }
};

// ---------------------------------------------------------------- widths

struct WidthCase {
  float width;
  bool table;
  std::size_t cards_per_row;  // 0 for the table
  bool search_hint;
  bool centred;
  bool full_header;  // the tabs, the controls and the window buttons fit (100.1 cells)
};

TEST(Frame, WidthBoundaries) {
  const WidthCase cases[] = {
      {59.9f, true, 0, false, false, false},   {60.0f, false, 2, false, false, false},
      {79.9f, false, 2, false, false, false},  {80.0f, false, 3, false, false, false},
      {100.0f, false, 3, false, false, false}, {100.2f, false, 3, false, false, true},
      {124.9f, false, 4, false, false, true},  {125.0f, false, 4, true, false, true},
      {160.0f, false, 6, true, false, true},   {160.1f, false, 6, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    PageScreen s(c.width, 40);
    // Seven services are more than the widest row of six cards, so the first row is full at every
    // width and its count is the column count.
    s.app().services = numbered(7);
    s.refresh();
    // The whole screen line that holds the first card, so the cards beside it are on it too.
    const std::string cards = s.line_with("Svc0");
    EXPECT_EQ(s.shows("uptime"), c.table) << s.screen();
    if (c.table) {
      EXPECT_EQ(count(s.screen(), "no port"), 0u);
    } else {
      EXPECT_EQ(count(cards, "Svc"), c.cards_per_row) << s.screen();
    }
    EXPECT_EQ(s.shows("Ctrl+K search"), c.search_hint);

    const bool compact = c.width < 60.0f;
    // The same state is built a second time as a tree, because heights such as 1.5 cells cannot be
    // read from whole terminal rows.
    Built b(s.app(), c.width, 40);
    EXPECT_EQ(b.header().height, Size::fixed(c.full_header ? 2.0f : 3.0f));
    EXPECT_EQ(b.items().height, Size::fixed(c.full_header ? 1.5f : 2.0f));
    const Node* tabs = b.find(key_id("top-tabs", "scroll"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->width, Size::fixed(c.full_header ? 82.6f : 28.0f));
    // A centred body is wrapped in a Row; otherwise the body is the Column itself.
    EXPECT_EQ(b.frame().children()[1].kind, c.centred ? ElementKind::Row : ElementKind::Column);
    EXPECT_EQ(s.shows("/ filter · ctrl+k search · esc back"), compact);
  }
}

// The rectangle layout gives the element keyed `key`, if any.
std::optional<gfx::Rect> laid_out(const Node& n, const ui::layout::LayoutNode& l, std::uint64_t key) {
  if (n.key && *n.key == key) return l.rect;
  // A scroll node keeps its child in its own data and not among children(), so it is followed
  // separately; its layout node holds that child as children[0].
  if (const auto* scroll = n.get_if<ui::element::ScrollData>()) {
    if (!scroll->child || l.children.empty()) return std::nullopt;
    return laid_out(*scroll->child, l.children[0], key);
  }
  const auto children = n.children();
  // The element tree and the layout tree are walked in step by index. The shorter list sets the
  // bound, so an element without a layout node is passed over. The first match in depth-first
  // order wins.
  for (std::size_t i = 0; i < std::min(children.size(), l.children.size()); ++i)
    if (auto r = laid_out(children[i], l.children[i], key)) return r;
  return std::nullopt;
}

// Every control of the header lies inside the width: in the terminal and
// in the window with its own title bar (96 cells is 960 px at 10 px a cell),
// on a tab page and a service page, with and without the offline text.
TEST(Frame, HeaderControlsStayOnScreen) {
  // The loops cover 2 * 2 * 2 * 9 = 72 combinations, and the trace names the one that failed.
  for (const bool gui : {false, true}) {
    for (const bool offline : {false, true}) {
      for (const bool service_page : {false, true}) {
        for (const float width : {40.0f, 60.0f, 80.0f, 85.0f, 96.0f, 100.0f, 120.0f, 130.0f, 200.0f}) {
          SCOPED_TRACE(
              fmt::format("gui {} offline {} service {} width {}", gui, offline, service_page, width));
          app::App a(std::nullopt);
          a.gui = gui;
          a.services = {managed("web", "Web Site")};
          // 19 characters of prefix and 80 of filler make 99, longer than the narrower widths as a
          // whole, so an uncut text would push the controls out.
          if (offline) a.connection_error = "connection failed: " + std::string(80, 'x');
          if (service_page) a.page = app::page::Service{"web", {}};
          Built b(a, width, 30);
          const auto layout =
              ui::layout::layout(b.root.node(), {0, 0, width, 30}, ui::layout::no_scroll(), true);
          std::vector<std::string> controls{"reload-config", "theme-toggle"};
          // The window buttons are looked for only when the app draws its own title bar.
          if (gui) controls.insert(controls.end(), {"win-min", "win-max", "win-close"});
          for (const auto& id : controls) {
            const auto r = laid_out(b.root.node(), layout, key_id(id));
            ASSERT_TRUE(r.has_value()) << id;
            // The small tolerance absorbs float error from adding up widths.
            EXPECT_LE(r->x + r->w, width + 1e-3f) << id;
            EXPECT_GE(r->x, 0.0f) << id;
          }
        }
      }
    }
  }
}

// The full header shows at least 40 characters of the offline text; where
// that and its controls do not fit it takes its compact form.
TEST(Frame, OfflineTextKeepsFortyCharacters) {
  // 140 - 92.6 leaves 47.4 cells, enough for 40 characters. At 120 only 27.4 are left, so the
  // header turns compact and shows the word "offline" instead of the message.
  PageScreen s(140, 20);  // the tabs and the controls take 92.6 cells
  s.app().gui = false;
  s.app().connection_error = "connection failed: " + std::string(60, 'x') + "END";
  s.refresh();
  const std::string head = s.lines()[0] + s.lines()[1];
  // The 19 characters of "connection failed: " and 21 of the filler make the promised 40. The END
  // mark closes the 82-character message, so its absence shows that the text was cut.
  EXPECT_NE(head.find("connection failed: " + std::string(21, 'x')), std::string::npos) << s.screen();
  EXPECT_EQ(head.find("END"), std::string::npos);
  EXPECT_EQ(head.find("Ctrl+K search"), std::string::npos);  // no room left for the hint
  s.resize(120, 20);
  s.refresh();
  const std::string compact = s.lines()[0] + s.lines()[1] + s.lines()[2];
  EXPECT_NE(compact.find("offline"), std::string::npos) << s.screen();
  EXPECT_EQ(compact.find("connection failed"), std::string::npos);
}

TEST(Frame, WideBodyIsCentred) {
  PageScreen s(200, 30);
  s.refresh();
  const std::string hint = s.line_with("esc quit");
  // The body stops growing at 160 cells, so 200 leaves (200 - 160) / 2 = 20 on each side; one
  // column of padding makes the first text column 21.
  EXPECT_EQ(first_column(hint), 21u) << s.screen();  // 20 columns of margin, then the padding
}

TEST(Frame, OddViewportsBuild) {
  // NaN compares false with everything, so each size limit must still pick a usable layout for it.
  // An empty name and one of 100000 characters go through the same builds.
  for (const float w : {std::numeric_limits<float>::quiet_NaN(), 0.0f, -5.0f, 1e30f,
                        std::numeric_limits<float>::infinity()}) {
    app::App a(std::nullopt);
    a.services = numbered(3);
    a.services[0].name.clear();
    a.services[1].name.assign(100000, 'x');
    Built b(a, w, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(b.frame().kind, ElementKind::Column);
  }
}

// ---------------------------------------------------------------- heights

TEST(Frame, PanelsNeedTheirHeights) {
  FakeOrvex server;
  PageScreen s(100, 40, &server);
  // Waits until all the panels' data has arrived; otherwise a panel could be absent for lack of
  // data and the height checks below would prove nothing.
  s.until(
      [](const app::App& a) { return a.metrics_summary && !a.connectivity.empty() && !a.services.empty(); });
  EXPECT_TRUE(s.shows("metrics · last hour")) << s.screen();
  EXPECT_TRUE(s.shows("dns"));
  // A tenth of a cell under 40 drops the metrics panel while the dns panel stays. The data is
  // still loaded, so only the height can account for the change.
  s.resize(100, 39.9f);
  s.refresh();
  EXPECT_FALSE(s.shows("metrics · last hour")) << s.screen();
  EXPECT_TRUE(s.shows("dns"));
  s.resize(100, 29.9f);
  s.refresh();
  EXPECT_FALSE(s.shows("metrics · last hour"));
  EXPECT_FALSE(s.shows("dns")) << s.screen();
}

// ---------------------------------------------------------------- pages

TEST(Frame, HintLinePerPage) {
  const std::pair<app::Page, std::string_view> cases[] = {
      {app::page::Services{},
       "click a service to open · ctrl+k search · ctrl+r refresh · ctrl+t theme · esc quit"},
      {app::page::Upstreams{}, "ctrl+k search · ctrl+r refresh · esc back"},
      {app::page::Packages{}, "click open · ctrl+r refresh · esc back"},
      {app::page::Apps{}, "click open · tap install on android · ctrl+r refresh · esc back"},
      {app::page::Secrets{}, "click a secret to view its value and attachments · click attach · esc back"},
      {app::page::Alerts{}, "click a topic to filter · ack acknowledges · ctrl+r refresh · esc back"},
      {app::page::Package{"p"}, "ctrl+r refresh · esc back"},
      {app::page::Metrics{}, "enter run query · save keeps it for later · ctrl+r refresh · esc back"},
      {app::page::Service{"web", app::ServiceTab::Logs},
       "/ query · ctrl+k search · ctrl+r refresh · ctrl+t theme · esc back"},
  };
  PageScreen s(120, 30);
  for (const auto& [page, hint] : cases) {
    s.app().page = page;
    s.refresh();
    EXPECT_TRUE(s.shows(hint)) << s.screen();
    // The compact hint is the same on every page, unlike the full one.
    EXPECT_EQ(pages::hint_text(page, true), "/ filter · ctrl+k search · esc back");
  }
  // Package and service keys carry the id, so two services have different body keys; the dashboard
  // has one fixed key.
  EXPECT_EQ(pages::page_body_key(app::page::Package{"p"}), "package:p");
  EXPECT_EQ(pages::page_body_key(app::page::Service{"web", {}}), "service:web");
  EXPECT_EQ(pages::page_body_key(app::page::Services{}), "overview");
}

TEST(Frame, ServiceHeader) {
  PageScreen s(100, 20);
  s.app().services = {managed("web", "Web Site", false)};
  s.app().connection_error = "connection failed: refused";

  // Reads the screen anew at each call, so it has to be called after the refresh that follows a
  // state change.
  const auto head = [&] { return s.lines()[0] + s.lines()[1] + s.lines()[2]; };
  s.app().page = app::page::Service{"web", {}};
  s.refresh();
  std::string top = head();
  EXPECT_NE(top.find("Web Site"), std::string::npos) << s.screen();
  EXPECT_NE(top.find("stopped"), std::string::npos);
  EXPECT_NE(top.find("connection failed: refused"), std::string::npos);
  EXPECT_EQ(top.find("services"), std::string::npos);  // no tabs

  s.app().pending_actions.insert("web");
  s.refresh();
  EXPECT_NE(head().find("pending"), std::string::npos);

  // No service has this id, so the title falls back to the id itself and no state chip is drawn.
  s.app().page = app::page::Service{"ghost-id", {}};
  s.refresh();
  top = head();
  EXPECT_NE(top.find("ghost-id"), std::string::npos);
  for (const char* chip : {"running", "stopped", "pending", "routed"})
    EXPECT_EQ(top.find(chip), std::string::npos);

  // Compact: back, title and controls only.
  s.resize(50, 20);
  // The connection error and the pending action are still set, so their absence from the top row
  // comes from the compact form and not from the state.
  s.app().page = app::page::Service{"web", {}};
  s.refresh();
  top = s.lines()[0];  // in cells the compact header takes one row; the page starts below it
  EXPECT_NE(top.find("Web Site"), std::string::npos) << s.screen();
  for (const char* absent : {"offline", "pending", "services"})
    EXPECT_EQ(top.find(absent), std::string::npos) << absent << "\n" << s.screen();
  Built b(s.app(), 50, 20);
  EXPECT_EQ(b.header().height, Size::automatic());
  EXPECT_NE(b.find(key_id("nav-back")), nullptr);
}

TEST(Frame, OfflineBadge) {
  PageScreen s(180, 20);
  s.app().connection_error = "connection failed: refused";
  s.refresh();
  EXPECT_NE((s.lines()[0] + s.lines()[1]).find("connection failed: refused"), std::string::npos)
      << s.screen();
  // One cell under the 60 limit the full message gives way to the single word.
  s.resize(59, 20);
  s.refresh();
  const std::string head = s.lines()[0] + s.lines()[1] + s.lines()[2];
  EXPECT_NE(head.find("offline"), std::string::npos) << s.screen();
  EXPECT_EQ(head.find("connection failed"), std::string::npos);
}

TEST(Frame, ReloadButtonWhileReloading) {
  app::App a(std::nullopt);
  a.gui = true;
  {
    // Each tree reflects the state at the moment it was built, so the reloading state below needs
    // a second Built.
    Built b(a, 100, 20);
    const Node* reload = b.find(key_id("reload-config"));
    ASSERT_NE(reload, nullptr);
    EXPECT_NE(orvexfe::testkit::click_kind<Msg::ReloadConfig>(*reload), nullptr);
    EXPECT_NE(b.find(key_id("win-close")), nullptr);
  }
  a.config_reloading = true;
  a.gui = false;
  Built b(a, 100, 20);
  EXPECT_EQ(b.find(key_id("reload-config")), nullptr);  // drawn without key or message
  EXPECT_EQ(b.find(key_id("win-close")), nullptr);
}

// ---------------------------------------------------------------- keys

TEST(Frame, CtrlDigitsSwitchTabsFromEveryPage) {
  PageScreen s(100, 20);
  s.app().page = app::page::Service{"web", {}};
  s.refresh();
  // ctrl+7 leads to variant 7, not 6: variant 6 is a page that no tab opens.
  const std::size_t expected[] = {0, 1, 2, 3, 4, 5, 7};  // the Page variants of the seven tabs
  // Counting down ends on ctrl+1, so the dashboard is the page left for the hint check after the
  // loop. Every press also starts from a different page than it leads to.
  for (int i = 6; i >= 0; --i) {
    ASSERT_TRUE(s.ctrl(static_cast<char32_t>(U'1' + i)));
    EXPECT_EQ(s.app().page.index(), expected[i]) << "ctrl+" << i + 1;
  }
  EXPECT_TRUE(s.shows("click a service to open"));
}

TEST(Frame, EscapeGoesBackThenQuits) {
  // Escape and alt+left both go one level up: from a package to the list of packages, then to the
  // dashboard. There a further Escape makes the key call return false, which is how the end of the
  // run shows.
  PageScreen s(100, 20);
  s.app().page = app::page::Package{"p"};
  s.refresh();
  ASSERT_TRUE(s.key(gfx::input::Key::Escape));
  EXPECT_TRUE(std::holds_alternative<app::page::Packages>(s.app().page));
  ASSERT_TRUE(s.key(gfx::input::Key::Left, {.alt = true}));
  EXPECT_TRUE(std::holds_alternative<app::page::Services>(s.app().page));
  EXPECT_FALSE(s.key(gfx::input::Key::Escape));  // the dashboard quits
}

TEST(Frame, KeysReachTheState) {
  PageScreen s(100, 20);
  s.refresh();
  // The order matters: the theme key is tried while the palette is open and must do nothing, then
  // again after Escape closes it, when it must work.
  s.ctrl(U'k');
  EXPECT_TRUE(s.app().palette.open);
  s.ctrl(U't');
  EXPECT_FALSE(s.app().light);  // the open palette holds the keys
  s.key(gfx::input::Key::Escape);
  EXPECT_FALSE(s.app().palette.open);
  s.ctrl(U't');
  EXPECT_TRUE(s.app().light);
  // F10 opens the statistics modal and closes it again; so does Escape.
  const gfx::input::InputEvent f10 = gfx::input::InputEvent::Key{gfx::input::Key::F, 10, {}};
  s.frame({f10});
  EXPECT_TRUE(s.app().stats_open);
  s.frame({f10});
  EXPECT_FALSE(s.app().stats_open);
  s.frame({f10});
  EXPECT_TRUE(s.app().stats_open);
  s.key(gfx::input::Key::Escape);
  EXPECT_FALSE(s.app().stats_open);
  // The focus field is a counter that goes up by one per request, so the check compares it with
  // its earlier value and not with a fixed number.
  const auto focus = s.app().services_table.focus;
  s.frame({gfx::input::InputEvent::Char{{}, U'/'}});
  EXPECT_EQ(s.app().services_table.focus, focus + 1);
  s.app().page = app::page::Service{"web", app::ServiceTab::Logs};
  s.refresh();
  s.ctrl(U'f');
  EXPECT_EQ(s.app().log_query_focus, 1u);
}

// ---------------------------------------------------------------- tree

TEST(Frame, FontAndTiming) {
  app::App a(std::nullopt);
  a.font = 3;
  ui::FrameArena arena;
  a.stats.view_ms = 0;
  const auto root = pages::root_view(a.stats, {arena, a, 100, 30, a.theme()});
  EXPECT_EQ(root.node().font, std::optional<std::uint16_t>(3));
  // The font is set on the page body as well as on the root, so both are checked.
  EXPECT_EQ(root.node().children()[0].children()[1].font, std::optional<std::uint16_t>(3));
  const float first = a.stats.view_ms;
  EXPECT_GT(first, 0.0f);
  // 0.9 of the old value, plus a tenth of the new: an old value far above
  // any build's time shows the mix whatever the machine's load.
  a.stats.view_ms = 100000.0f;
  (void)pages::root_view(a.stats, {arena, a, 100, 30, a.theme()});
  EXPECT_GE(a.stats.view_ms, 90000.0f);
  EXPECT_LT(a.stats.view_ms, 100000.0f);

  a.login_form.emplace();
  // A second arena, since the first still holds the tree that root refers to.
  ui::FrameArena arena2;
  // The login card alone, without the frame.
  EXPECT_EQ(pages::router({arena2, a, 100, 30, a.theme()}).node().children().size(), 1u);
}

TEST(Frame, PaletteItemsFollowTheServices) {
  app::App a(std::nullopt);
  EXPECT_TRUE(pages::service_palette_items(a.services).empty());
  a.services = {managed("web", "Web"), managed("db", "DB", false)};
  // An unmanaged service stays in the palette: the list is not filtered.
  a.services[1].managed = false;
  const auto items = pages::service_palette_items(a.services);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].title, "DB");
  EXPECT_EQ(items[1].subtitle, "db  ·  stopped");
}

}  // namespace

// The rows the views key for the layout memo and the subtree cache (the
// services table, secrets, releases), drawn by a runtime that kept its
// cache through every change: the cells (colours included) and the click
// targets are those of a new runtime given the same state.
TEST(Frame, KeyedRowsDrawEveryChangeAsWithoutTheCache) {
  struct Case {
    const char* what;
    void (*change)(app::App&);
  };
  // The changes pile up in this order, and later ones need the page an earlier one opened: the
  // secret cases follow the switch to the secrets page, and the release cases the switch to the
  // releases tab. Moving a case can leave its change off the screen, where it tests nothing.
  const Case cases[] = {
      {"table: a row selected", [](app::App& a) { a.services_table.selected = 2; }},
      {"table: a service stopped", [](app::App& a) { a.services[1].running = false; }},
      {"table: renamed", [](app::App& a) { a.services[0].name = "Renamed"; }},
      {"table: filtered", [](app::App& a) { a.services_table.query = "Svc1"; }},
      {"secrets: the page", [](app::App& a) { a.page = app::page::Secrets{}; }},
      {"secrets: auto-inject off", [](app::App& a) { a.secrets[0].auto_inject = false; }},
      {"secrets: bound",
       [](app::App& a) {
         a.bindings.push_back({"s1", "key-1", "KEY"});
       }},
      {"secrets: new version", [](app::App& a) { a.secrets[2].latest_version = 9; }},
      {"releases: the tab",
       [](app::App& a) {
         a.page = app::page::Service{"s0", app::ServiceTab::Releases};
       }},
      {"releases: another active",
       [](app::App& a) {
         for (auto& r : a.releases["s0"]) r.status = r.id == "r1" ? "active" : "inactive";
       }},
      {"releases: an action in flight", [](app::App& a) { a.pending_actions.insert("s0"); }},
  };
  // The state after the first `n` changes.
  const auto state = [&](std::size_t n) {
    app::App a(std::nullopt);
    // Of twelve services, Svc1, Svc10 and Svc11 contain the text the filter case types, so the
    // filtered table keeps several rows and moves some of them up.
    a.services = numbered(12);
    for (int i = 0; i < 4; ++i) a.secrets.push_back({"key-" + std::to_string(i), "", true, {"prod"}, 1});
    for (int i = 0; i < 4; ++i)
      a.releases["s0"].push_back({"r" + std::to_string(i), "1." + std::to_string(i), "2026-01-01T00:00:00Z",
                                  "admin", i == 0 ? "active" : "inactive"});
    // Replays the changes from the start, so state(3) has been stopped, renamed and had its row
    // selected, just as the kept screen has after three rounds.
    for (std::size_t i = 0; i < n; ++i) cases[i].change(a);
    return a;
  };
  // The screen and every click target with what its message carries.
  const auto seen = [](const PageScreen& s) {
    std::string text = s.screen();
    for (const auto& region : s.regions()) {
      // Regions whose click is not an app message are left out, since there is no Msg to read from
      // them.
      if (!region.on_click.holds<Msg>()) continue;
      const Msg& m = region.on_click.get<Msg>();
      text += fmt::format("\n{} {}", region.id, m.kind.index());
      if (const auto* toggle = std::get_if<Msg::SetAutoInject>(&m.kind))
        text += fmt::format(" {}", toggle->on);
      // Position and row are written out because a reused row can look right and still carry the
      // target it had before the table was filtered.
      if (const auto* table = std::get_if<Msg::ServicesTable>(&m.kind)) {
        if (const auto* select = std::get_if<ui_components::table::TableMsg::Select>(&table->msg.kind))
          text += fmt::format(" select {}", select->position);
        if (const auto* open = std::get_if<ui_components::table::TableMsg::Activate>(&table->msg.kind))
          text += fmt::format(" open {}", open->row);
      }
    }
    return text;
  };
  // 58 cells show the dashboard's services as the table.
  PageScreen kept(58, 30, state(0));
  // Drawn once before any change, so the first change already meets a filled cache.
  ASSERT_TRUE(kept.frame());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    cases[i].change(kept.app());
    ASSERT_TRUE(kept.refresh());
    // A further frame with no change in between, so that what is compared has also been through a
    // redraw of unchanged state.
    ASSERT_TRUE(kept.frame());
    // i + 1, because change i has just been applied to the kept screen.
    PageScreen fresh(58, 30, state(i + 1));
    ASSERT_TRUE(fresh.frame());
    EXPECT_EQ(seen(kept), seen(fresh)) << cases[i].what;
    // The text above gives a readable difference on failure but holds no colours; the cells do.
    EXPECT_TRUE(kept.cells() == fresh.cells()) << cases[i].what;
  }
}
