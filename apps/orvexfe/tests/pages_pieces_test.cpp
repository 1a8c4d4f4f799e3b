// The shared page pieces as element trees: the pill strip (selection,
// keys, clicks, touch density in a process of its own), the dot label, the
// service action buttons and the upstream-or-args fact.

#include "orvexfe/pages/pieces.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "default_theme.hpp"
#include "element_support.hpp"
#include "ui/element/id.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace pages = orvexfe::pages;
using orvexfe::testkit::cells_text;
using orvexfe::testkit::click_kind;
using orvexfe::testkit::FrameBuilder;
using orvexfe::testkit::text_of;
using ui::element::ElementKind;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;

namespace {

// Builds the shared page pieces with the default theme and reads the resulting nodes directly:
// kinds, keys, sizes, colours and the messages they carry. A tab strip is two rows laid over each
// other: the lower one holds invisible copies of the items and the pill, the upper one the visible
// labels that take the clicks. The strip tests get at both through parts(). One test also builds a
// frame to check drawn text and click regions, and the touch case reports from a child process
// through its exit code.
std::vector<pages::TabItem> seven_tabs() {
  static const char* const names[] = {"services", "upstreams", "packages", "apps",
                                      "secrets",  "alerts",    "metrics"};
  std::vector<pages::TabItem> items;
  for (std::uint8_t i = 0; i < 7; ++i) {
    items.push_back(
        {app::Msg{app::Msg::SelectTopTab{static_cast<app::TopTab>(i)}}, names[i], std::nullopt, false});
  }
  return items;
}

// Holds references into a built tree, so the strip element must be kept in a variable for as long
// as these are used.
struct Strip {
  const Node& layers;
  const Node& pills;
  const Node& labels;
};

// Uses EXPECT and not ASSERT, since ASSERT's plain return doesn't compile in a function that
// returns a value. Child 0 of the layers is the pill row and child 1 the label row.
Strip parts(const Node& strip) {
  EXPECT_EQ(strip.kind, ElementKind::Row);
  const Node& layers = strip.children()[0];
  EXPECT_EQ(layers.kind, ElementKind::Layers);
  return {layers, layers.children()[0], layers.children()[1]};
}

TEST(TabStrip, PillUnderTheSelectedItemOnly) {
  ui::FrameArena arena;
  const auto items = seven_tabs();
  const auto strip = pages::tab_strip(arena, kTheme, "top-tabs", items, 2, 2.0f);
  const auto [layers, pills, labels] = parts(strip.node());
  EXPECT_EQ(strip.node().height, Size::fixed(2.0f));
  EXPECT_EQ(layers.height, Size::fixed(2.0f));
  EXPECT_FALSE(pills.any_layer);
  EXPECT_TRUE(labels.any_layer);
  ASSERT_EQ(pills.children().size(), 7u);
  ASSERT_EQ(labels.children().size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    // Pill row: nothing keyed or clickable but the pill itself; the items are invisible.
    const Node& p = pills.children()[i];
    // The selected entry is wrapped in the pill's column, so its item sits one level deeper than
    // the others.
    const Node& item = i == 2 ? p.children()[0] : p;
    // Zero opacity hides the copy but keeps its place in the layout, which gives the pill the size
    // of its item.
    EXPECT_EQ(item.opacity, 0.0f);
    EXPECT_FALSE(item.key);
    EXPECT_FALSE(item.handlers);
    if (i == 2) {
      EXPECT_EQ(p.kind, ElementKind::Column);
      EXPECT_EQ(p.key, key_id("top-tabs", "pill"));
      EXPECT_EQ(p.background, kTheme.inactive());
      EXPECT_EQ(p.radius, kTheme.radius);
      EXPECT_EQ(p.fade_in, 0.15f);
      EXPECT_FALSE(p.handlers);
    }
    // Label row: keyed by label, sends the item's message, accent and bold when selected.
    const Node& l = labels.children()[i];
    // The key comes from the label and not from the index.
    EXPECT_EQ(l.key, key_id("top-tabs", "tab", text_of(l.children()[0])));
    const auto* sent = click_kind<app::Msg::SelectTopTab>(l);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->tab, static_cast<app::TopTab>(i));
    // The strip's height of 2 less one text row leaves 1.0 of padding, split as 0.5 + 0.1 above
    // and 0.5 - 0.1 below.
    EXPECT_FLOAT_EQ(l.padding.top, 0.6f);
    EXPECT_FLOAT_EQ(l.padding.bottom, 0.4f);
    EXPECT_EQ(l.padding.left, 1.0f);
    EXPECT_EQ(l.padding.right, 1.0f);
    const Node& label = l.children()[0];
    EXPECT_EQ(label.text_color, i == 2 ? kTheme.accent() : kTheme.muted());
    EXPECT_EQ(label.bold, i == 2);
  }
}

TEST(TabStrip, PillKeyStaysWhenTheSelectionMoves) {
  ui::FrameArena arena;
  const auto items = seven_tabs();
  for (const std::size_t selected : {0u, 6u}) {
    const auto strip = pages::tab_strip(arena, kTheme, "service-tabs", items, selected, 1.0f);
    const Node& pill = parts(strip.node()).pills.children()[selected];
    // The key has the strip's name but no index, so selecting item 0 or item 6 gives the pill the
    // same identity.
    EXPECT_EQ(pill.key, key_id("service-tabs", "pill"));
  }
}

TEST(TabStrip, SelectionPastTheEndAndEmptyStrips) {
  ui::FrameArena arena;
  const auto items = seven_tabs();
  // Seven items have the indices 0 to 6, so 7 selects nothing: no entry becomes a pill column and
  // all labels stay muted.
  const auto strip = pages::tab_strip(arena, kTheme, "top-tabs", items, 7, 1.0f);
  const auto [layers, pills, labels] = parts(strip.node());
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(pills.children()[i].kind, ElementKind::Row) << "no pill";
    EXPECT_EQ(labels.children()[i].children()[0].text_color, kTheme.muted());
  }
  // An empty strip still has both of its rows, just without children.
  const auto empty = pages::pill_strip(arena, kTheme, "top-tabs", {}, 0, 1.0f);
  const auto e = parts(empty.node());
  EXPECT_TRUE(e.pills.children().empty());
  EXPECT_TRUE(e.labels.children().empty());
}

TEST(TabStrip, IconsAndIconOnlyItems) {
  ui::FrameArena arena;
  const std::string_view path = "M4 4h16v16H4z";
  const std::vector<pages::TabItem> items = {
      {app::Msg{app::Msg::Back{}}, "back", path, true},
      {app::Msg{app::Msg::Refresh{}}, "refresh", path, false},
      {app::Msg{app::Msg::Quit{}}, "quit", std::nullopt, true},  // no icon: the label shows anyway
  };
  const auto strip = pages::tab_strip(arena, kTheme, "s", items, 0, 1.0f);
  const Node& labels = parts(strip.node()).labels;
  const Node& icon_only = labels.children()[0];
  ASSERT_EQ(icon_only.children().size(), 1u);
  EXPECT_EQ(icon_only.children()[0].kind, ElementKind::Icon);
  EXPECT_EQ(icon_only.children()[0].width, Size::fixed(2.0f));
  // The space between icon and label is the icon's right padding, 0.8 when a label follows and 0
  // when the icon stands alone.
  EXPECT_EQ(icon_only.children()[0].padding.right, 0.0f);
  // The label isn't drawn for this item but still names its key.
  EXPECT_EQ(icon_only.key, key_id("s", "tab", "back"));
  const Node& both = labels.children()[1];
  ASSERT_EQ(both.children().size(), 2u);
  EXPECT_EQ(both.children()[0].padding.right, 0.8f);
  EXPECT_EQ(text_of(both.children()[1]), "refresh");
  EXPECT_EQ(text_of(labels.children()[2].children()[0]), "quit");
}

TEST(TabStrip, DrawnLabelsAndClickRegions) {
  ui::FrameArena arena;
  const auto items = seven_tabs();
  FrameBuilder fb(80, 2, false);
  const auto out = fb.build(pages::tab_strip(arena, kTheme, "top-tabs", items, 2, 2.0f));
  // Top padding 0.6 puts the labels on row 0 (cells take the row their text starts in).
  EXPECT_EQ(cells_text(out.scene, 80, 2),
            " services  upstreams  packages  apps  secrets  alerts  metrics\n\n");
  // Every clickable region is an item of the label row; the one over
  // "packages" sends its message.
  std::size_t clickable = 0;
  for (const auto& r : out.regions) {
    if (!r.on_click) continue;
    ++clickable;
    EXPECT_TRUE(r.any_layer);
    // Column 25 lies inside "packages": the items before it take 10 and 11 cells, so its region
    // starts at 21 and its text covers columns 22 to 29.
    if (r.rect.x <= 25.0f && 25.0f < r.rect.x + r.rect.w) {
      ASSERT_TRUE(r.on_click.holds<app::Msg>());
      const auto* tab = std::get_if<app::Msg::SelectTopTab>(&r.on_click.get<app::Msg>().kind);
      ASSERT_NE(tab, nullptr);
      EXPECT_EQ(tab->tab, app::TopTab::Packages);
    }
  }
  // Seven in total means that the pill row contributes no clickable region.
  EXPECT_EQ(clickable, 7u);
}

// Touch density is read once per process: the case runs in a child.
int touch_strip() {
  ::setenv("UI_DENSITY", "touch", 1);
  ui::FrameArena arena;
  const auto items = seven_tabs();
  const auto strip = pages::tab_strip(arena, kTheme, "top-tabs", items, 0, 1.0f);
  const auto [layers, pills, labels] = parts(strip.node());
  int failures = 0;
  // Failures are printed and counted instead of using EXPECT, because the child hands its result
  // back as an exit code.
  const auto check = [&](bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    ++failures;
  };
  // The strip asks for a height of 1.0 and touch density raises it to 1.5, in the strip, its
  // layers and both rows alike.
  check(strip.node().height == Size::fixed(1.5f), "strip 1.5");
  check(layers.height == Size::fixed(1.5f) && pills.height == Size::fixed(1.5f) &&
            labels.height == Size::fixed(1.5f),
        "rows 1.5");
  const Node& item = labels.children()[3];
  check(item.height == Size::fixed(1.5f), "item 1.5");
  // A height of 1.5 less one text row leaves 0.5, split as 0.25 + 0.1 above and 0.25 - 0.1 below.
  check(std::abs(item.padding.top - 0.35f) < 1e-6f && std::abs(item.padding.bottom - 0.15f) < 1e-6f,
        "padding 0.35 / 0.15");
  return failures;
}

TEST(TabStrip, TouchDensityRaisesTheHeight) {
  // The threadsafe style starts the test binary anew for the child, so the density has not been
  // read there before touch_strip sets the variable. A plain fork would inherit a value already
  // read by the earlier strip tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code is the number of failed checks, so 0 means that all of them passed. _Exit ends
  // the child without running exit handlers or static destructors.
  EXPECT_EXIT(std::_Exit(touch_strip()), ::testing::ExitedWithCode(0), "");
}

TEST(DotLabel, DotAndTextInTheTonesColour) {
  ui::FrameArena arena;
  // The last case casts 9, a value outside the named tones, and expects the muted colour as the
  // fallback.
  const std::pair<pages::Tone, gfx::Color> cases[] = {
      {pages::Tone::Success, kTheme.color(13)}, {pages::Tone::Warning, kTheme.color(14)},
      {pages::Tone::Danger, kTheme.color(15)},  {pages::Tone::Muted, kTheme.color(2)},
      {pages::Tone::Accent, kTheme.color(3)},   {static_cast<pages::Tone>(9), kTheme.color(2)},
  };
  for (const auto& [tone, colour] : cases) {
    const auto chip = pages::status_chip(arena, kTheme, std::string("up"), tone);
    const Node& n = chip.node();
    EXPECT_EQ(n.gap, 0.5f);
    EXPECT_EQ(n.cross_align, ui::element::Align::Center);
    ASSERT_EQ(n.children().size(), 2u);
    const Node& dot = n.children()[0];
    ASSERT_EQ(dot.kind, ElementKind::Canvas);
    EXPECT_TRUE(dot.get_if<ui::element::CanvasData>()->static_paint);
    EXPECT_EQ(dot.width, Size::fixed(0.6f));
    EXPECT_EQ(dot.height, Size::fixed(1.0f));
    // The dot paints one filled circle in the colour.
    gfx::scene::Scene scene;
    // No frame is built here, so the painter is called by hand on an empty scene to see what it
    // adds.
    dot.get_if<ui::element::CanvasData>()->painter(scene, 0.3f, 1.0f, 0.0f);
    ASSERT_EQ(scene.items.size(), 1u);
    EXPECT_EQ(*scene.items[0].get_if<gfx::scene::Item::Path>()->fill, colour);
    EXPECT_EQ(n.children()[1].text_color, colour);
    EXPECT_EQ(text_of(n.children()[1]), "up");
  }
}

TEST(ActionButton, SendsTheActionAndIsDisabledWhilePending) {
  ui::FrameArena arena;
  api::ServiceStatus s;
  s.id = "web";
  // The button carries its label and message in both states; while an action is pending, the
  // disabled flag is the one difference.
  for (const bool pending : {false, true}) {
    const auto b = pages::service::action_button({arena, s, pending}, "restart", api::ServiceAction::Restart);
    const Node& n = b.node();
    EXPECT_EQ(n.kind, ElementKind::Button);
    // The key is made from the label, not from the service id.
    EXPECT_EQ(n.key, key_id("svc-action", "restart"));
    EXPECT_EQ(n.disabled, pending);
    const auto* button = n.get_if<ui::element::ButtonData>();
    EXPECT_EQ(button->label, "restart");
    const auto& m = button->message.get<app::Msg>();
    const auto* action = std::get_if<app::Msg::ServiceAction>(&m.kind);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->service_id, "web");
    EXPECT_EQ(action->action, api::ServiceAction::Restart);
  }
}

TEST(UpstreamOrArgs, LabelAndValue) {
  ui::FrameArena arena;
  api::ServiceStatus managed;
  managed.managed = true;
  api::ServiceStatus routed;
  routed.managed = false;
  api::ServiceDetail no_args;
  api::ServiceDetail two_args;
  two_args.args = {"--port", "8080"};
  api::ServiceStatus routed_to = routed;
  routed_to.upstream_target = "10.0.0.2:80";
  // The table holds references and pointers to the locals above, which therefore have to outlive
  // it.
  const struct {
    const api::ServiceStatus& service;
    const api::ServiceDetail* detail;
    const char* label;
    const char* value;
  } cases[] = {
      {managed, nullptr, "args:", "--"},
      {managed, &no_args, "args:", "none"},
      {managed, &two_args, "args:", "--port, 8080"},
      {routed, &two_args, "upstream:", "none"},
      {routed_to, nullptr, "upstream:", "10.0.0.2:80"},
  };
  for (const auto& c : cases) {
    const auto row = pages::service::upstream_or_args_fact({c.service, arena, kTheme, c.detail});
    EXPECT_EQ(text_of(row.node().children()[0]), c.label);
    EXPECT_EQ(text_of(row.node().children()[1]), c.value);
  }
}

}  // namespace
