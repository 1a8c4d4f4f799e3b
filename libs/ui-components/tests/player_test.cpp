// The media-player view: times, seeks and the title budget as conversions;
// the controls, hints, seek bar, badge and error view as built trees; the
// keys under the runtime.

#include "ui_components/player.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "widget_driver.hpp"

namespace {

using namespace ui_components::player;
using ui::element::key_id;
using ui::element::Node;
using ui::element::PointerEvent;
using ui::element::Size;
using widget_test::find_key;
using widget_test::texts_of;

// The ends of the 64-bit range, for the conversions where a careless cast or sign change would
// overflow.
constexpr std::int64_t kMinMs = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();

TEST(PlayerConversions, TimesSeeksBadgeAndTitle) {
  // Milliseconds are cut off, not rounded: 59'999 is still 0:59. The hour appears from 3'600'000
  // on, with two-digit minutes after it, and negative times show as 0:00.
  const std::pair<std::int64_t, const char*> times[] = {
      {0, "0:00"},  {59'999, "0:59"}, {3'599'999, "59:59"}, {3'600'000, "1:00:00"}, {36'061'000, "10:01:01"},
      {-1, "0:00"}, {kMinMs, "0:00"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(format_time(ms), text) << ms;

  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // The arguments are duration, x and bar width: 60'000 x 10 / 20 = 30'000.
  EXPECT_EQ(seek_target(60'000, 10, 20), 30'000);
  EXPECT_EQ(seek_target(60'000, 25, 20), 60'000);  // beyond the right end
  EXPECT_EQ(seek_target(60'000, -3, 20), 0);
  // NaN fails ordinary comparisons, so a plain clamp could let it through to the integer
  // conversion; the result has to be 0.
  EXPECT_EQ(seek_target(60'000, nan, 20), 0);
  EXPECT_EQ(seek_target(kMaxMs, 20, 20), kMaxMs);  // the product rounds above the limit
  EXPECT_EQ(seek_target(kMinMs, 20, 20), kMinMs);

  EXPECT_FLOAT_EQ(osd_opacity(0), 1);
  EXPECT_FLOAT_EQ(osd_opacity(0.7f), 1);
  // Full for 0.7 s, then a linear fade over 0.5 s: at 1.0 s, (1.2 - 1.0) / 0.5 = 0.4 is left.
  EXPECT_NEAR(osd_opacity(1.0f), 0.4f, 1e-6);
  EXPECT_FLOAT_EQ(osd_opacity(1.2f), 0);

  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  // The ellipsis counts towards the budget: ten letters and the ellipsis make 11.
  EXPECT_EQ(fit_title(thirty, 40, 7), "abcdefghij\u2026");  // budget 11
  EXPECT_EQ(fit_title(thirty, 200, 7), thirty);
  // Counted in characters, not bytes: each accented letter takes two bytes in UTF-8, and seven of
  // them stay beside the ellipsis.
  EXPECT_EQ(fit_title("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 10, 7),
            "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u2026");
}

// The common starting point: 15 s into a 60 s clip, so a quarter is played. Tests change single
// fields of their copy.
PlayerView::Playing playing() {
  PlayerView::Playing p;
  p.duration_ms = 60'000;
  p.title = "clip";
  p.position_ms = 15'000;
  p.chrome_visible = true;
  return p;
}

using BuiltPlayer = widget_test::Built<PlayerElement>;

void build_player(BuiltPlayer& b, const PlayerView& v, float w, float h = 30, float now = 0) {
  // The element is built in the arena of the same object, so the tree and its memory stay together
  // as long as b lives.
  b.el.emplace(player_view(b.arena, ui::Theme{}, v, w, h, now));
}

// The first node below `n` for which `pred` holds.
template <class P>
const Node* first_node(const Node& n, P pred) {
  // The node itself is tested before its children, depth first, so an outer match wins over one
  // nested in it.
  if (pred(n)) return &n;
  for (const Node& c : n.children())
    if (const Node* hit = first_node(c, pred)) return hit;
  return nullptr;
}

// The row of transport buttons: the parent of "player-back10".
const Node* controls(const Node& root) {
  // The row is recognised by its child's key. Null means that no such button was built, so callers
  // check before using it.
  return first_node(root, [](const Node& n) {
    for (const Node& c : n.children())
      if (c.key == key_id("player-back10")) return true;
    return false;
  });
}

TEST(PlayerView, ControlsRowAndHintFollowTheWidth) {
  struct Case {
    float w;
    bool has_next;
    float height;
    const char* hint;  // "" for none
  };
  // The step is between 59 and 60 cells: below it the row is 1.5 high and has no hint. 65 cells
  // get the short hint and 100 the long one, which names "n next" only when there is a next item.
  const Case cases[] = {
      {59, false, 1.5f, ""},
      {60, false, 1.0f, "space pause \u00b7 esc back"},
      {65, false, 1.0f, "space pause \u00b7 esc back"},
      {100, true, 1.0f,
       "space pause \u00b7 arrow keys seek \u00b7 n next \u00b7 f chrome \u00b7 c subs \u00b7 esc back"},
      {100, false, 1.0f, "space pause \u00b7 arrow keys seek \u00b7 f chrome \u00b7 c subs \u00b7 esc back"},
  };
  for (const Case& c : cases) {
    PlayerView::Playing p = playing();
    p.has_next = c.has_next;
    BuiltPlayer b;
    build_player(b, {p}, c.w);
    const Node* row = controls(b.root());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->height, Size::fixed(c.height)) << c.w;
    const std::string texts = b.texts();
    // A "|" follows each text in this string, so including it in the search checks that the text
    // ends there.
    EXPECT_NE(texts.find("0:15 / 1:00|"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("space pause") != std::string::npos, *c.hint != 0) << c.w;
    if (*c.hint) {
      EXPECT_NE(texts.find(std::string(c.hint) + "|"), std::string::npos) << texts;
    }
    EXPECT_EQ(b.find("player-next") != nullptr, c.has_next);
  }
}

TEST(PlayerView, SeekBarSendsPositionsAlongTheDuration) {
  BuiltPlayer b;
  build_player(b, {playing()}, 26);  // a bar of 26 - 6 = 20 cells
  // The seek area is found as the first node in tree order that sets a cursor, not by a key.
  const Node* area = first_node(b.root(), [](const Node& n) { return n.handlers && n.handlers->cursor; });
  ASSERT_NE(area, nullptr);
  const auto send = [&](float x, std::uint8_t phase) {
    return area->handlers->on_pointer(PointerEvent{x, 0, phase});
  };
  ui::element::MsgBox mid = send(10, PointerEvent::Press);
  ASSERT_TRUE(mid);
  // 10 of 20 cells is half of the 60 s.
  EXPECT_EQ(std::get<PlayerMsg::SeekTo>(mid.get<PlayerMsg>().kind).ms, 30'000);
  ui::element::MsgBox beyond = send(31, PointerEvent::Drag);
  // A drag may leave the bar: x = 31 is past its 20 cells and gives the full duration.
  EXPECT_EQ(std::get<PlayerMsg::SeekTo>(beyond.get<PlayerMsg>().kind).ms, 60'000);
  // Releasing sends nothing; the position was already sent by the press or the drag.
  EXPECT_FALSE(send(10, PointerEvent::Release));
  // The played part: a quarter of the 19.3 cells left beside the knob.
  const Node& bar = area->children()[0];
  EXPECT_EQ(bar.width, Size::fixed(20));
  // 15 s of 60 s is the quarter, and 19.3 x 0.25 = 4.825 cells.
  EXPECT_EQ(bar.children()[0].width, Size::fixed(19.3f * 0.25f));
}

TEST(PlayerView, ZeroOrNoDurationGivesAnInertBarAtTheStart) {
  for (const std::optional<std::int64_t> duration :
       {std::optional<std::int64_t>(0), std::optional<std::int64_t>()}) {
    PlayerView::Playing p = playing();
    p.duration_ms = duration;
    p.position_ms = -4000;
    BuiltPlayer b;
    build_player(b, {p}, 40);
    // No node with a cursor means that there is nothing to press or drag.
    EXPECT_EQ(first_node(b.root(), [](const Node& n) { return n.handlers && n.handlers->cursor; }), nullptr);
    // A duration of zero is known and shown as 0:00, a missing one as dashes. The negative
    // position reads 0:00 in both cases.
    EXPECT_NE(b.texts().find(duration ? "0:00 / 0:00|" : "0:00 / --:--|"), std::string::npos) << b.texts();
  }
  // Positions past the end or before the start keep the played part on the bar.
  for (const std::int64_t position : {-5000, 90'000}) {
    PlayerView::Playing p = playing();
    p.position_ms = position;
    BuiltPlayer b;
    build_player(b, {p}, 26);
    const Node* area = first_node(b.root(), [](const Node& n) { return n.handlers && n.handlers->cursor; });
    ASSERT_NE(area, nullptr);
    // -5 s gives an empty part. 90 s of 60 s would be one and a half bars but is held at the full
    // 19.3 cells.
    EXPECT_EQ(area->children()[0].children()[0].width, Size::fixed(position < 0 ? 0 : 19.3f)) << position;
  }
}

TEST(PlayerView, SeekBadgeFadesAndTheTitleIsCut) {
  PlayerView::Playing p = playing();
  // A jump of -10 s shown at time 5; the age of the badge is the view's time minus this one.
  p.osd = PlayerView::Osd{-10'000, 5};
  p.title = "abcdefghijklmnopqrstuvwxyz0123";
  const auto badge = [](const BuiltPlayer& b) {
    return first_node(b.root(), [](const Node& n) {
      const auto* t = n.get_if<ui::element::TextData>();
      return t && t->text == "-10s";
    });
  };
  {
    BuiltPlayer b;
    build_player(b, {p}, 40, 30, 6.0f);
    ASSERT_NE(badge(b), nullptr);
    const Node* layer = first_node(b.root(), [](const Node& n) { return n.opacity.has_value(); });
    ASSERT_NE(layer, nullptr);
    // Built at 6.0, the badge is 1 s old and so at 0.4, as in the conversion test.
    EXPECT_NEAR(*layer->opacity, 0.4f, 1e-5);
    EXPECT_TRUE(layer->any_layer);
    EXPECT_NE(b.texts().find("abcdefghij\u2026|"), std::string::npos) << b.texts();
  }
  {
    BuiltPlayer b;
    // At 6.25 the badge is 1.25 s old, past the end of the fade at 1.2 s, and is left out of the
    // tree.
    build_player(b, {p}, 40, 30, 6.25f);
    EXPECT_EQ(badge(b), nullptr);
  }
  // The magnitude of this value does not fit in 64 signed bits, so it must not be negated before
  // it is divided. Dividing by 1000 cuts towards zero and gives the seconds expected below.
  p.osd = PlayerView::Osd{kMinMs, 0};
  BuiltPlayer b;
  build_player(b, {p}, 40, 30, 0);
  EXPECT_NE(b.texts().find("-9223372036854775s|"), std::string::npos) << b.texts();
}

TEST(PlayerView, ErrorViewOffersRetryOnlyWhenItCan) {
  for (const bool retry : {false, true}) {
    BuiltPlayer b;
    build_player(b, {PlayerView::Failed{"cannot play", "the file is gone", retry}}, 80);
    EXPECT_NE(b.find("player-back"), nullptr);
    EXPECT_EQ(b.find("player-retry") != nullptr, retry);
    // The second back button comes and goes with the retry button; the first one is there in both
    // cases.
    EXPECT_EQ(b.find("player-back-2") != nullptr, retry);
    EXPECT_NE(b.texts().find("cannot play|the file is gone|"), std::string::npos);
  }
  BuiltPlayer b;
  build_player(b, {PlayerView::Loading{"movie", "buffering", 3.4f}}, 80);
  // Elapsed time is shown in whole seconds: 3.4 becomes 3.
  EXPECT_NE(b.texts().find("movie|buffering|3s elapsed|"), std::string::npos) << b.texts();
}

TEST(PlayerView, KeysReachTheWholeView) {
  using gfx::input::InputEvent;
  using gfx::input::Key;
  PlayerView::Playing p = playing();
  // With the controls hidden, the keys have to work without any of the buttons on the screen.
  p.chrome_visible = false;
  widget_test::Harness<PlayerMsg> h(60, 20,
                                    [&](ui::FrameArena& a, const ui::Theme& theme, float w, float hh) {
                                      return player_view(a, theme, {p}, w, hh, 0);
                                    });
  // A first frame without input, so that the view exists before the keys arrive.
  h.frame(0);
  h.frame(0.1f, {InputEvent::Char{{}, U' '}});
  h.key(0.2f, Key::Left);
  h.frame(0.3f, {InputEvent::Char{{}, U'f'}});
  h.frame(0.4f, {InputEvent::Char{{.ctrl = true}, U'q'}});
  h.key(0.5f, Key::Escape);
  std::vector<std::size_t> tags;
  for (const PlayerMsg& m : h.app().log) tags.push_back(m.kind.index());
  // These are positions of alternatives in the message variant, in the order of the keys: space,
  // Left, f, Ctrl+Q, Escape. Reordering the alternatives changes the numbers even when the keys
  // still work.
  EXPECT_EQ(tags, (std::vector<std::size_t>{0, 1, 3, 11, 10}));
  EXPECT_EQ(std::get<PlayerMsg::SeekBy>(h.app().log[1].kind).ms, -10'000);
}

}  // namespace
