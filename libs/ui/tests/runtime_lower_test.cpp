/*
 * Builds small element trees, lowers them and checks what comes out: the ordered draw items of the
 * scene, the hit regions, the focus list and the changes left in the runtime state. The widget
 * tests call the layout and lower functions directly, giving the element under test id 0, and
 * compare whole item lists. The other tests go through Builder, which lays out and lowers a root
 * element in one step and keeps its State between builds. The id, focus and animation tests depend
 * on that carried state, so the order and the times of their builds are part of what they check.
 */
#include "ui/runtime/lower.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "gfx/input.hpp"
#include "gfx/svg.hpp"
#include "runtime_support.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui::element;
using gfx::scene::Item;
using gfx::scene::Scene;
using runtime_test::alpha;
using runtime_test::Builder;
using runtime_test::dump;
using runtime_test::region_of;
using runtime_test::text_item;
using ui::FrameArena;
using ui::runtime::State;
using ui::runtime::hit::HitRegion;
using ui::runtime::hit::RegionKind;
using ui::runtime::lower::child_id;
using El = Element<int>;

// Expected colours are read from this default-constructed theme. It is not handed to the lowering,
// so the scenes match only while lowering works with equal theme values.
const ui::Theme theme;

TEST(LowerIds, ImplicitIdsFollowChildIndicesAndKeys) {
  // The two ids are pinned as literals. Elsewhere both sides of a comparison go through child_id,
  // so a changed hash would go unnoticed there and shows up only here.
  EXPECT_EQ(child_id(0, 0), 0x08328807b4eb6fedull);
  EXPECT_EQ(child_id(0, 1), 0x08328707b4eb6e3aull);

  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  const auto build = [&](bool extra_sibling) {
    auto root = v.column();
    if (extra_sibling) root.child(v.text("new"));
    // The column gets a key while the text inside it does not, so the inner id depends on the
    // card's key and on index 0 within the card, not on where the card stands in the root.
    root.child(v.text("first")).child(v.column().id("card").child(v.text("inner")));
    return b.build(root);
  };
  const std::uint64_t card = key_id("card");
  const std::uint64_t inner = child_id(card, 0);
  const auto before = build(false);
  ASSERT_NE(region_of(before, inner), nullptr);
  EXPECT_NE(region_of(before, child_id(0, 0)), nullptr);  // "first"
  // A sibling in front: the keyed card and its unkeyed child keep their ids;
  // the unkeyed text moves to index 1 and gets that index's id.
  const auto after = build(true);
  EXPECT_NE(region_of(after, inner), nullptr);
  EXPECT_NE(region_of(after, child_id(0, 1)), nullptr);
  // A column without handlers registers no region, so the card's id is looked up in last_seen
  // instead. The unkeyed root is recorded there under id 0.
  EXPECT_TRUE(b.state.last_seen.contains(card));
  EXPECT_TRUE(b.state.last_seen.contains(0));
}

// One element as the root of a w x h view: its rect is (0, 0, w, h).
struct WidgetCase {
  // Printed when the case fails, since the cases share one loop and a line number would not tell
  // them apart.
  const char* what;
  El element;
  float w, h;
  // Runs on a fresh State just before lowering, to set focus, hover or press on id 0, the id the
  // loop gives to the element.
  std::function<void(State&)> setup;
  // The complete expected item list in drawing order; an extra, missing or swapped item fails the
  // case.
  Scene want;
};

TEST(LowerWidgets, ItemListsByKind) {
  FrameArena a;
  ui::View<int> v(a);
  const auto bitmap = *gfx::Bitmap::rgba(16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200));
  // The path expected for the check mark of a checked checkbox, in units of a 24 x 24 square; the
  // scene comparison needs it to equal the one that lowering strokes.
  const auto check = gfx::svg::parse_path("M4 12.5l5.5 5.5L20 6.5");
  ASSERT_TRUE(check.has_value());
  const auto icon_path = "M2 2L22 2L12 20Z";
  const Color red = Color::rgb(1, 0, 0);
  std::vector<WidgetCase> cases;
  // The wanted scene is filled at once through the Scene drawing calls, so clips, transforms and
  // fills are recorded the same way on both sides. The element is moved into the case and lowered
  // later, so the arena must outlive the loop.
  const auto add = [&](const char* what, El e, float w, float h, std::function<void(State&)> setup,
                       std::function<void(Scene&)> want) {
    Scene s;
    want(s);
    cases.push_back({what, std::move(e), w, h, std::move(setup), std::move(s)});
  };
  const auto none = [](State&) {};

  // Scaling changes the size of each item but not the spacing: the lines stay at y = 0, 1 and 2,
  // not 0, 2 and 4.
  add("three lines at font scale 2: one row apart, each of size 2", v.text("a\nb\nc").font_scale(2), 10, 3,
      none, [&](Scene& s) {
        for (int i = 0; i < 3; ++i)
          s.items.push_back(text_item(std::string(1, char('a' + i)), 0, float(i), theme.text(), 2));
      });
  // Six columns hold five letters plus the ellipsis, which takes a column of its own.
  add("unwrapped text wider than its rect ends in an ellipsis", v.text("abcdefghij"), 6, 1, none,
      [&](Scene& s) { s.items.push_back(text_item("abcde\u2026", 0, 0, theme.text())); });
  // The text has no space to break at, so it is split after six letters and the remaining four go
  // to the next row.
  add("wrapped text is never ellipsized", v.wrapped_text("abcdefghij"), 6, 2, none, [&](Scene& s) {
    s.items.push_back(text_item("abcdef", 0, 0, theme.text()));
    s.items.push_back(text_item("ghij", 0, 1, theme.text()));
  });
  add("a letter and a line feed give two lines, the second empty", v.text("a\n"), 6, 2, none, [&](Scene& s) {
    s.items.push_back(text_item("a", 0, 0, theme.text()));
    s.items.push_back(text_item("", 0, 1, theme.text()));
  });
  // The text is the root here and its rect has just two rows. The lines that do not fit are joined
  // with their line feed into one item at y = 1 rather than dropped.
  add("lines past the rows of the rect stay on its last row", v.text("a\nb\nc"), 6, 2, none, [&](Scene& s) {
    s.items.push_back(text_item("a", 0, 0, theme.text()));
    s.items.push_back(text_item("b\nc", 0, 1, theme.text()));
  });
  // The same text as a child of a column: "c" would start at row 2, below the two-row clip, so it
  // disappears instead of being joined to "b" as in the case above.
  add("text lines below the clip produce nothing", v.column(v.text("a\nb\nc")), 6, 2, none, [&](Scene& s) {
    s.items.push_back(text_item("a", 0, 0, theme.text()));
    s.items.push_back(text_item("b", 0, 1, theme.text()));
  });
  // One column is kept free on each side, so 10 - 2 = 8 letters remain. Unlike plain text, the cut
  // label gets no ellipsis.
  add("button 10 wide with a 20-column label: cut to 8, drawn at x + 1", v.button("abcdefghijklmnopqrst", 1),
      10, 1, none, [&](Scene& s) {
        s.fill_rounded_rect({0, 0, 10, 1}, theme.color(4), 0.4f);
        s.items.push_back(text_item("abcdefgh", 1, 0, theme.text()));
      });
  // The label starts at column (10 - 2) / 2 = 4 and row (3 - 1) / 2 = 1.
  add("short button label is centred", v.button("ok", 1), 10, 3, none, [&](Scene& s) {
    s.fill_rounded_rect({0, 0, 10, 3}, theme.color(4), 0.4f);
    s.items.push_back(text_item("ok", 4, 1, theme.text()));
  });
  // Id 0 is both focused and hovered. Fill 6 of the focused state wins over fill 5, which hover
  // alone gives in the next case.
  add(
      "focused and hovered button: fill 6 and an accent outline", v.button("ok", 1), 6, 1,
      [](State& st) { st.focus = st.hover = 0; },
      [&](Scene& s) {
        s.fill_rounded_rect({0, 0, 6, 1}, theme.color(6), 0.4f);
        s.stroke_rounded_rect({0, 0, 6, 1}, theme.accent(), 0.4f);
        s.items.push_back(text_item("ok", 2, 0, theme.text()));
      });
  add(
      "hovered button: fill 5", v.button("ok", 1), 6, 1, [](State& st) { st.hover = 0; },
      [&](Scene& s) {
        s.fill_rounded_rect({0, 0, 6, 1}, theme.color(5), 0.4f);
        s.items.push_back(text_item("ok", 2, 0, theme.text()));
      });
  // Selection shares fill 6 with focus but draws no outline; the label colour tells the two apart.
  add("selected button: fill 6 and an accent label", v.button("ok", 1).selected(), 6, 1, none, [&](Scene& s) {
    s.fill_rounded_rect({0, 0, 6, 1}, theme.color(6), 0.4f);
    s.items.push_back(text_item("ok", 2, 0, theme.accent()));
  });
  // Focus and hover are set on purpose, to show that being disabled overrides both of them.
  add(
      "disabled focused button: fill 7, muted label, no outline", v.button("ok", 1).disabled(), 6, 1,
      [](State& st) { st.focus = st.hover = 0; },
      [&](Scene& s) {
        s.fill_rounded_rect({0, 0, 6, 1}, theme.color(7), 0.4f);
        s.items.push_back(text_item("ok", 2, 0, theme.muted()));
      });
  // The corner radius is capped at a third of the box height: min(0.4, 0.8 / 3) is about 0.267, so
  // the cap applies here.
  const float rb = std::fmin(0.4f, 0.8f / 3.0f);
  add("checkbox one row high: box 1.6 x 0.8 at y + 0.1", v.checkbox("ok", false, 1), 10, 1, none,
      [&](Scene& s) {
        // The y offset is written as an expression, not as 0.1, because 1.0f - 0.8f is rounded in
        // float and the item lists are compared with ==.
        s.fill_rounded_rect({0, (1.0f - 0.8f) * 0.5f, 1.6f, 0.8f}, theme.color(7), rb);
        s.stroke_rounded_rect({0, (1.0f - 0.8f) * 0.5f, 1.6f, 0.8f}, theme.muted(), rb);
        // The label starts 0.7 columns after the 1.6 wide box: 1.6 + 0.7 = 2.3.
        s.items.push_back(text_item("ok", 2.3f, 0, theme.text()));
      });
  add(
      "checked, focused checkbox: accent box, check mark, accent label", v.checkbox("ok", true, 1), 10, 1,
      [](State& st) { st.focus = 0; },
      [&](Scene& s) {
        s.fill_rounded_rect({0, (1.0f - 0.8f) * 0.5f, 1.6f, 0.8f}, theme.accent(), rb);
        s.stroke_rounded_rect({0, (1.0f - 0.8f) * 0.5f, 1.6f, 0.8f}, theme.accent(), rb);
        // The mark is inset by 0.24 on the left and right and 0.12 at top and bottom, leaving 1.12
        // x 0.56. A cell counts as half as wide as it is high, so k = min(0.56, 0.56) / 24, and x
        // is scaled by 2k to keep the path square.
        const float iw = 1.6f - 0.48f, ih = 0.8f - 0.24f, k = std::fmin(iw * 0.5f, ih) / 24.0f;
        // The clip is the whole element rect, not the box of the check mark.
        s.push_clip({0, 0, 10, 1});
        // The last two numbers centre the 48k x 24k mark in the inset area. Here it fills that
        // area, so both centring terms come to about 0 and the mark starts near (0.24, 0.22).
        s.push_transform({2 * k, 0, 0, k, 0.24f + (iw - 48 * k) * 0.5f, 0.1f + 0.12f + (ih - 24 * k) * 0.5f});
        s.stroke_path(*check, 6 * k, Color{1, 1, 1, 1});
        s.pop_transform();
        s.pop_clip();
        s.items.push_back(text_item("ok", 2.3f, 0, theme.accent()));
      });
  // A spacer draws nothing, so the clip pair around the content is all that remains.
  add("scroll with content exactly as high: no thumb", v.scroll(v.spacer().height(Size::fixed(4))), 10, 4,
      none, [&](Scene& s) {
        s.push_clip({0, 0, 10, 4});
        s.pop_clip();
      });
  add("scroll with content 10 times taller: a thumb of max(h / 10, 1) - 0.3 rows",
      v.scroll(v.spacer().height(Size::fixed(40))), 10, 4, none, [&](Scene& s) {
        s.push_clip({0, 0, 10, 4});
        s.pop_clip();
        // Four visible rows of 40 would give a thumb of 4 / 10 = 0.4 rows, which is raised to 1
        // and then shortened by 0.3 to 0.7. It keeps 0.15 free at the top and at the right edge,
        // and is drawn after the clip is popped.
        s.fill_rounded_rect({10 - 0.85f, 0.15f, 0.7f, 0.7f}, alpha(theme.muted(), 0.7f), 0.35f);
      });
  // The content overflows exactly as in the case before, so only the flag can account for the
  // absent thumb.
  add("hidden scroll bar", v.scroll(v.spacer().height(Size::fixed(40))).hide_scrollbar(), 10, 4, none,
      [&](Scene& s) {
        s.push_clip({0, 0, 10, 4});
        s.pop_clip();
      });
  // A square image two rows high is four columns wide, because a cell is half as wide as it is
  // high. The spare two columns are split evenly, which gives x = 1.
  add("image of 16 x 16 pixels in 6 x 2 cells: scaled by 2, 4 x 2 cells at x + 1", v.image(bitmap), 6, 2,
      none, [&](Scene& s) {
        s.image({1, 0, 4, 2}, bitmap);
      });
  // An image has no single colour to fade, so its opacity is expressed as a push and pop around
  // it, whereas decorations have theirs worked into the colour.
  add("translucent image inside an opacity", v.image(bitmap).opacity(0.5f), 6, 2, none, [&](Scene& s) {
    s.push_opacity(0.5f);
    s.image({1, 0, 4, 2}, bitmap);
    s.pop_opacity();
  });
  // The 24-unit path is fitted to two rows, so k = 2 / 24. Its width of 48k = 4 columns fills the
  // rect and the offset is 0.
  add("icon with stroke 0 is filled", v.icon(icon_path, 0), 4, 2, none, [&](Scene& s) {
    const float k = 2.0f / 24.0f;
    s.push_clip({0, 0, 4, 2});
    s.push_transform({2 * k, 0, 0, k, 0, 0});
    s.fill_path(*gfx::svg::parse_path(icon_path), theme.text());
    s.pop_transform();
    s.pop_clip();
  });
  // The icon is again four columns wide, so in a rect of eight it is moved right by (8 - 4) / 2 =
  // 2.
  add("icon with a stroke, centred in a wider rect", v.icon(icon_path, 1.5f).text_color(red), 8, 2, none,
      [&](Scene& s) {
        const float k = 2.0f / 24.0f;
        s.push_clip({0, 0, 8, 2});
        s.push_transform({2 * k, 0, 0, k, 2, 0});
        // The line width is scaled along with the path: 2 x (2 / 24) x 1.5 = 0.25.
        s.stroke_path(*gfx::svg::parse_path(icon_path), 2 * k * 1.5f, red);
        s.pop_transform();
        s.pop_clip();
      });
  // The painter gets w = 4 and h = 3 for a rect of 8 x 3 cells; the transform doubles x, so a 4
  // wide fill covers all eight columns.
  add("canvas: painter in square units inside clip and transform",
      v.canvas([](Scene& s, float w, float h, float) {
        s.fill_rect({0, 0, w, h}, Color::rgb(0, 1, 0));
      }),
      8, 3, none, [&](Scene& s) {
        s.push_clip({0, 0, 8, 3});
        s.push_transform({2, 0, 0, 1, 0, 0});
        s.fill_rect({0, 0, 4, 3}, Color::rgb(0, 1, 0));
        s.pop_transform();
        s.pop_clip();
      });
  // The painter's green stays fully opaque in the item list. The opacity pair encloses the clip
  // and transform as well, so the pushes and pops must nest in exactly this order.
  add("translucent canvas: the painter's colours under the element's opacity",
      v.canvas([](Scene& s, float w, float h, float) {
         s.fill_rect({0, 0, w, h}, Color::rgb(0, 1, 0));
       }).opacity(0.25f),
      8, 3, none, [&](Scene& s) {
        s.push_opacity(0.25f);
        s.push_clip({0, 0, 8, 3});
        s.push_transform({2, 0, 0, 1, 0, 0});
        s.fill_rect({0, 0, 4, 3}, Color::rgb(0, 1, 0));
        s.pop_transform();
        s.pop_clip();
        s.pop_opacity();
      });
  // Opacity is multiplied into the alpha of each decoration, so no opacity pair is expected around
  // them.
  add("decorations in order: shadow, background, border; all at half opacity",
      v.spacer().shadow({red, 2, 1, 1}).background(red).border(red).radius(1).opacity(0.5f), 4, 2, none,
      [&](Scene& s) {
        s.shadow({0, 0, 4, 2}, alpha(red, 0.5f), 1, 2, 1, 1);
        s.fill_rounded_rect({0, 0, 4, 2}, alpha(red, 0.5f), 1);
        s.stroke_rounded_rect({0, 0, 4, 2}, alpha(red, 0.5f), 1);
      });
  // The one stroke is the accent ring; the red border must not appear as a second one.
  add(
      "focused element with a focus ring: accent ring instead of border", v.spacer().border(red).focus_ring(),
      4, 2, [](State& st) { st.focus = 0; },
      [&](Scene& s) {
        s.stroke_rounded_rect({0, 0, 4, 2}, theme.accent(), 0);
      });
  // Unlike a focus ring, a tab stop marks focus with a fill under the border, using the overlay
  // that a pressed element gets.
  add(
      "focused tab stop: the pressed overlay, the border kept", v.spacer().border(red).tab_stop(), 4, 2,
      [](State& st) { st.focus = 0; },
      [&](Scene& s) {
        s.fill_rounded_rect({0, 0, 4, 2}, theme.overlay_17(), 0);
        s.stroke_rounded_rect({0, 0, 4, 2}, red, 0);
      });
  // The hover transition of id 0 is planted at 0.5, and dt = 0 keeps it from advancing, so the
  // overlay is expected at exactly half strength.
  add(
      "hovered clickable element: the hover overlay after one step", v.spacer().on_click(1), 4, 2,
      [](State& st) {
        st.hover = 0;
        st.hover_transitions[0] = 0.5f;
        st.dt = 0;
      },
      [&](Scene& s) {
        s.fill_rounded_rect({0, 0, 4, 2}, alpha(theme.overlay_16(), 0.5f), 0);
      });
  add(
      "pressed clickable element: the pressed overlay", v.spacer().on_click(1), 4, 2,
      [](State& st) { st.press = ui::runtime::PressState{.target = 0}; },
      [&](Scene& s) {
        s.fill_rounded_rect({0, 0, 4, 2}, theme.overlay_17(), 0);
      });
  add(
      "press turned into a drag: no strong overlay", v.spacer().on_click(1), 4, 2,
      [](State& st) { st.press = ui::runtime::PressState{.target = 0, .dragging = true}; }, [](Scene&) {});
  add(
      "disabled clickable element: no hover overlay", v.spacer().on_click(1).disabled(), 4, 2,
      [](State& st) { st.hover = 0; }, [](Scene&) {});

  for (auto& c : cases) {
    // A new State for each case keeps focus, hover and transitions from leaking into the next one.
    State st;
    c.setup(st);
    ui::runtime::lower::LowerCtx ctx(st, 0);
    const gfx::Rect rect{0, 0, c.w, c.h};
    const auto node = ui::layout::layout(c.element.node(), rect, ui::layout::no_scroll(), false);
    // The same rect serves as layout area and as clip, so whatever reaches past w x h is cut. The
    // 0 is the element's id, which the setup callbacks rely on.
    ui::runtime::lower::lower(ctx, c.element.node(), node, 0, rect, 1.0f);
    // EXPECT rather than ASSERT, so one run reports all failing cases, each with both item lists.
    EXPECT_TRUE(ctx.out.scene.items == c.want.items) << c.what << "\n got:\n"
                                                     << dump(ctx.out.scene.items) << " want:\n"
                                                     << dump(c.want.items);
  }
}

TEST(LowerWidgets, SpansCutAtTheClipAndStopAtTheRightEdge) {
  FrameArena a;
  ui::View<int> v(a);
  const Color bg = Color::rgb(0, 0, 1), fg = Color::rgb(1, 0, 0);
  const auto spans = v.spans({Span{.text = "abcd", .bg = bg}, Span{.text = "ef", .fg = fg, .bold = true},
                              Span{.text = "ghij"}, Span{.text = "never"}});
  State st;
  ui::runtime::lower::LowerCtx ctx(st, 0);
  // The run starts left of the clip: "a" lies wholly outside, "b" is cut by
  // the edge at 1.5 and dropped; the right edge at 9 stops the runs.
  const ui::layout::LayoutNode node{{}, {0, 0, 20, 1}, {20, 1}};
  ui::runtime::lower::lower(ctx, spans.node(), node, 0, {1.5f, 0, 7.5f, 1}, 1.0f);
  Scene want;
  // The background shrinks with the letters: "abcd" covers columns 0 to 4, "cd" is kept, and so
  // the fill starts at 2 and is 2 wide.
  want.fill_rect({2, 0, 2, 1}, bg);
  want.items.push_back(text_item("cd", 2, 0, theme.text()));
  want.items.push_back(Item::Text{"ef", {4, 0}, fg, 1, 0, true, false, false, false});
  // "ghij" starts at column 6 and would end at 10, so "j" is cut at 9. The fourth span would start
  // at 10 and yields no item.
  want.items.push_back(text_item("ghi", 6, 0, theme.text()));
  EXPECT_TRUE(ctx.out.scene.items == want.items) << dump(ctx.out.scene.items);
}

TEST(LowerRegions, KindsFieldsAndFocusOrder) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  b.width = 40;
  b.height = 20;
  int wheel_calls = 0;
  auto root = v.column(v.text("title"), v.button("go", 7).on_secondary_click(8), v.checkbox("c", false, 9),
                       v.spacer()
                           .on_click(10)
                           .on_wheel([&](WheelEvent) {
                             ++wheel_calls;
                             return std::optional<int>(11);
                           })
                           .disabled()
                           .cursor(Cursor::Pointer),
                       v.row(v.text("in row")), v.row().focus_ring(),
                       v.text_input("val", [](std::string) { return 1; }).multiline(),
                       v.scroll(v.column(v.button("inner", 12))).hide_scrollbar());
  const auto out = b.build(root);
  std::vector<RegionKind> kinds;
  for (const auto& r : out.regions) kinds.push_back(r.kind);
  // The bare row registers nothing; the Scroll's region comes before its child's.
  EXPECT_EQ(kinds, (std::vector<RegionKind>{RegionKind::Text, RegionKind::Button, RegionKind::Checkbox,
                                            RegionKind::Plain, RegionKind::Text, RegionKind::Plain,
                                            RegionKind::TextInput, RegionKind::Scroll, RegionKind::Button}));
  // The fixed indices used from here on follow the order of the list above, so inserting an
  // element into the tree shifts them.
  const auto& button = out.regions[1];
  // Regions hold messages without the element's message type, so the test has to ask for int
  // again.
  EXPECT_EQ(button.on_click.get<int>(), 7);
  EXPECT_EQ(button.on_secondary_click.get<int>(), 8);
  EXPECT_EQ(button.cursor, ui::runtime::hit::no_cursor);
  EXPECT_EQ(out.regions[2].on_click.get<int>(), 9);

  const auto& disabled = out.regions[3];
  EXPECT_FALSE(disabled.on_click.has_value());
  ASSERT_TRUE(disabled.on_wheel);
  EXPECT_EQ(disabled.on_wheel(WheelEvent{}).get<int>(), 11);
  EXPECT_FALSE(disabled.focusable);
  // Cursor::Pointer is stored in the region as the plain number 1, and it survives being disabled.
  EXPECT_EQ(disabled.cursor, 1);

  const auto& input = out.regions[6];
  EXPECT_EQ(input.value, "val");
  EXPECT_TRUE(input.multiline);
  EXPECT_TRUE(input.on_change);
  EXPECT_TRUE(out.regions[7].hide_scrollbar);

  std::vector<std::uint64_t> focus_ids;
  for (const auto& f : out.focus) focus_ids.push_back(f.id);
  // Focus order is tree order: button, checkbox, row with a focus ring, text input and the button
  // inside the scroll. Texts, the disabled spacer and the scroll itself are left out.
  EXPECT_EQ(focus_ids, (std::vector<std::uint64_t>{out.regions[1].id, out.regions[2].id, out.regions[5].id,
                                                   out.regions[6].id, out.regions[8].id}));
  // Focusability is recorded twice, as a flag on the region and as an entry in the focus list; the
  // two must agree for each region.
  for (const auto& r : out.regions) {
    const bool listed = std::find(focus_ids.begin(), focus_ids.end(), r.id) != focus_ids.end();
    EXPECT_EQ(r.focusable, listed);
  }
}

TEST(LowerRegions, DisabledElementsKeepOnlyPassiveHandlers) {
  FrameArena a;
  ui::View<int> v(a);
  // A generic lambda that fits the handlers with one argument; those with two arguments need their
  // own lambdas below.
  const auto none = [](auto) { return std::optional<int>(); };
  auto make = [&](bool disabled) {
    return v.spacer()
        .on_click(1)
        .on_secondary_click(2)
        .on_focus(3)
        .on_blur(4)
        .on_click_outside(5)
        .on_key(U'k', 6)
        .drag_payload(7)
        .on_key_event([](const gfx::input::InputEvent&) { return std::optional<int>(); })
        .on_file_drop(none)
        .on_secondary([](float, float) { return std::optional<int>(); })
        .on_pointer(none)
        .on_drop([](std::uint64_t, DropPhase) { return std::optional<int>(); })
        .on_wheel(none)
        .on_scroll(none)
        .blur_on_escape()
        .cursor(Cursor::Text)
        .focus_ring()
        .disabled(disabled);
  };
  struct Field {
    const char* name;
    std::function<bool(const HitRegion&)> present;
    // Whether the property must still be there once the element is disabled; on an enabled element
    // it is expected in any case.
    bool when_disabled;
  };
  // A handler is covered only if it is set in make and has a row here. The rows marked false come
  // first, those that outlive disabling after them.
  const Field fields[] = {
      {"on_click", [](const HitRegion& r) { return r.on_click.has_value(); }, false},
      {"on_secondary_click", [](const HitRegion& r) { return r.on_secondary_click.has_value(); }, false},
      {"key bindings", [](const HitRegion& r) { return !r.keys.empty(); }, false},
      {"drag payload", [](const HitRegion& r) { return r.drag_payload.has_value(); }, false},
      {"on_key_event", [](const HitRegion& r) { return bool(r.on_key_event); }, false},
      {"on_file_drop", [](const HitRegion& r) { return bool(r.on_file_drop); }, false},
      {"on_secondary", [](const HitRegion& r) { return bool(r.on_secondary); }, false},
      {"on_drop", [](const HitRegion& r) { return bool(r.on_drop); }, false},
      {"focusable", [](const HitRegion& r) { return r.focusable; }, false},
      {"on_focus", [](const HitRegion& r) { return r.on_focus.has_value(); }, true},
      {"on_blur", [](const HitRegion& r) { return r.on_blur.has_value(); }, true},
      {"on_click_outside", [](const HitRegion& r) { return r.on_click_outside.has_value(); }, true},
      {"on_pointer", [](const HitRegion& r) { return bool(r.on_pointer); }, true},
      {"on_wheel", [](const HitRegion& r) { return bool(r.on_wheel); }, true},
      {"on_scroll", [](const HitRegion& r) { return bool(r.on_scroll); }, true},
      {"blur on Escape", [](const HitRegion& r) { return r.blur_on_escape; }, true},
      {"cursor", [](const HitRegion& r) { return r.cursor == 2; }, true},
      {"focus ring", [](const HitRegion& r) { return r.focus_ring; }, true},
  };
  for (const bool disabled : {false, true}) {
    Builder b;
    const auto out = b.build(make(disabled));
    // ASSERT, because regions[0] is read right below.
    ASSERT_EQ(out.regions.size(), 1u);
    EXPECT_EQ(out.focus.size(), disabled ? 0u : 1u);
    for (const auto& f : fields) {
      // In the enabled pass each property must be present, which also proves that its check can
      // succeed before the disabled pass expects some of them to be gone.
      EXPECT_EQ(f.present(out.regions[0]), !disabled || f.when_disabled)
          << f.name << (disabled ? " (disabled)" : "");
    }
  }
  // A disabled Button and Checkbox carry no message either.
  Builder b;
  const auto out = b.build(v.column(v.button("b", 1).disabled(), v.checkbox("c", true, 2).disabled()));
  ASSERT_EQ(out.regions.size(), 2u);
  EXPECT_FALSE(out.regions[0].on_click.has_value());
  EXPECT_FALSE(out.regions[1].on_click.has_value());
  EXPECT_TRUE(out.focus.empty());
}

TEST(LowerRegions, ContainerRegistersOnlyForHandlersThatNeedOne) {
  FrameArena a;
  ui::View<int> v(a);
  struct Case {
    const char* what;
    El element;
    bool registers;
  };
  // Focus and scroll handlers alone do not make a container a hit target, while a click, key,
  // pointer or drag handler, a focus ring or a tab stop does.
  Case cases[] = {
      {"bare", v.column(), false},
      {"on_focus alone", v.column().on_focus(1), false},
      {"on_scroll alone", v.row().on_scroll([](ScrollInfo) { return std::optional<int>(); }), false},
      {"on_click", v.column().on_click(1), true},
      {"key binding", v.wrap().on_key(U'x', 1), true},
      {"click outside", v.column().on_click_outside(1), true},
      {"drag payload", v.column().drag_payload(5), true},
      {"pointer", v.column().on_pointer([](PointerEvent) { return std::optional<int>(); }), true},
      {"focus ring", v.column().focus_ring(), true},
      {"tab stop", v.column().tab_stop(), true},
  };
  for (auto& c : cases) {
    Builder b;
    EXPECT_EQ(b.build(c.element).regions.size(), c.registers ? 1u : 0u) << c.what;
  }
}

TEST(LowerLayers, LayerNumbersAndAnyLayer) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  // Base button, then Layers with three children, the second of which holds
  // a nested Layers; the third child is marked any_layer.
  auto root = v.column(
      v.button("base", 0).id("base"),
      v.layers(v.button("l0", 0).id("l0"), v.layers(v.button("n0", 0).id("n0"), v.button("n1", 0).id("n1")),
               v.button("l2", 0).id("l2").any_layer()),
      v.button("after", 0).id("after"));
  const auto out = b.build(root);
  // The result of region_of is dereferenced unchecked, so the key must belong to an element that
  // registers a region.
  const auto layer = [&](const char* k) { return region_of(out, key_id(k))->layer; };
  EXPECT_EQ(layer("base"), 0u);
  EXPECT_EQ(layer("l0"), 0u);
  EXPECT_EQ(layer("n0"), 1u);
  EXPECT_EQ(layer("n1"), 2u);  // opened inside the second child
  // The first child of a Layers keeps the current number and each later one takes the next unused
  // number. The nested Layers has used up 2, so the third child gets 3 although it is only the
  // second new layer at its own level.
  EXPECT_EQ(layer("l2"), 3u);  // above every number handed out before
  // The number falls back to 0 once the Layers has been lowered.
  EXPECT_EQ(layer("after"), 0u);
  EXPECT_TRUE(region_of(out, key_id("l2"))->any_layer);
  EXPECT_FALSE(region_of(out, key_id("after"))->any_layer);
  // The highest number is 3, but it belongs to the any_layer button, which does not count towards
  // the top layer.
  EXPECT_EQ(ui::runtime::hit::top_layer(out.regions), 2u);
  for (const auto& f : out.focus) EXPECT_EQ(f.layer, region_of(out, f.id)->layer);
}

TEST(LowerRegions, TerminalRegionsCoverTheWholeCellsTheyTouch) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b{.width = 20, .height = 6, .cell_mode = true};
  // A button pushed half a cell right starts between two cells; one pushed
  // below the clip keeps its empty region.
  auto root = v.column(v.row(v.button("go", 1).id("go")).padding(0, 0, 0, 7.5f),
                       v.spacer().height(Size::fixed(9)), v.button("below", 2).id("below"));
  const auto out = b.build(root);
  const auto* go = region_of(out, key_id("go"));
  const auto* below = region_of(out, key_id("below"));
  ASSERT_NE(go, nullptr);
  ASSERT_NE(below, nullptr);
  const auto whole = [](float v) { return v > 0 && v == std::floor(v); };
  // The left edge 7.5 is rounded down to 7, and the size must come out as whole, non-zero cells.
  EXPECT_TRUE(go->rect.x == 7 && go->rect.y == 0 && whole(go->rect.w) && whole(go->rect.h))
      << fmt::format("{}", go->rect);
  // The product is 0 if either side is 0, so the test leaves open which one collapses.
  EXPECT_EQ(below->rect.w * below->rect.h, 0.0f);
}

TEST(LowerClip, ElementOutsideTheClipKeepsRegionAndFocusButDrawsNothing) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  b.width = 20;
  b.height = 4;
  // The spacer takes six rows of a four-row view, so both the button and the text start below the
  // clip.
  auto root = v.column(v.spacer().height(Size::fixed(6)), v.button("below", 1).id("below"),
                       v.text("also below").background(Color::rgb(1, 0, 0)));
  const auto out = b.build(root);
  EXPECT_TRUE(out.scene.items.empty()) << dump(out.scene.items);
  const auto* r = region_of(out, key_id("below"));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rect.w * r->rect.h, 0.0f);
  EXPECT_TRUE(r->focusable);
  EXPECT_EQ(out.focus.size(), 1u);
}

TEST(LowerFocus, AutofocusOnFirstAppearanceAndFocusTokens) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  auto view = [&](std::uint64_t token, bool second) {
    // The label has five characters but takes six bytes in UTF-8, so a caret counted in bytes
    // would end up at 6.
    auto root = v.column(v.button("h\u00e9llo", 1).id("auto").autofocus());
    if (second) root.child(v.button("tok", 2).id("tok").focus_on(token));
    return root;
  };
  b.build(view(0, false));  // the very first build: nothing was seen before
  EXPECT_EQ(b.state.focus, key_id("auto"));
  EXPECT_EQ(b.state.carets[key_id("auto")], 5u);  // characters, not bytes

  // Focus is cleared so that a second autofocus would be visible as a new value.
  b.state.focus.reset();
  b.build(view(1, true));  // still present: autofocus does not fire again; first token moves nothing
  EXPECT_FALSE(b.state.focus.has_value());
  // A selection anchor is planted so that the next build has something to remove: focusing by
  // token must also drop the selection.
  b.state.anchors[key_id("tok")] = 1;
  b.build(view(2, true));  // a new token focuses with the caret at the end
  EXPECT_EQ(b.state.focus, key_id("tok"));
  EXPECT_EQ(b.state.carets[key_id("tok")], 3u);
  EXPECT_FALSE(b.state.anchors.contains(key_id("tok")));
}

// The opacity the first drawn item of a view is seen under: a colour's alpha.
float first_alpha(const ui::runtime::lower::Lowered& out) {
  // A fade is multiplied into the fill colour, so its alpha is the opacity. An item of another
  // kind gives -1, which no expected alpha equals, and an empty scene throws in at().
  const auto* f = out.scene.items.at(0).get_if<Item::FillRect>();
  return f != nullptr ? f->color.a : -1.0f;
}

TEST(LowerAnimation, FadeInFromFirstAppearance) {
  FrameArena a;
  ui::View<int> v(a);
  const Color red = Color::rgb(1, 0, 0);
  struct Step {
    float now;
    float alpha;
  };
  Builder c;
  auto box = [&] {
    return v.spacer().width(Size::fixed(2)).height(Size::fixed(1)).background(red).fade_in(1.0f);
  };
  // A build without the box comes first, so that its first appearance falls at time 1, not at the
  // start.
  c.build(v.column(), 0);
  // The expected alpha is (now - 1) / 1, held at 1 from time 2 on. At alpha 0 the fill must still
  // be in the list, or first_alpha would throw.
  for (const Step s : {Step{1.0f, 0.0f}, Step{1.5f, 0.5f}, Step{2.0f, 1.0f}, Step{3.0f, 1.0f}}) {
    const auto out = c.build(v.column(box()), s.now);
    EXPECT_FLOAT_EQ(first_alpha(out), s.alpha) << s.now;
  }
  EXPECT_FALSE(c.state.first_seen.empty());

  // Already on screen in the last build, but without a first-seen time:
  // full opacity at once.
  Builder d;
  // The spacer has the same place in the tree, and so the same id, as the fading box later, but no
  // fade_in. It counts as seen without getting a start time.
  d.build(v.column(v.spacer().width(Size::fixed(2)).height(Size::fixed(1)).background(red)), 0);
  EXPECT_FLOAT_EQ(first_alpha(d.build(v.column(box()), 5.0f)), 1.0f);

  // A duration of 0 or less: full opacity, no slide.
  Builder e;
  // As the root it fills the Builder's default view of 40 x 12, and its origin stays at (0, 0)
  // despite the offset of (5, 5).
  const auto out = e.build(v.spacer().background(red).fade_in(0).slide_in({5, 5}), 0);
  EXPECT_TRUE((out.scene.items == std::vector<Item>{Item::FillRect{{0, 0, 40, 12}, red, 0}}))
      << dump(out.scene.items);
}

TEST(LowerAnimation, SlideInEasesIntoPlaceByWholeCells) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  // The slide has no duration of its own; it runs over the time given to fade_in.
  const auto box = [&] {
    return v.spacer()
        .width(Size::fixed(2))
        .height(Size::fixed(1))
        .background(Color::rgb(1, 0, 0))
        .fade_in(1)
        .slide_in({8, 0});
  };
  // Only a Spacer moves fractionally; a text moves by whole cells.
  const auto text = [&] { return v.text("t").fade_in(1).slide_in({8, 0}); };
  auto out = b.build(v.column(box()), 0);  // first appearance: the whole offset
  EXPECT_EQ(out.scene.items.at(0).get_if<Item::FillRect>()->rect.x, 8.0f);
  out = b.build(v.column(box()), 0.5f);  // (1 - 0.5)^3 = 0.125 of 8: one cell
  ASSERT_TRUE(out.scene.items.at(0).is<Item::FillRect>()) << dump(out.scene.items);
  EXPECT_EQ(out.scene.items[0].get_if<Item::FillRect>()->rect.x, 1.0f);
  Builder c;
  c.build(v.column(text()), 0);
  out = c.build(v.column(text()), 0.25f);  // 0.421875 x 8 = 3.375: three cells
  // The text item keeps its laid-out position and is moved by a transform, while the spacer's fill
  // carries the offset in its own rect.
  ASSERT_TRUE(out.scene.items.at(0).is<Item::PushTransform>()) << dump(out.scene.items);
  EXPECT_EQ(out.scene.items[0].get_if<Item::PushTransform>()->transform, gfx::Transform::translate(3, 0));
}

TEST(LowerAnimation, KeyedElementGlidesToItsNewRect) {
  FrameArena a;
  ui::View<int> v(a);
  Builder b;
  // The height of the first spacer is the only thing that changes between builds, so it moves both
  // keyed elements by the same amount.
  auto view = [&](float top) {
    return v.column(v.spacer().height(Size::fixed(top)), v.text("moving").id("m").fade_in(1.0f),
                    v.spacer()
                        .id("s")
                        .height(Size::fixed(2))
                        .width(Size::fixed(2))
                        .background(Color::rgb(1, 0, 0))
                        .fade_in(1.0f));
  };
  b.build(view(0), 0);
  // At time 2 the fade of length 1 that began at 0 is over, so what moves afterwards comes from
  // the changed layout alone.
  b.build(view(0), 2);             // settled
  auto out = b.build(view(4), 2);  // layout moves both down by 4: the transition starts
  // The transition starts at the time of the build that saw the new rect and lasts as long as the
  // fade, 2 + 1 = 3; frames are needed until then.
  EXPECT_EQ(b.state.rect_transitions[key_id("m")].start, 2.0f);
  EXPECT_EQ(b.state.animate_until, 3.0f);
  // Half the duration later it is 0.875 of the way: 3.5 of 4 rows, so the
  // text is drawn half a row above its layout rect, rounded away from zero.
  out = b.build(view(4), 2.5f);
  const auto* t = out.scene.items.at(0).get_if<Item::PushTransform>();
  ASSERT_NE(t, nullptr) << dump(out.scene.items);
  EXPECT_EQ(t->transform, gfx::Transform::translate(0, -1));
  // The spacer glides fractionally: 0.875 x 4 = 3.5 rows down from row 1.
  const Item* fill = nullptr;
  // The text's transform and items come before the fill, so it is searched for by kind rather than
  // by index.
  for (const auto& it : out.scene.items)
    if (it.is<Item::FillRect>()) fill = &it;
  ASSERT_NE(fill, nullptr);
  EXPECT_FLOAT_EQ(fill->get_if<Item::FillRect>()->rect.y, 1.0f + 3.5f);
}

}  // namespace
