// The page widgets: their trees (icon buttons in both densities, each in a
// process of its own), the confirm bar through a page's mapping, the
// spinner's ring, and what they look like drawn into terminal cells and
// pixels.

#include "orvexfe/ui/widgets.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "default_theme.hpp"
#include "element_support.hpp"
#include "gfx/image/band_render.hpp"
#include "text/utf8.hpp"
#include "ui/element/id.hpp"

namespace app = orvexfe::app;
namespace oui = orvexfe::ui;
using app::Msg;
using orvexfe::testkit::cells_text;
using orvexfe::testkit::click_kind;
using orvexfe::testkit::close_rgb;
using orvexfe::testkit::FrameBuilder;
using orvexfe::testkit::text_of;
using ui::element::ElementKind;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;

namespace {

// Two diagonals: (18, 6) to (6, 18), then from (6, 6) by a relative 12, 12 to (18, 18).
constexpr std::string_view kCross = "M18 6L6 18M6 6l12 12";

// ---------------------------------------------------------------- buttons

int failures = 0;
// Used in place of the gtest macros because the checks run in a child process that reports through
// its exit code. Each miss prints its name to stderr and raises the count that becomes that code.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

// One density per process (it is read once): the sizes of an icon button
// asked for height 1.0, with and without a message.
int icon_button_case(bool touch) {
  // This must come before the first widget is built, as the density is read once. The plain case
  // clears the variable so that a value inherited from the shell cannot turn it into the touch
  // case.
  touch ? ::setenv("UI_DENSITY", "touch", 1) : ::unsetenv("UI_DENSITY");
  ui::FrameArena arena;
  const auto live = oui::icon_button(arena, kTheme, "logs-live", kCross, Msg{Msg::ToggleLive{}}, 1.0f);
  const Node& row = live.node();
  const Node& icon = row.children()[0];
  // In the plain density the width is the icon's 2 columns plus 0.5 on either side, 3 in all.
  // Touch widens the button to 4 columns, more than its 2.4 column icon and the padding need.
  check(row.width == Size::fixed(touch ? 4.0f : 3.0f), "row width");
  check(row.height == Size::fixed(touch ? 1.5f : 1.0f), "row height");
  // The touch height follows from this: the requested 1 plus 0.25 twice gives 1.5.
  const float pad = touch ? 0.25f : 0.0f;
  check(row.padding == ui::element::Padding{pad, 0.5f, pad, 0.5f}, "padding");
  check(row.radius == kTheme.radius, "radius");
  check(icon.kind == ElementKind::Icon, "icon kind");
  check(icon.width == Size::fixed(touch ? 2.4f : 2.0f) && icon.height == Size::fixed(1.0f), "icon size");
  check(icon.get_if<ui::element::IconData>()->stroke == (touch ? 1.9f : 1.6f), "stroke");
  check(icon.text_color == kTheme.muted(), "live icon muted");
  check(row.key == key_id("logs-live"), "key");
  check(click_kind<Msg::ToggleLive>(row) != nullptr, "click message");

  // Without a message the button is drawn in the inactive colour and gets neither key nor
  // handlers, so it has nothing to identify or answer a click with. Asking for height 2 also shows
  // that touch does not enlarge a button that is already tall enough.
  const auto dead = oui::icon_button(arena, kTheme, "logs-live", kCross, std::nullopt, 2.0f);
  check(!dead.node().key && !dead.node().handlers, "no key or handler without a message");
  check(dead.node().children()[0].text_color == kTheme.inactive(), "inactive icon");
  check(dead.node().height == Size::fixed(2.0f), "height 2 kept");
  // Zero means every check held; the caller turns the number into the exit code.
  return failures;
}

TEST(IconButton, SizesInBothDensities) {
  // This style starts the test binary again for each death test instead of merely forking, so each
  // child reads the density afresh and not a value the parent has already stored.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // `_Exit` ends the child with the failure count and skips static destructors. The empty pattern
  // accepts whatever was printed to stderr, so the code alone decides.
  EXPECT_EXIT(std::_Exit(icon_button_case(false)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(icon_button_case(true)), ::testing::ExitedWithCode(0), "");
}

TEST(TextButton, KeyedByTextOrByWordAndRowId) {
  ui::FrameArena arena;
  std::string release = "r-17";
  const auto single =
      oui::text_button(arena, kTheme, "logs-live", "live", kTheme.accent(), Msg{Msg::ToggleLive{}});
  // Rows of a list share the word, so the row's id is added to the key; with the word alone, the
  // activate buttons of two releases would have the same key.
  const auto in_row = oui::text_button(arena, kTheme, {"release-activate", release}, "activate",
                                       kTheme.accent(), Msg{Msg::ActivateRelease{"web", release}});
  EXPECT_EQ(single.node().key, key_id("logs-live"));
  EXPECT_EQ(in_row.node().key, key_id("release-activate", "r-17"));
  const Node& n = in_row.node();
  EXPECT_EQ(n.kind, ElementKind::Text);
  EXPECT_EQ(text_of(n), "activate");
  EXPECT_EQ(n.padding, (ui::element::Padding{0, 0.5f, 0, 0.5f}));
  EXPECT_EQ(n.text_color, kTheme.accent());
  EXPECT_FALSE(n.background);
  EXPECT_EQ(n.radius, kTheme.radius);
  ASSERT_NE(click_kind<Msg::ActivateRelease>(n), nullptr);
  // The message carries the id of its own row, so a click acts on that release and not on a
  // selected one.
  EXPECT_EQ(click_kind<Msg::ActivateRelease>(n)->release_id, "r-17");
}

TEST(FilledButton, ThreeColumnsWiderThanItsLabelTwoRowsTallInTheWindowOneInCells) {
  // In cells the button's padding above and below its label takes no row.
  for (const bool pixels : {true, false}) {
    ui::FrameArena arena;
    FrameBuilder fb(30, 6, pixels);
    for (const std::string_view label : {"", "sign in"}) {
      const auto root =
          ui::element::Element<Msg>::column(arena).child(ui::element::Element<Msg>::row(arena).child(
              oui::button(arena, kTheme, "b", label, Msg{Msg::Refresh{}})));
      const auto out = fb.build(root);
      // Looks the button up among the built frame's hit regions, so the size checked is the
      // laid-out, clickable one. A null result stops the test before the rectangle is read.
      const auto* region = [&]() -> const ui::runtime::hit::HitRegion* {
        for (const auto& r : out.regions)
          if (r.id == key_id("b")) return &r;
        return nullptr;
      }();
      ASSERT_NE(region, nullptr) << label;
      // "sign in" has 7 characters and gives 10 columns; the empty label gives 3. Counting bytes
      // works here because the labels are ASCII.
      EXPECT_EQ(region->rect.w, static_cast<float>(label.size()) + 3.0f) << label;
      EXPECT_EQ(region->rect.h, pixels ? 2.0f : 1.0f) << label;
    }
  }
}

// ---------------------------------------------------------------- views

TEST(EmptyStateAndTile, Trees) {
  ui::FrameArena arena;
  const auto empty = oui::empty_state(arena, kTheme, "No services", "the server reported none");
  const Node& e = empty.node();
  EXPECT_EQ(e.kind, ElementKind::Column);
  EXPECT_EQ(e.gap, 1.0f);
  EXPECT_EQ(e.main_align, ui::element::Align::Center);
  EXPECT_EQ(e.cross_align, ui::element::Align::Center);
  EXPECT_TRUE(e.children()[0].bold);
  // The title sets no colour of its own and stands out by being bold; the line below it is muted.
  EXPECT_FALSE(e.children()[0].text_color);
  EXPECT_EQ(e.children()[1].text_color, kTheme.muted());

  const auto tile = oui::tile(arena, kTheme, "running", "12");
  const Node& t = tile.node();
  // The four rows are one of padding above, the label, the value and one of padding below.
  EXPECT_EQ(t.height, Size::fixed(4.0f));
  EXPECT_EQ(t.padding, (ui::element::Padding{1, 1, 1, 1}));
  EXPECT_EQ(t.background, kTheme.panel());
  EXPECT_EQ(text_of(t.children()[0]), "running");
  EXPECT_EQ(t.children()[0].text_color, kTheme.muted());
  EXPECT_EQ(text_of(t.children()[1]), "12");
  EXPECT_TRUE(t.children()[1].bold);
  EXPECT_EQ(t.children()[1].text_color, kTheme.accent());
}

TEST(EmptyState, DrawnCentredAcrossThePage) {
  ui::FrameArena arena;
  using E = ui::element::Element<Msg>;
  FrameBuilder fb(30, 5, false);
  const auto out = fb.build(E::column(arena).child(oui::empty_state(arena, kTheme, "Nothing", "no rows")));
  // Both texts are 7 columns wide in a page of 30, which leaves 23 and puts 11 blanks on the left
  // after rounding down. The gap of 1 is the empty second line. The text begins in the top row
  // because the centring checked here is horizontal.
  EXPECT_EQ(cells_text(out.scene, 30, 5), "           Nothing\n\n           no rows\n\n\n");
}

// ---------------------------------------------------------------- confirm bar

TEST(ConfirmBar, AnswersReachThePageOnlyThroughItsMapping) {
  ui::FrameArena arena;
  auto bar = oui::confirm_bar(arena, kTheme, "delete binary b1?");
  {
    // The reference lives in a block of its own so that it is gone before `bar` is moved from
    // below.
    const Node& n = bar.node();
    EXPECT_EQ(n.border, kTheme.warning());
    EXPECT_EQ(n.background, kTheme.panel());
    ASSERT_EQ(n.children().size(), 5u);
    EXPECT_EQ(text_of(n.children()[0]), "!");
    EXPECT_EQ(n.children()[0].text_color, kTheme.warning());
    EXPECT_EQ(text_of(n.children()[1]), "delete binary b1?");
    // The spacer sits between the question and the answers and takes up the free width, which
    // keeps the two buttons together at the far end.
    EXPECT_EQ(n.children()[2].kind, ElementKind::Spacer);
    const Node& yes = n.children()[3];
    EXPECT_EQ(yes.key, key_id("confirm-yes"));
    // Yes asks for the focus when the bar appears, so it is the answer the keyboard reaches first.
    EXPECT_TRUE(yes.handlers && yes.handlers->autofocus);
    EXPECT_EQ(yes.text_color, kTheme.danger());
    // Until it is mapped, the button holds the bar's own message type. The page's messages appear
    // only after `map`, which the lookups for `Msg` further down rely on.
    EXPECT_EQ(yes.get_if<ui::element::ButtonData>()->message.get<oui::ConfirmMsg>(), oui::ConfirmMsg::Yes);
    EXPECT_EQ(n.children()[4].key, key_id("confirm-no"));
  }
  // `map` consumes the bar, hence the move, and wraps each answer in a message of the page. The
  // height of 3 leaves one row for the text between the two border rows.
  auto page_bar =
      std::move(bar)
          .map([](oui::ConfirmMsg a) { return Msg{Msg::ConfirmDeleteBinary{static_cast<std::uint8_t>(a)}}; })
          .height(Size::fixed(3.0f));
  const Node& n = page_bar.node();
  // Indices 3 and 4 are the yes and no buttons from the child order checked above. `std::get`
  // throws if the mapping produced another message.
  const auto answer = [&](std::size_t i) {
    const auto& m = n.children()[i].get_if<ui::element::ButtonData>()->message.get<Msg>();
    return std::get<Msg::ConfirmDeleteBinary>(m.kind).answer;
  };
  EXPECT_EQ(answer(3), app::kYes);
  EXPECT_NE(answer(4), app::kYes);

  FrameBuilder fb(40, 3, false);
  const auto out = fb.build(page_bar);
  const std::string text = cells_text(out.scene, 40, 3);
  // Cuts out the second of the three lines, without its line break. What stands before the mark is
  // counted in scalars rather than bytes because a border character may take several bytes in
  // UTF-8.
  const std::string middle =
      text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n') - 1);
  // Inside the border and the padding: column 1.
  EXPECT_EQ(text::scalar_count(middle.substr(0, middle.find("! delete binary b1?"))), 1u) << text;
  EXPECT_NE(middle.find("yes"), std::string::npos) << text;
  EXPECT_LT(middle.find("yes"), middle.find("no ", middle.find("yes"))) << text;
}

// ---------------------------------------------------------------- spinner

TEST(Spinner, AnimatedSquareCanvas) {
  ui::FrameArena arena;
  const auto s = oui::spinner(arena, kTheme, 1.5f);
  // A cell is twice as tall as it is wide, so a square of 1.5 rows needs 3 columns. The same rule
  // gives the loading view's 4 by 2.
  EXPECT_EQ(s.node().width, Size::fixed(3.0f));
  EXPECT_EQ(s.node().height, Size::fixed(1.5f));
  // A static canvas could keep its first picture, and the ring would stop turning.
  EXPECT_FALSE(s.node().get_if<ui::element::CanvasData>()->static_paint);

  const auto l = oui::loading(arena, kTheme, "Loading logs");
  const Node& n = l.node();
  EXPECT_EQ(n.gap, 1.0f);
  EXPECT_EQ(n.main_align, ui::element::Align::Center);
  EXPECT_EQ(n.cross_align, ui::element::Align::Center);
  EXPECT_EQ(n.children()[0].width, Size::fixed(4.0f));
  EXPECT_EQ(n.children()[0].height, Size::fixed(2.0f));
  EXPECT_EQ(text_of(n.children()[1]), "Loading logs");
  EXPECT_EQ(n.children()[1].text_color, kTheme.accent());
}

TEST(Spinner, RingGeometryAndPeriod) {
  const oui::SpinnerColours colours{kTheme.inactive(), kTheme.accent()};
  // Width and height are both in rows here, so the loading view's 4 by 2 cells are passed as 2 by
  // 2.
  const auto paint = [&](float w, float h, float t) {
    gfx::scene::Scene scene;
    oui::paint_spinner(colours, scene, w, h, t);
    return scene;
  };
  // The loading view's canvas: m = 2, stroke 0.3, radius 0.8.
  const auto scene = paint(2, 2, 0);
  // The track comes first and the arc second, so the arc is painted over it.
  ASSERT_EQ(scene.items.size(), 2u);
  const auto* track = scene.items[0].get_if<gfx::scene::Item::Path>();
  EXPECT_EQ(track->stroke->color, kTheme.inactive());
  EXPECT_FLOAT_EQ(track->stroke->width, 0.3f);
  EXPECT_EQ(track->path, gfx::scene::Path::circle(1, 1, 0.8f));
  const auto* arc = scene.items[1].get_if<gfx::scene::Item::Path>();
  EXPECT_EQ(arc->stroke->color, kTheme.accent());
  EXPECT_EQ(arc->path.cmds.size(), 25u);
  // A tiny canvas keeps the smallest ring.
  const auto tiny = paint(0.5f, 0.5f, 0);
  // Scaled down by four from the canvas above, the stroke would be 0.075 and the radius 0.2. The
  // expected 0.15 and 0.25 are the lower bounds that keep the ring visible.
  EXPECT_EQ(tiny.items[0].get_if<gfx::scene::Item::Path>()->stroke->width, 0.15f);
  EXPECT_EQ(tiny.items[0].get_if<gfx::scene::Item::Path>()->path,
            gfx::scene::Path::circle(0.25f, 0.25f, 0.25f));
  // One turn takes 1 / 1.2 seconds.
  const auto a = paint(2, 2, 3.0f).items[1].get_if<gfx::scene::Item::Path>()->path;
  const auto b = paint(2, 2, 3.0f + 1.0f / 1.2f).items[1].get_if<gfx::scene::Item::Path>()->path;
  for (std::size_t i = 0; i < a.cmds.size(); ++i) {
    // The period is not exact in binary floating point, so the points of the two arcs agree
    // closely but not bit for bit.
    EXPECT_NEAR(a.cmds[i].v[0], b.cmds[i].v[0], 1e-4f);
    EXPECT_NEAR(a.cmds[i].v[1], b.cmds[i].v[1], 1e-4f);
  }
}

// 0x00RRGGBB of `c` drawn with its alpha times `a` over the background.
std::uint32_t over_background(gfx::Color c, float a = 1.0f) {
  // Scaling the alpha before blending lets one helper serve both opaque strokes and faint ones
  // such as the sparkline's baseline.
  return gfx::Color::blend_over(c.with_alpha(c.a * a), ui::Theme{}.background()).to_xrgb();
}

TEST(Spinner, DrawnRingInPixels) {
  ui::FrameArena arena;
  // At 8 by 16 pixels a cell, 4 by 2 cells make the 32 by 32 image rendered below.
  FrameBuilder fb(4, 2, true);
  const auto out = fb.build(oui::loading(arena, kTheme, ""), 0.0f);
  const auto px = gfx::image::bands::render_scene_to_pixels(out.scene, 32, 32);
  ASSERT_EQ(px.size(), 32u * 32u);
  // Centre (16, 16), radius 0.8 rows = 12.8 pixels, stroke 4.8 pixels. At
  // t = 0 the arc runs clockwise from 0 to 300 degrees: the bottom (90) is
  // arc, 330 degrees (up and right) only track, the centre empty.
  const auto at = [&](double degrees) {
    // Pixel rows count downwards, so growing angles run clockwise. At 90 degrees the point is (16,
    // 28.8), read as pixel (16, 28). The ring spans 10.4 to 15.2 pixels from the centre, so
    // rounding down to a whole pixel still lands inside the stroke.
    const double a = degrees * M_PI / 180.0;
    const auto x = static_cast<std::size_t>(16.0 + 12.8 * std::cos(a));
    const auto y = static_cast<std::size_t>(16.0 + 12.8 * std::sin(a));
    return px[y * 32 + x];
  };
  EXPECT_TRUE(close_rgb(at(90), over_background(kTheme.accent()))) << std::hex << at(90);
  EXPECT_TRUE(close_rgb(at(180), over_background(kTheme.accent()))) << std::hex << at(180);
  EXPECT_TRUE(close_rgb(at(330), over_background(kTheme.inactive()))) << std::hex << at(330);
  // The inner edge of the ring is more than 10 pixels away, so no smoothing reaches the centre and
  // the colour can be compared exactly.
  EXPECT_EQ(px[16 * 32 + 16], kTheme.background().to_xrgb());
}

// ---------------------------------------------------------------- sparkline

TEST(Sparkline, DrawnInPixelsClippedToTheCanvas) {
  ui::FrameArena arena;
  using E = ui::element::Element<Msg>;
  const gfx::Color line = kTheme.accent();
  // [1, 3] on a canvas of 4 × 2 cells (32 × 32 pixels) at the left of a 6-cell row.
  FrameBuilder fb(6, 2, true);
  // The larger value lies higher: 1 lands at pixel row 24 and 3 at row 8. The canvas takes 32 of
  // the 48 pixels across, and the two spare cells on the right are where unclipped drawing would
  // show.
  const auto out = fb.build(
      E::row(arena).child(oui::sparkline(arena, {1, 3}, line).width(Size::fixed(4)).height(Size::fixed(2))));
  const auto px = gfx::image::bands::render_scene_to_pixels(out.scene, 48, 32);
  ASSERT_EQ(px.size(), 48u * 32u);
  const std::uint32_t bg = kTheme.background().to_xrgb();
  // The end dot, radius 0.3 rows, is centred on the canvas's right edge at
  // (32, 8): its left half is drawn, its right half clipped away.
  EXPECT_TRUE(close_rgb(px[8 * 48 + 30], over_background(line))) << std::hex << px[8 * 48 + 30];
  // Without the clip the dot, 4.8 pixels in radius, would reach to about x = 36.8 and colour this
  // pixel.
  EXPECT_EQ(px[8 * 48 + 33], bg);
  // The line from (0, 24) to (32, 8) covers the pixel whose centre is (15.5, 16.5).
  EXPECT_TRUE(close_rgb(px[16 * 48 + 15], over_background(line), 12)) << std::hex << px[16 * 48 + 15];
  // The baseline (rows 1.45 to 1.55: pixels 23.2 to 24.8) tints the colour
  // at 0.35 of its alpha; above and below it nothing.
  const std::uint32_t base = px[24 * 48 + 24];
  EXPECT_NE(base, bg);
  EXPECT_TRUE(close_rgb(base, over_background(line, 0.35f))) << std::hex << base;
  EXPECT_EQ(px[28 * 48 + 24], bg);
  // At x = 24 the line is at row 12, so row 20 lies between line and baseline. Finding the
  // background there shows that the area under the line is not filled.
  EXPECT_EQ(px[20 * 48 + 24], bg);
}

}  // namespace
