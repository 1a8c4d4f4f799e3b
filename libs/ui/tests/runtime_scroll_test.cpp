// Kinetic scrolling: wheel targets, drags with rubber band, flings, the
// spring back, and the offsets that layout applies.

#include "ui/runtime/scroll.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime_support.hpp"
#include "ui/element/element.hpp"
#include "ui/runtime/build.hpp"
#include "ui/runtime/dispatch.hpp"

namespace {

using namespace ui::element;
using gfx::Vec2;
using ui::FrameArena;
using ui::runtime::State;
using ui::runtime::hit::HitRegion;
namespace scroll = ui::runtime::scroll;
using El = Element<int>;

constexpr float frame_dt = 1.0f / 60.0f;
constexpr std::uint64_t id = 7;
const float nan = std::numeric_limits<float>::quiet_NaN();

// A list region of `content` rows in a 5-row, 20-column viewport, with
// its extent stored as layout would.
HitRegion list(State& st, float content = 20) {
  HitRegion r;
  r.id = id;
  r.rect = {0, 0, 20, 5};
  r.content = {20, content};
  st.scroll_extents[id] = {0, std::fmax(content - 5, 0.0f)};
  return r;
}

// Steps like build_frame does until nothing moves (at most 10 s).
int settle(State& st) {
  st.dt = frame_dt;
  for (int frame = 1; frame <= 600; ++frame) {
    scroll::ease_targets(st);
    scroll::kinetic_step(st);
    if (st.scroll_targets.empty() && st.scroll_velocities.empty()) return frame;
  }
  return -1;
}

TEST(KineticScroll, AWheelNotchEasesToItsTargetAndSnaps) {
  State st;
  const HitRegion r = list(st);
  ui::runtime::scroll_by(st, r, 0, 3);
  st.dt = 0.06f;
  scroll::ease_targets(st);
  EXPECT_NEAR(scroll::offset(st, id).y, 3 * (1 - std::exp(-1.0f)), 1e-5);
  EXPECT_TRUE(st.scroll_activity.contains(id));
  const int frames = settle(st);
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 30);
  EXPECT_EQ(scroll::offset(st, id), (Vec2{0, 3}));

  // Two quick notches: the second starts from the pending target.
  ui::runtime::scroll_by(st, r, 0, 3);
  st.dt = frame_dt;
  scroll::ease_targets(st);
  ui::runtime::scroll_by(st, r, 0, 3);
  EXPECT_EQ(st.scroll_targets.at(id), (Vec2{0, 9}));
  // Past the end: the target stops at the extent (15).
  ui::runtime::scroll_by(st, r, 0, 30);
  EXPECT_EQ(st.scroll_targets.at(id), (Vec2{0, 15}));
  // A NaN step leaves the target where it was.
  ui::runtime::scroll_by(st, r, nan, nan);
  EXPECT_EQ(st.scroll_targets.at(id), (Vec2{0, 15}));
}

TEST(KineticScroll, DragPastTheTopStretchesAndSpringsBackToExactlyZero) {
  State st;
  const HitRegion r = list(st);
  ui::runtime::scroll_by(st, r, 0, 3);  // a pending target is dropped by the drag
  ui::runtime::drag_scroll(st, r, 0, -10);
  EXPECT_FLOAT_EQ(scroll::offset(st, id).y, -3.5f);
  EXPECT_FALSE(st.scroll_targets.contains(id));
  ui::runtime::drag_scroll(st, r, 0, -10);  // already outside: resistance, and never below -4
  EXPECT_EQ(scroll::offset(st, id).y, -4.0f);
  // Released without velocity: the spring brings it back and it stops at 0.
  ASSERT_GT(settle(st), 0);
  EXPECT_EQ(scroll::offset(st, id), (Vec2{0, 0}));
  EXPECT_TRUE(st.scroll_velocities.empty());

  // Past the bottom the same, mirrored.
  ui::runtime::drag_scroll(st, r, 0, 17);
  EXPECT_FLOAT_EQ(scroll::offset(st, id).y, 15 + 0.35f * 2);
  ASSERT_GT(settle(st), 0);
  EXPECT_EQ(scroll::offset(st, id), (Vec2{0, 15}));
}

TEST(KineticScroll, ContentShorterThanTheViewportNeverMoves) {
  State st;
  const HitRegion r = list(st, 3);
  ui::runtime::scroll_by(st, r, 0, 3);
  settle(st);
  EXPECT_EQ(scroll::offset(st, id), (Vec2{0, 0}));
  ui::runtime::drag_scroll(st, r, 4, -6);
  EXPECT_EQ(scroll::offset(st, id), (Vec2{0, 0}));
}

TEST(KineticScroll, AFlingDecaysAndStopsInsideTheRange) {
  State st;
  list(st, 1000);
  st.scroll_offsets[id] = {0, 10};
  st.scroll_velocities[id] = {0, 30};
  // The velocity halves about every 0.243 s (0.35 ln 2).
  st.dt = frame_dt;
  for (int i = 0; i < 15; ++i) scroll::kinetic_step(st);
  EXPECT_NEAR(st.scroll_velocities.at(id).y, 30 * std::exp(-0.25f / 0.35f), 1e-3);
  const int frames = settle(st);
  ASSERT_GT(frames, 0);
  // Stopped once under 0.5 cells per second: it went about (30 - 0.5) x
  // 0.35 cells (less half a step's worth per frame for the discrete steps).
  EXPECT_NEAR(scroll::offset(st, id).y, 10 + (30 - 0.5f) * 0.35f, 0.4f);
  EXPECT_FALSE(st.scroll_velocities.contains(id));
  // A held region is left alone.
  st.scroll_velocities[id] = {0, 30};
  st.held_scroll = id;
  const Vec2 before = scroll::offset(st, id);
  scroll::kinetic_step(st);
  EXPECT_EQ(scroll::offset(st, id), before);
  // No time step, no motion.
  st.held_scroll.reset();
  st.dt = 0;
  scroll::kinetic_step(st);
  EXPECT_EQ(scroll::offset(st, id), before);
}

TEST(KineticScroll, StepTable) {
  struct Case {
    const char* what;
    float x, v, e, dt;
    float want_x, want_v;
  };
  const float dt = frame_dt;
  const float decay = std::exp(-dt / 0.35f);
  const Case cases[] = {
      {"inside: decay then move", 5, 10, 20, dt, 5 + 10 * decay * dt, 10 * decay},
      {"above the top: the spring pulls down", -2, 0, 20, dt, -2 + 440 * dt * dt, 440 * dt},
      {"slow and within 0.05 of the edge: snaps", -0.01f, 0.1f, 20, 0.001f, 0, 0},
      {"clamped to 4 beyond either edge", 24, 1000, 20, dt, 24, 1000 + (-24000 - 880) * dt},
      {"no extent, at rest", 0, 0, 0, 0.1f, 0, 0},
  };
  for (const Case& c : cases) {
    const auto [x, v] = scroll::step(c.x, c.v, c.e, c.dt);
    EXPECT_NEAR(x, c.want_x, 1e-4) << c.what;
    EXPECT_NEAR(v, c.want_v, 1e-3) << c.what;
  }
}

// A page that got shorter (its offset now past the new end) or a drag
// released beyond an edge springs back to the edge and rests there, without
// passing it, whatever the frame rate: a slow frame (a loaded machine)
// once flung it from edge to edge or left it anywhere in the range.
TEST(KineticScroll, TheSpringBackRestsOnTheEdgeAtAnyFrameRate) {
  for (const float dt : {1.0f / 60, 1.0f / 30, 0.05f, 1.0f / 15, 0.08f, 0.1f}) {
    for (const float start : {-4.0f, -2.0f, 15.7f, 19.0f}) {
      SCOPED_TRACE(testing::Message() << "dt " << dt << ", from " << start);
      State st;
      list(st);  // extent 15
      st.scroll_offsets[id] = {0, start};
      st.dt = dt;
      const float edge = start < 0 ? 0.0f : 15.0f;
      float worst = 0;  // the farthest past the edge into the range
      int frames = 0;
      while (frames < 100 && (!st.scroll_velocities.empty() || frames == 0)) {
        scroll::kinetic_step(st);
        ++frames;
        const float y = scroll::offset(st, id).y;
        worst = std::max(worst, start < 0 ? y - edge : edge - y);
      }
      EXPECT_EQ(scroll::offset(st, id).y, edge);
      EXPECT_LE(frames * dt, 0.5f);
      EXPECT_LE(worst, 0.0f);
    }
  }
}

// The offset layout gets for a Scroll of 5 rows over 20 rows of content.
Vec2 laid_out(State& st, const ui::element::Node& e) {
  return scroll::layout_offset(st, e, {{0, 0, 20, 5}, 20, 20}, 20, 20);
}

TEST(KineticScroll, LayoutOffsetsAndScrollRequests) {
  FrameArena a;
  State st;
  const std::uint64_t log = key_id("log");
  auto keyed = [&](ScrollTarget t) { return El::scroll(a, El::text(a, "x")).id("log").scroll_to(t); };

  // Stored offsets are clamped to the rubber band and the extent stored.
  st.scroll_offsets[log] = {0, 30};
  EXPECT_EQ(laid_out(st, El::scroll(a, El::text(a, "x")).id("log").node()), (Vec2{0, 19}));
  EXPECT_EQ(st.scroll_extents.at(log), (Vec2{0, 15}));

  struct Case {
    const char* what;
    Vec2 stored;
    ScrollTarget target;
    Vec2 want;
  };
  const Case cases[] = {
      {"go to an offset", {0, 0}, ScrollTarget::offset(0, 7), {0, 7}},
      {"an offset past the end is clamped to the extent", {0, 0}, ScrollTarget::offset(3, 40), {0, 15}},
      {"a NaN offset keeps the current one", {0, 4}, ScrollTarget::offset(nan, nan), {0, 4}},
      {"the end", {0, 2}, ScrollTarget::end(), {0, 15}},
      {"reveal below the view", {0, 2}, ScrollTarget::reveal(0, 10, 1, 2), {0, 7}},
      {"reveal above the view", {0, 8}, ScrollTarget::reveal(0, 3, 1, 1), {0, 3}},
      {"reveal what is visible: unchanged", {0, 8}, ScrollTarget::reveal(0, 9, 1, 1), {0, 8}},
  };
  for (const Case& c : cases) {
    st.scroll_offsets[log] = c.stored;
    EXPECT_EQ(laid_out(st, keyed(c.target).node()), c.want) << c.what;
    EXPECT_EQ(st.scroll_offsets.at(log), c.want) << c.what;
  }

  // While the region is moving the request waits.
  st.scroll_offsets[log] = {0, 3};
  st.scroll_activity.insert(log);
  EXPECT_EQ(laid_out(st, keyed(ScrollTarget::end()).node()), (Vec2{0, 3}));

  // Without a key nothing is kept; a request still applies; NaN sizes give
  // no extent.
  State fresh;
  EXPECT_EQ(laid_out(fresh, El::scroll(a, El::text(a, "x")).node()), (Vec2{0, 0}));
  EXPECT_EQ(laid_out(fresh, El::scroll(a, El::text(a, "x")).scroll_to(ScrollTarget::end()).node()),
            (Vec2{0, 15}));
  EXPECT_TRUE(fresh.scroll_offsets.empty());
  const El e = El::scroll(a, El::text(a, "x")).id("n");
  EXPECT_EQ(scroll::layout_offset(fresh, e.node(), {{0, 0, 20, 5}, nan, nan}, nan, nan), (Vec2{0, 0}));
  EXPECT_EQ(fresh.scroll_extents.at(key_id("n")), (Vec2{0, 0}));
}

// A region whose content shrinks, or whose view grows, past the offset: an
// offset that was in the range comes to the new end at once (no frame may
// follow to spring it back), one a drag pulled into the band stays there
// for the spring. The region is 5 rows high; its content is 20 rows, then
// `after`.
TEST(KineticScroll, AnOffsetTheExtentShrinksPastComesToTheNewEnd) {
  FrameArena a;
  const El e = El::scroll(a, El::text(a, "x")).id("n");
  const std::uint64_t n = key_id("n");
  struct Case {
    const char* what;
    float stored;  // set between the two layouts, as a wheel or a drag would
    float after;
    float want;
  };
  const Case cases[] = {
      {"at the end: to the new end", 15, 12, 7},
      {"inside: to the new end", 10, 12, 7},
      {"the content fits now: to the top", 3, 4, 0},
      {"still in the range: unchanged", 3, 12, 3},
      {"pulled past the end by a drag: left in the band", 17, 20, 17},
      {"in the band, and the content shrinks: the band of the new end", 17, 12, 11},
  };
  for (const Case& c : cases) {
    State st;
    const auto lay = [&](float content) {
      return scroll::layout_offset(st, e.node(), {{0, 0, 20, 5}, 20, content}, 20, content);
    };
    (void)lay(20);
    st.scroll_offsets[n] = {0, c.stored};
    EXPECT_EQ(lay(c.after), (Vec2{0, c.want})) << c.what;
    EXPECT_EQ(st.scroll_offsets.at(n), (Vec2{0, c.want})) << c.what;
  }
}

// A followed log: the view asks for its end on every build.
struct LogApp {
  int rows = 30;
  El view(FrameArena& a) const {
    auto content = El::column(a);
    for (int i = 0; i < rows; ++i) content.child(El::text(a, "line"));
    return El::column(a).child(
        El::scroll(a, std::move(content)).id("log").height(Size::fixed(5)).scroll_to(ScrollTarget::end()));
  }
};

TEST(KineticScroll, AFollowedLogStaysAtTheEndExceptWhileTheUserScrolls) {
  FrameArena a;
  runtime_test::Session s(20, 10);
  s.step = frame_dt;
  State& st = s.state;
  const std::uint64_t log = key_id("log");
  LogApp app;
  const auto build = [&] {
    a.reset();
    return s.build(app.view(a));
  };
  build();
  EXPECT_EQ(scroll::offset(st, log), (Vec2{0, 25}));
  app.rows = 40;
  build();
  EXPECT_EQ(scroll::offset(st, log), (Vec2{0, 35}));
  // A wheel step up in this frame wins over the request...
  HitRegion r;
  r.id = log;
  r.rect = {0, 0, 20, 5};
  r.content = {20, 40};
  ui::runtime::scroll_by(st, r, 0, -10);
  build();
  EXPECT_LT(scroll::offset(st, log).y, 35);
  while (!st.scroll_targets.empty()) build();
  EXPECT_EQ(scroll::offset(st, log), (Vec2{0, 25}));
  // ... until the next input event is dispatched.
  std::vector<MsgBox> none;
  ui::runtime::dispatch_input(st, {}, {}, gfx::input::InputEvent::MouseMove{{1, 1}}, none);
  build();
  EXPECT_EQ(scroll::offset(st, log), (Vec2{0, 35}));
}

TEST(KineticScroll, TheClockStepStaysWithinATenthOfASecond) {
  FrameArena a;
  runtime_test::Session s(10, 3);
  const El root = El::text(a, "x");
  struct Case {
    float time;
    float dt;
  };
  for (const Case c :
       {Case{0.05f, 0.05f}, Case{5, 0.1f}, Case{4, 0}, Case{nan, 0}, Case{4.01f, 0}, Case{4.06f, 0.05f}}) {
    (void)s.build_at(root.node(), c.time);
    EXPECT_NEAR(s.state.dt, c.dt, 1e-6) << c.time;
  }
}

}  // namespace

namespace {

bool has_nan(const ui::runtime::IdMap<Vec2>& map) {
  for (const auto& [k, v] : map)
    if (std::isnan(v.x) || std::isnan(v.y)) return true;
  return false;
}

TEST(KineticScroll, AbsurdContentSizesLetNoNaNIntoTheMaps) {
  const float inf = std::numeric_limits<float>::infinity();
  for (const float height : {inf, 3.0e38f, nan}) {
    FrameArena a;
    runtime_test::Session s(20, 10);
    const auto view = [&] {
      a.reset();
      return El::scroll(a, El::spacer(a).height(Size::fixed(height)))
          .id("s")
          .height(Size::fixed(5))
          .scroll_to(ScrollTarget::end());
    };
    s.build(view());
    HitRegion r;
    r.id = key_id("s");
    r.rect = {0, 0, 20, 5};
    r.content = {20, height};
    ui::runtime::scroll_by(s.state, r, 0, -3);
    s.build(view());
    ui::runtime::drag_scroll(s.state, r, 0, 50);
    s.state.scroll_velocities[r.id] = {0, -40};
    for (int i = 0; i < 20; ++i) s.build(view());
    EXPECT_FALSE(has_nan(s.state.scroll_offsets)) << height;
    EXPECT_FALSE(has_nan(s.state.scroll_velocities)) << height;
    EXPECT_FALSE(has_nan(s.state.scroll_targets)) << height;
    EXPECT_FALSE(has_nan(s.state.scroll_extents)) << height;
  }
}

}  // namespace
