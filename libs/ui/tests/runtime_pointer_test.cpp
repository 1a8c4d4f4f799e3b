// Pointer input through dispatch_input against hand-made hit regions: each
// case lays out a few regions, sends a sequence of events and checks the
// messages and the interaction state they leave.

#include "ui/runtime/pointer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "ui/runtime/dispatch.hpp"
#include "ui/runtime/editing.hpp"
#include "ui/runtime/scroll.hpp"

namespace {

using gfx::Rect;
using gfx::Vec2;
using gfx::input::InputEvent;
using ui::element::DropPhase;
using ui::element::KeyBinding;
using ui::element::MsgBox;
using ui::element::PointerEvent;
using ui::runtime::State;
using ui::runtime::hit::HitRegion;
using ui::runtime::hit::RegionKind;
using Log = std::vector<std::string>;

MsgBox msg(std::string s) { return MsgBox(std::move(s)); }

InputEvent down(float x, float y) { return InputEvent::MouseDown{{x, y}}; }
InputEvent up(float x, float y) { return InputEvent::MouseUp{{x, y}}; }
InputEvent moved(float x, float y) { return InputEvent::MouseMove{{x, y}}; }
InputEvent wheel(float x, float y, float dx, float dy, bool precise = false) {
  return InputEvent::Wheel{precise, {x, y}, {dx, dy}};
}

std::string fmt_pointer(const char* name, PointerEvent e) {
  return std::string(name) + " " + std::to_string(e.phase) + " " + std::to_string(static_cast<int>(e.x)) +
         "," + std::to_string(static_cast<int>(e.y));
}

struct Pad {
  State st;
  std::vector<HitRegion> regions;

  HitRegion& add(std::uint64_t id, Rect rect, RegionKind kind = RegionKind::Plain, std::uint32_t layer = 0) {
    HitRegion& r = regions.emplace_back();
    r.id = id;
    r.rect = rect;
    r.kind = kind;
    r.layer = layer;
    return r;
  }
  HitRegion& button(std::uint64_t id, Rect rect, const char* name, std::uint32_t layer = 0) {
    HitRegion& r = add(id, rect, RegionKind::Button, layer);
    r.focusable = true;
    r.on_click = msg(name);
    return r;
  }
  HitRegion& scroll(std::uint64_t id, Rect rect, Vec2 content) {
    HitRegion& r = add(id, rect, RegionKind::Scroll);
    r.content = content;
    return r;
  }

  // One dispatch call per event at time `now`.
  Log send(std::vector<InputEvent> events, float now = 0) {
    st.hit_grid.rebuild(regions, 80, 24);
    Log log;
    for (const InputEvent& e : events) {
      st.now = now;
      std::vector<MsgBox> out;
      ui::runtime::dispatch_input(st, regions, {}, e, out);
      for (MsgBox& m : out) log.push_back(m.take<std::string>());
    }
    return log;
  }
};

// ---- Primary press, release, move ---------------------------------------

TEST(PointerTest, ClickNeedsPressAndReleaseWithinOneCell) {
  struct Case {
    Vec2 release;
    float later;  // seconds between press and release: never matters
    Log expected;
  };
  const Case cases[] = {
      {{5, 2}, 0, {"ok"}}, {{5.9f, 2.9f}, 30, {"ok"}}, {{4.01f, 1.01f}, 0, {"ok"}}, {{6, 2}, 0, {}},
      {{5, 1}, 0, {}},     {{8, 2.5f}, 0, {}},
  };
  for (const Case& c : cases) {
    Pad pad;
    pad.button(1, {2, 1, 10, 3}, "ok");
    Log log = pad.send({down(5, 2)}, 1);
    const Log rest = pad.send({moved(c.release.x, c.release.y), up(c.release.x, c.release.y)}, 1 + c.later);
    log.insert(log.end(), rest.begin(), rest.end());
    EXPECT_EQ(log, c.expected) << c.release.x << "," << c.release.y;
    EXPECT_FALSE(pad.st.press);
    if (!c.expected.empty()) {
      EXPECT_EQ(pad.st.focus, 1u);
    }
  }
}

TEST(PointerTest, DragOnButtonInsideScrollAreaScrollsInsteadOfClicking) {
  Pad pad;
  pad.scroll(10, {0, 0, 20, 10}, {20, 40});
  pad.button(1, {2, 2, 10, 1}, "ok");
  EXPECT_EQ(pad.send({down(5, 2.5f)}, 1), Log{});
  EXPECT_EQ(pad.st.held_scroll, 10u);
  EXPECT_EQ(pad.send({moved(5, 2)}, 1.01f), Log{});  // inside the threshold
  EXPECT_EQ(ui::runtime::scroll::offset(pad.st, 10).y, 0);
  EXPECT_EQ(pad.send({moved(5, 0.5f)}, 1.02f), Log{});
  EXPECT_FLOAT_EQ(ui::runtime::scroll::offset(pad.st, 10).y, 1.5f);  // the whole move from the last position
  EXPECT_EQ(pad.send({up(5, 0.5f)}, 1.03f), Log{});
  EXPECT_FALSE(pad.st.held_scroll);
  // A quick release keeps the fling going up the content.
  ASSERT_TRUE(pad.st.scroll_velocities.contains(10));
  EXPECT_GT(pad.st.scroll_velocities.at(10).y, 2.0f);
}

TEST(PointerTest, FlingNeedsSpeedRecentMoveAndOverflow) {
  struct Case {
    Vec2 content;
    float release_after;  // seconds after the last move
    float distance;       // cells moved in 0.02 s
    bool flings;
  };
  const Case cases[] = {
      {{20, 40}, 0.05f, 2, true},
      {{20, 40}, 0.2f, 2, false},       // paused before the release
      {{20, 40}, 0.05f, 0.05f, false},  // too slow (after the threshold)
      {{20, 8}, 0.05f, 2, false},       // content fits: nothing to fling
  };
  for (const Case& c : cases) {
    Pad pad;
    pad.scroll(10, {0, 0, 20, 10}, c.content);
    pad.send({down(5, 5)}, 1);
    pad.send({moved(5, 3.5f)}, 1.5f);  // crosses the threshold slowly
    pad.send({moved(5, 3.5f - c.distance)}, 1.52f);
    pad.send({up(5, 3.5f - c.distance)}, 1.52f + c.release_after);
    EXPECT_EQ(pad.st.scroll_velocities.contains(10), c.flings) << c.release_after << " " << c.distance;
    if (c.content.y <= 10) {
      EXPECT_EQ(ui::runtime::scroll::offset(pad.st, 10).y, 0);
    }
  }
}

TEST(PointerTest, ReleaseOutsideSendsClickOutsideOfTopLayer) {
  Pad pad;
  pad.button(1, {0, 0, 10, 1}, "base");  // below the modal
  HitRegion& panel = pad.add(2, {20, 5, 20, 10}, RegionKind::Plain, 1);
  panel.on_click_outside = msg("close");
  pad.button(3, {22, 6, 6, 1}, "save", 1);
  struct Case {
    Vec2 press, release;
    Log expected;
  };
  const Case cases[] = {
      {{23, 6.5f}, {23, 6.5f}, {"save"}}, {{23, 6.5f}, {23.5f, 6.9f}, {"save"}},
      {{23, 6.5f}, {5, 0.5f}, {"close"}},  // released outside the button and the panel
      {{23, 6.5f}, {30, 10}, {}},          // left the button, still inside the panel
      {{5, 0.5f}, {5, 0.5f}, {"close"}},   // the base layer is not live: empty space for the modal
      {{25, 10}, {25, 10}, {}},            // empty space inside the panel
  };
  for (const Case& c : cases) {
    pad.st.press.reset();
    Log log = pad.send({down(c.press.x, c.press.y), up(c.release.x, c.release.y)});
    EXPECT_EQ(log, c.expected) << c.press.x << " -> " << c.release.x;
  }
}

TEST(PointerTest, LowerLayersAreIgnoredUnlessAnyLayer) {
  Pad pad;
  HitRegion& low = pad.button(1, {0, 0, 10, 2}, "low");
  low.on_pointer =
      ui::element::PointerFn([](PointerEvent e) { return e.phase == 3 ? msg("hover low") : MsgBox(); });
  HitRegion& title = pad.button(2, {0, 3, 10, 1}, "title");
  title.any_layer = true;
  pad.add(3, {30, 10, 10, 5}, RegionKind::Plain, 2).on_click_outside = msg("outside");
  EXPECT_EQ(pad.send({down(5, 1), up(5, 1)}), (Log{"outside"}));
  EXPECT_EQ(pad.send({moved(5, 1)}), Log{});
  EXPECT_FALSE(pad.st.hover);
  EXPECT_EQ(pad.send({down(5, 3.5f), up(5, 3.5f)}), (Log{"title"}));
  EXPECT_FALSE(pad.st.focus) << "an any-layer region never takes the focus";
  EXPECT_EQ(pad.send({moved(5, 3.5f)}), Log{});
  EXPECT_EQ(pad.st.hover, 2u);
}

// A card that blocks the pointer (any-layer, like a notice) over a modal
// panel and the page: nothing beneath the card takes input in its rect,
// what lies on it does, and beside it everything works as before.
TEST(PointerTest, BlockingRegionHidesWhatLiesBeneathIt) {
  const auto make = [] {
    Pad pad;
    pad.scroll(1, {0, 0, 80, 24}, {80, 100});  // the page, on the base layer
    HitRegion& panel = pad.add(2, {0, 0, 60, 24}, RegionKind::Plain, 1);
    panel.on_click_outside = msg("close");
    HitRegion& under = pad.button(3, {0, 10, 60, 4}, "under", 1);
    under.on_secondary_click = msg("menu");
    under.on_pointer =
        ui::element::PointerFn([](PointerEvent e) { return e.phase == 3 ? msg("hover") : MsgBox(); });
    pad.scroll(4, {0, 14, 60, 10}, {60, 50}).layer = 1;  // a list in the panel
    HitRegion& card = pad.add(5, {40, 12, 30, 6}, RegionKind::Plain, 2);
    card.any_layer = true;
    card.blocks_pointer = true;
    HitRegion& x = pad.button(6, {66, 13, 2, 1}, "dismiss", 2);
    x.any_layer = true;
    return pad;
  };
  struct Case {
    const char* what;
    std::vector<InputEvent> events;
    Log expected;
    std::optional<std::uint64_t> focus;
  };
  const std::vector<Case> cases = {
      {"click on the card over the button", {down(45, 12.5f), up(45, 12.5f)}, {}, {}},
      {"click on the card beside the panel", {down(65, 17), up(65, 17)}, {}, {}},
      {"click on what lies on the card", {down(66.5f, 13.5f), up(66.5f, 13.5f)}, {"dismiss"}, {}},
      {"click beside the card", {down(20, 12), up(20, 12)}, {"under"}, 3},
      {"click outside the panel and the card", {down(75, 5), up(75, 5)}, {"close"}, {}},
      {"press on the button, release on the card", {down(44.5f, 12), up(45, 12.5f)}, {}, {}},
      {"press on the card, release on the button", {down(40.5f, 12.5f), up(39.8f, 12.5f)}, {}, {}},
      {"hover over the card", {moved(45, 12.5f)}, {}, {}},
      {"hover beside the card", {moved(20, 12)}, {"hover"}, {}},
      {"secondary press on the card", {InputEvent::RightMouseDown{{45, 12.5f}}}, {}, {}},
      {"secondary press beside it", {InputEvent::RightMouseDown{{20, 12}}}, {"menu"}, {}},
  };
  for (const Case& c : cases) {
    Pad pad = make();
    EXPECT_EQ(pad.send(c.events), c.expected) << c.what;
    EXPECT_EQ(pad.st.focus, c.focus) << c.what;
  }

  // The hover leaves the button when the pointer moves onto the card.
  Pad pad = make();
  pad.send({moved(20, 12)});
  EXPECT_EQ(pad.st.hover, 3u);
  pad.send({moved(45, 12.5f)});
  EXPECT_FALSE(pad.st.hover);

  // The wheel over the card scrolls nothing beneath, latched or not; beside
  // it the list scrolls.
  pad.send({wheel(45, 16, 0, 2)}, 1.0f);
  EXPECT_TRUE(pad.st.scroll_targets.empty());
  pad.send({wheel(20, 16, 0, 2)}, 2.0f);
  EXPECT_EQ(pad.st.scroll_targets.at(4).y, 2);
  pad.send({wheel(45, 16, 0, 2)}, 2.1f);  // within the latch time
  EXPECT_EQ(pad.st.scroll_targets.at(4).y, 2);
  // A drag that starts on the card scrolls nothing either.
  pad.send({down(45, 17), moved(45, 13), up(45, 13)}, 3.0f);
  EXPECT_EQ(ui::runtime::scroll::offset(pad.st, 4).y, 0);
}

TEST(PointerTest, PointerCallbackCapturesTheDrag) {
  Pad pad;
  HitRegion& bar = pad.add(1, {0, 0, 40, 1});
  bar.on_pointer = ui::element::PointerFn([](PointerEvent e) { return msg(fmt_pointer("bar", e)); });
  HitRegion& canvas = pad.add(2, {4, 2, 20, 10}, RegionKind::Canvas);
  canvas.on_pointer = ui::element::PointerFn([](PointerEvent e) { return msg(fmt_pointer("canvas", e)); });
  EXPECT_EQ(pad.send({down(10, 0.5f)}), (Log{"bar 0 10,0"}));
  EXPECT_EQ(pad.st.capture, 1u);
  EXPECT_FALSE(pad.st.press);
  // Far outside the bar, over the canvas: still the bar's.
  EXPECT_EQ(pad.send({moved(12, 5), moved(70, 20)}), (Log{"bar 1 12,5", "bar 1 70,20"}));
  EXPECT_EQ(pad.send({up(71, 21)}), (Log{"bar 2 71,21"}));
  EXPECT_FALSE(pad.st.capture);
  // Not captured any more: the canvas under the pointer hovers, x in half units.
  EXPECT_EQ(pad.send({moved(14, 3)}), (Log{"canvas 3 5,1"}));
  EXPECT_EQ(pad.st.hover, 2u);
  EXPECT_EQ(pad.send({down(14, 3)}), (Log{"canvas 0 5,1"}));
}

TEST(PointerTest, ClickAndDragPlaceTheCaretOfATextInput) {
  Pad pad;
  HitRegion& in = pad.add(7, {0, 0, 30, 1}, RegionKind::TextInput);
  in.focusable = true;
  in.value = "hello world";
  pad.st.anchors[7] = 1;
  pad.send({down(5, 0.5f), up(5, 0.5f)});
  EXPECT_EQ(pad.st.focus, 7u);
  EXPECT_EQ(pad.st.carets.at(7), 3u);
  EXPECT_FALSE(pad.st.anchors.contains(7));
  EXPECT_EQ(pad.st.ime_serial, 1u);
  // A drag selects from the press to the pointer; text under the input is
  // not selected.
  pad.send({down(4, 0.5f), moved(7, 0.5f), moved(10, 0.5f)});
  EXPECT_EQ(pad.st.anchors.at(7), 2u);
  EXPECT_EQ(pad.st.carets.at(7), 8u);
  EXPECT_EQ(pad.send({up(11, 0.5f)}), Log{});
  EXPECT_EQ(pad.st.carets.at(7), 9u);
  EXPECT_FALSE(pad.st.selection);
}

TEST(PointerTest, DragAndDropEntersLeavesAndDrops) {
  Pad pad;
  pad.add(1, {0, 0, 10, 3}).drag_payload = 42;
  HitRegion& bin = pad.add(2, {20, 0, 10, 3});
  bin.on_drop = ui::element::DropFn([](std::uint64_t p, DropPhase ph) {
    return msg(std::to_string(p) + " " + std::to_string(static_cast<int>(ph)));
  });
  EXPECT_EQ(pad.send({down(5, 1), moved(5.5f, 1)}), Log{});
  EXPECT_EQ(pad.st.drop_target.tag, ui::runtime::DropTarget::Tag::NoDrag);
  EXPECT_EQ(pad.send({moved(7, 1)}), Log{});
  EXPECT_EQ(pad.st.drop_target.tag, ui::runtime::DropTarget::Tag::NoneYet);
  EXPECT_EQ(pad.send({moved(21, 1), moved(22, 1)}), (Log{"42 0"}));
  EXPECT_EQ(pad.st.hover, 2u);
  EXPECT_EQ(pad.send({moved(15, 1), moved(25, 1)}), (Log{"42 1", "42 0"}));
  EXPECT_EQ(pad.send({up(25, 2)}), (Log{"42 2"}));
  EXPECT_EQ(pad.st.drop_target.tag, ui::runtime::DropTarget::Tag::NoDrag);
  // Released off the target after entering it: a leave.
  EXPECT_EQ(pad.send({down(5, 1), moved(25, 1), up(40, 1)}), (Log{"42 0", "42 1"}));
  // Released without any target: nothing.
  EXPECT_EQ(pad.send({down(5, 1), moved(12, 1), up(12, 1)}), Log{});
}

TEST(PointerTest, SecondaryPressPinchAndDroppedFiles) {
  Pad pad;
  HitRegion& menu = pad.add(1, {0, 0, 40, 10});
  menu.on_secondary_click = msg("menu");
  menu.on_key_event = ui::element::KeyEventFn(
      [](const InputEvent& e) { return e.is<InputEvent::Pinch>() ? msg("zoom") : MsgBox(); });
  HitRegion& canvas = pad.add(2, {10, 2, 10, 4}, RegionKind::Canvas);
  canvas.on_secondary = ui::element::SecondaryFn([](float x, float y) {
    return x < 2 ? msg("canvas " + std::to_string(static_cast<int>(x)) + "," +
                       std::to_string(static_cast<int>(y)))
                 : MsgBox();
  });
  EXPECT_EQ(pad.send({InputEvent::RightMouseDown{{12, 3}}}), (Log{"canvas 1,1"}));
  EXPECT_EQ(pad.send({InputEvent::RightMouseDown{{18, 3}}}), (Log{"menu"}));  // the canvas declined
  EXPECT_EQ(pad.send({InputEvent::RightMouseDown{{50, 3}}}), Log{});

  Pad fresh;
  fresh.regions = pad.regions;
  EXPECT_EQ(fresh.send({InputEvent::Pinch{0.1}}), Log{}) << "no pointer position yet";
  EXPECT_EQ(fresh.send({moved(5, 5), InputEvent::Pinch{0.1}}), (Log{"zoom"}));

  EXPECT_EQ(pad.send({InputEvent::FileDropped{"/tmp/a"}}), Log{});
  HitRegion& low = pad.add(3, {0, 0, 5, 5});
  low.on_file_drop = ui::element::FileDropFn([](std::string_view p) { return msg(std::string(p)); });
  pad.add(4, {50, 10, 5, 5}, RegionKind::Plain, 1);  // a higher layer hides it
  EXPECT_EQ(pad.send({InputEvent::FileDropped{"/tmp/a"}}), Log{});
  pad.regions.pop_back();
  EXPECT_EQ(pad.send({InputEvent::FileDropped{"/tmp/a"}}), (Log{"/tmp/a"}));
}

TEST(PointerTest, BadInputSendsNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Pad pad;
  pad.button(1, {0, 0, 10, 2}, "ok");
  HitRegion& grab = pad.add(2, {20, 0, 10, 2});
  grab.on_pointer = ui::element::PointerFn([](PointerEvent) { return msg("grab"); });
  pad.scroll(3, {0, 5, 20, 10}, {20, 40});
  const std::vector<std::vector<InputEvent>> sequences = {
      {down(nan, 1), up(nan, 1), moved(nan, nan), wheel(nan, 6, 0, 1), InputEvent::RightMouseDown{{1, nan}}},
      {up(5, 1)},                                 // release without a press
      {down(-1, -1), moved(-1, -1), up(-1, -1)},  // off screen
      {down(inf, inf), moved(-inf, 3), up(inf, 1)},
      {down(5, 1), moved(nan, 1), up(nan, nan)},  // the press keeps waiting
      {InputEvent::FileDropped{"/nowhere"}},
      {wheel(5, 6, nan, nan, true), wheel(5, 6, inf, 0, true)},
  };
  for (const auto& events : sequences) {
    EXPECT_EQ(pad.send(events), Log{});
    EXPECT_TRUE(std::isfinite(ui::runtime::scroll::offset(pad.st, 3).y));
  }
  // Regions vanish between the press and the rest of the gesture.
  EXPECT_EQ(pad.send({down(25, 1)}), Log{"grab"});
  pad.regions.clear();
  EXPECT_EQ(pad.send({moved(26, 1), up(26, 1)}), Log{});
  EXPECT_FALSE(pad.st.capture);
}

TEST(PointerTest, HoverTraceWhenAsked) {
  Pad pad;
  HitRegion& r = pad.add(9, {0, 0, 4, 2}, RegionKind::Plain, 0);
  r.on_pointer = ui::element::PointerFn([](PointerEvent) { return MsgBox(); });
  ::setenv("GFX_DEBUG_HOVER", "1", 1);
  testing::internal::CaptureStderr();
  pad.send({moved(1, 1), moved(6, 1.5f)});
  const std::string trace = testing::internal::GetCapturedStderr();
  ::unsetenv("GFX_DEBUG_HOVER");
  EXPECT_EQ(trace,
            "hover: dispatch -> region 9 msg=false\n"
            "hover: dispatch -> NO region at Vec2 { x: 6.0, y: 1.5 } (top layer 0, 1 regions, hoverable: "
            "[(Rect { x: 0.0, y: 0.0, w: 4.0, h: 2.0 }, 9, 0, false)])\n");
  testing::internal::CaptureStderr();
  pad.send({moved(1, 1)});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- Wheel and scrollbars ----------------------------------------------

TEST(WheelTest, LatchKeepsTheAreaForAQuarterSecond) {
  Pad pad;
  pad.scroll(1, {0, 0, 40, 20}, {40, 100});
  pad.scroll(2, {5, 5, 20, 5}, {20, 30});
  pad.send({wheel(10, 6, 0, 1)}, 1.0f);
  EXPECT_EQ(pad.st.scroll_targets.at(2).y, 1);
  pad.send({wheel(30, 15, 0, 1)}, 1.2f);  // over the outer area only
  EXPECT_EQ(pad.st.scroll_targets.at(2).y, 2);
  EXPECT_FALSE(pad.st.scroll_targets.contains(1));
  pad.send({wheel(30, 15, 0, 1)}, 1.5f);
  EXPECT_EQ(pad.st.scroll_targets.at(1).y, 1);
  // A latched area that vanished: the area under the pointer takes the step.
  pad.regions.erase(pad.regions.begin());
  pad.send({wheel(10, 6, 0, 1)}, 1.6f);
  EXPECT_EQ(pad.st.scroll_targets.at(2).y, 3);
}

TEST(WheelTest, PicksTheAreaThatOverflowsAlongTheWheel) {
  struct Case {
    Vec2 delta;
    Vec2 target;  // of the horizontal list
  };
  // The list scrolls only sideways: a mostly vertical step moves it 2 dy
  // columns (a row is two columns wide) and its dx.
  const Case cases[] = {
      {{0.5f, 1}, {2.5f, 0}},
      {{0, 1}, {2, 0}},   // a plain wheel
      {{0, -1}, {0, 0}},  // at the start already
      {{3, 1}, {3, 0}},   // mostly horizontal: dx alone
  };
  for (const Case& c : cases) {
    Pad pad;
    pad.scroll(1, {0, 0, 40, 10}, {100, 10});
    pad.send({wheel(5, 5, c.delta.x, c.delta.y)});
    ASSERT_TRUE(pad.st.scroll_targets.contains(1));
    EXPECT_EQ(pad.st.scroll_targets.at(1).x, c.target.x);
    EXPECT_EQ(pad.st.scroll_targets.at(1).y, c.target.y);
    EXPECT_EQ(pad.st.wheel_latch->id, 1u);
  }
  // The element's own wheel callback comes first.
  Pad pad;
  pad.scroll(1, {0, 0, 40, 10}, {40, 100});
  pad.add(2, {0, 0, 10, 4}, RegionKind::Canvas).on_wheel =
      ui::element::WheelFn([](ui::element::WheelEvent e) {
        return e.x < 2 ? msg("zoom " + std::to_string(static_cast<int>(e.dy))) : MsgBox();
      });
  EXPECT_EQ(pad.send({wheel(3, 1, 0, 2)}), (Log{"zoom 2"}));
  EXPECT_FALSE(pad.st.scroll_targets.contains(1));
  EXPECT_EQ(pad.send({wheel(8, 1, 0, 2)}), Log{});  // declined: the list scrolls
  EXPECT_EQ(pad.st.scroll_targets.at(1).y, 2);
}

TEST(WheelTest, PlainWheelOverAStripScrollsItSideways) {
  // A strip one row high that scrolls only sideways, on a page that scrolls
  // vertically: the strip, topmost, takes a plain wheel over it; the page
  // takes the wheel elsewhere.
  Pad pad;
  pad.scroll(1, {0, 0, 40, 20}, {40, 60});
  pad.scroll(2, {0, 2, 40, 1}, {100, 1});
  pad.send({wheel(5, 2.5f, 0, 3)}, 1.0f);
  EXPECT_EQ(pad.st.scroll_targets.at(2).x, 6);
  EXPECT_EQ(pad.st.scroll_targets.at(2).y, 0);
  EXPECT_FALSE(pad.st.scroll_targets.contains(1));
  // Latched, the next step goes sideways too, though the pointer left the strip.
  pad.send({wheel(5, 10, 0, 3)}, 1.1f);
  EXPECT_EQ(pad.st.scroll_targets.at(2).x, 12);
  pad.send({wheel(5, 10, 0, 3)}, 2.0f);
  EXPECT_EQ(pad.st.scroll_targets.at(1).y, 3);
  // An area that scrolls both ways takes vertical steps as they come.
  Pad both;
  both.scroll(1, {0, 0, 40, 10}, {100, 100});
  both.send({wheel(5, 5, 0, 3)});
  EXPECT_EQ(both.st.scroll_targets.at(1).x, 0);
  EXPECT_EQ(both.st.scroll_targets.at(1).y, 3);
  // Nothing overflows: the topmost area takes the step and nothing moves.
  Pad fits;
  fits.scroll(1, {0, 0, 40, 10}, {40, 10});
  fits.scroll(2, {0, 2, 40, 1}, {30, 1});
  fits.send({wheel(5, 2.5f, 0, 3)});
  EXPECT_EQ(fits.st.wheel_latch->id, 2u);
  EXPECT_EQ(fits.st.scroll_targets.at(2).x, 0);
}

TEST(WheelTest, SwipeFiresAltLeftOncePerGesture) {
  Pad pad;
  pad.add(1, {0, 0, 80, 24}).keys.push_back({KeyBinding::alt_key(gfx::input::Key::Left), msg("back")});
  pad.regions.back().keys.push_back({KeyBinding::alt_key(gfx::input::Key::Right), msg("forward")});
  pad.scroll(2, {0, 0, 40, 10}, {40, 100});  // scrolls vertically only
  Log log;
  for (int i = 0; i < 6; ++i) {
    const Log step = pad.send({wheel(5, 5, -5, 0.5f, true)}, 1.0f + 0.05f * static_cast<float>(i));
    log.insert(log.end(), step.begin(), step.end());
    if (i == 2) {
      EXPECT_EQ(log, Log{"back"}) << "at 15 cells";
    }
  }
  EXPECT_EQ(log, Log{"back"});
  EXPECT_EQ(pad.send({wheel(5, 5, 20, 0, true)}, 2.0f), Log{"forward"});  // a new gesture
  // Line steps never navigate.
  Pad mouse;
  mouse.regions = pad.regions;
  EXPECT_EQ(mouse.send({wheel(5, 5, -20, 0, false), wheel(5, 5, -20, 0, false)}, 1.0f), Log{});
  // A vertical step in between ends the gesture.
  Pad mixed;
  mixed.regions = pad.regions;
  EXPECT_EQ(mixed.send({wheel(5, 5, -10, 0, true), wheel(5, 5, 0, 1, true), wheel(5, 5, -10, 0, true)}, 1.0f),
            Log{});
}

TEST(ScrollbarTest, ThumbDragReachesExactlyTheLargestOffset) {
  Pad pad;
  pad.scroll(1, {0, 0, 20, 10}, {20, 50});
  pad.button(2, {0, 0, 20, 1}, "row");  // reaches into the bar's column
  EXPECT_EQ(pad.send({down(19.5f, 0.5f)}), Log{});
  EXPECT_EQ(pad.st.scrollbar_drag.axis, 1);
  EXPECT_FALSE(pad.st.press);
  pad.send({moved(19.5f, 300)});
  EXPECT_EQ(ui::runtime::scroll::offset(pad.st, 1).y, 40.0f);
  pad.send({moved(19.5f, -50)});
  EXPECT_EQ(ui::runtime::scroll::offset(pad.st, 1).y, 0.0f);
  EXPECT_EQ(pad.send({up(19.5f, -50)}), Log{});
  EXPECT_EQ(pad.st.scrollbar_drag.axis, 2);

  // Grabbed below the thumb: the first move centres the thumb on the pointer.
  pad.send({down(19.5f, 6), moved(19.5f, 6), up(19.5f, 6)});
  const float offset = ui::runtime::scroll::offset(pad.st, 1).y;
  EXPECT_FLOAT_EQ(offset, 25.0f);
  const float thumb_top = offset / 40.0f * 8.0f;
  EXPECT_FLOAT_EQ(thumb_top + 1.0f, 6.0f);

  // A hidden bar is content: the button takes the click.
  pad.regions[0].hide_scrollbar = true;
  EXPECT_EQ(pad.send({down(19.5f, 0.5f), up(19.5f, 0.5f)}), Log{"row"});
  // So does a bar whose content fits, and a region that vanished mid-drag.
  pad.regions[0].hide_scrollbar = false;
  pad.send({down(19.5f, 5)});
  pad.regions.clear();
  EXPECT_EQ(pad.send({moved(19.5f, 8), up(19.5f, 8)}), Log{});
}

TEST(ScrollbarTest, HorizontalBarAndThumbTakesPrecedenceOnlyWithoutCapture) {
  Pad pad;
  pad.scroll(1, {0, 0, 20, 10}, {80, 10});
  pad.send({down(0.5f, 9.5f), moved(100, 9.5f), up(100, 9.5f)});
  EXPECT_EQ(ui::runtime::scroll::offset(pad.st, 1).x, 60.0f);
  HitRegion& handle = pad.add(2, {0, 9, 20, 1});
  handle.on_pointer =
      ui::element::PointerFn([](PointerEvent e) { return e.phase == 0 ? msg("mine") : MsgBox(); });
  EXPECT_EQ(pad.send({down(0.5f, 9.5f), moved(0.5f, 9.5f)}), Log{"mine"});
  EXPECT_EQ(pad.st.scrollbar_drag.axis, 2);
}

TEST(ScrollbarTest, ChipsOfAStripOneRowHighTakeTheirClicksAtAnyOffset) {
  // The strip's bar row is its chips' row: a chip drawn over the bar takes
  // the press, the bar only where no chip lies.
  for (const float offset : {0.0f, 7.0f, 20.0f}) {
    Pad pad;
    pad.scroll(1, {0, 2, 40, 1}, {60, 1});
    pad.st.scroll_offsets[1] = {offset, 0};
    for (int i = 0; i < 6; ++i) {
      const std::string name = "chip " + std::to_string(i);
      pad.button(static_cast<std::uint64_t>(10 + i), {static_cast<float>(i * 10) - offset, 2, 8, 1},
                 name.c_str());
    }
    for (int i = 0; i < 6; ++i) {
      const float x = static_cast<float>(i * 10) - offset + 4;
      if (x < 0 || x >= 40) continue;
      EXPECT_EQ(pad.send({down(x, 2.5f), up(x, 2.5f)}), Log{"chip " + std::to_string(i)}) << offset;
      EXPECT_EQ(pad.st.scrollbar_drag.axis, 2);
    }
    EXPECT_EQ(pad.send({down(39 - offset, 2.5f)}), Log{}) << offset;  // between chips 3 and 4
    EXPECT_EQ(pad.st.scrollbar_drag.axis, 0) << offset;
  }
}

}  // namespace
