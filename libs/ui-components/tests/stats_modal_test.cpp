// The runtime statistics modal over a history read from a file: its width
// rule, the average texts, the chart's presence, and the modal run by the
// real runtime (drawn in terminal cells, closed by Escape and "esc close").

#include "ui_components/stats/modal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "stats_history.hpp"
#include "ui/element/id.hpp"
#include "widget_harness.hpp"

namespace stats = ui_components::stats;
using ui::element::ElementKind;
using ui::element::Node;
using ui::element::Size;

namespace {

using widget_test::History;
using widget_test::recent;

// The message the modal sends to close; the tests only compare it, so its value is free.
constexpr int kClose = 42;

// Walks from the scrim to the panel by fixed child positions, so a change in the modal's nesting
// has to be followed here. The reference points into the element tree and is good only while that
// tree lives.
const Node& panel_of(const Node& scrim) {
  const Node& centring = scrim.children()[1];
  return centring.children()[1].children()[0];
}

TEST(StatsModal, WidthWithinLimits) {
  // The widths fit the available columns less 8, held between 24 and 56: 40 gives 32, 64 just
  // reaches 56, and 20 would give 12 but gets 24. NaN gets the upper limit.
  const std::pair<float, float> cases[] = {
      {100, 56}, {20, 24}, {40, 32}, {64, 56}, {0, 24}, {std::numeric_limits<float>::quiet_NaN(), 56}};
  for (const auto& [available, width] : cases)
    EXPECT_EQ(stats::stats_modal_width(available), width) << available;
}

// CPU is rounded to a whole percent, so 99.6 reads 100%. Power below 1 W is given in milliwatts,
// from 1 W on in watts with one decimal, and is left out when there is no reading.
TEST(StatsModal, SummaryTexts) {
  EXPECT_EQ(stats::summary_text(std::nullopt), "no samples yet");
  EXPECT_EQ(stats::summary_text(stats::StatsSummary{12.4f, std::nullopt}), "12% cpu");
  EXPECT_EQ(stats::summary_text(stats::StatsSummary{5, 0.8f}), "5% cpu · 800mW");
  EXPECT_EQ(stats::summary_text(stats::StatsSummary{5, 3.14f}), "5% cpu · 3.1W");
  EXPECT_EQ(stats::summary_text(stats::StatsSummary{99.6f, 1.0f}), "100% cpu · 1.0W");
}

TEST(StatsModal, EmptyHistoryHasNoChart) {
  // The fixture's sampler gets no CPU time and so adds no minute of its own: the history is
  // exactly the text given.
  History h("");
  ui::FrameArena arena;
  const ui::Theme theme;
  const auto modal = stats::stats_modal(arena, theme, h.stats, 100, 30, kClose);
  EXPECT_EQ(modal.node().key, ui::element::key_id("stats-modal", "scrim"));
  const Node& panel = panel_of(modal.node());
  EXPECT_EQ(panel.width, Size::fixed(56));
  EXPECT_EQ(panel.background, theme.inactive());
  EXPECT_EQ(panel.border, theme.surface_8());
  ASSERT_TRUE(panel.handlers);
  EXPECT_EQ(panel.handlers->on_click_outside.get<int>(), kClose);
  ASSERT_EQ(panel.children().size(), 3u) << "header, status line, averages: no chart";
  const Node& averages = panel.children()[2];
  ASSERT_EQ(averages.children().size(), 4u);
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ(averages.children()[i].children()[1].get_if<ui::element::TextData>()->text, "no samples yet");
}

TEST(StatsModal, ThirtyMinutesGiveEqualAveragesAndAChart) {
  // Each line holds one reading of 10000 thousandths of a percent and 800 mW, so the three
  // averages agree whatever time each covers.
  History h(recent(30));
  ui::FrameArena arena;
  const ui::Theme theme;
  const auto modal = stats::stats_modal(arena, theme, h.stats, 40, 30, kClose);
  const Node& panel = panel_of(modal.node());
  EXPECT_EQ(panel.width, Size::fixed(32));
  ASSERT_EQ(panel.children().size(), 4u);
  const Node& averages = panel.children()[2];
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ(averages.children()[i].children()[1].get_if<ui::element::TextData>()->text, "10% cpu · 800mW");
  const Node& canvas = panel.children()[3].children()[1];
  ASSERT_EQ(canvas.kind, ElementKind::Canvas);
  EXPECT_EQ(canvas.height, Size::fixed(5));
  EXPECT_TRUE(canvas.get_if<ui::element::CanvasData>()->static_paint);
  // The chart is the sparkline of the 30 minutes: baseline, line, dot.
  gfx::scene::Scene scene;
  canvas.get_if<ui::element::CanvasData>()->painter(scene, 14, 5, 0);
  ASSERT_EQ(scene.items.size(), 3u);
  // One point for each minute, though the canvas is only 14 wide.
  EXPECT_EQ(scene.items[1].get_if<gfx::scene::Item::Path>()->path.cmds.size(), 30u);
}

TEST(StatsModal, DrawnAndClosedByEscapeAndEscClose) {
  History h(recent(1));  // one minute: averages, no chart
  // The builder reads h by reference when a frame is built, so h is declared first and outlives
  // the harness.
  widget_test::Harness<int> harness(40, 20,
                                    [&](ui::FrameArena& a, const ui::Theme& theme, float w, float hh) {
                                      return stats::stats_modal(a, theme, h.stats, w, hh, kClose);
                                    });
  ASSERT_TRUE(harness.frame(0));
  ASSERT_TRUE(harness.frame(1));  // after the fades
  const auto lines = harness.lines();
  // A panel 32 wide centred in 40 columns: its text starts after the border
  // and the padding, at column 5.
  std::size_t title = 0;
  while (title < lines.size() && lines[title].find("runtime stats") == std::string::npos) ++title;
  ASSERT_LT(title, lines.size()) << harness.screen();
  EXPECT_EQ(widget_test::column_of(lines[title], "runtime stats"), 5u) << harness.screen();
  // The panel covers columns 4 to 35. "esc close" is 9 characters long and ends just before column
  // 35, as far from the right edge as the title is from the left.
  EXPECT_EQ(widget_test::column_of(lines[title], "esc close") + 9, 35u) << harness.screen();
  EXPECT_NE(harness.screen().find("last hour   10% cpu · 800mW"), std::string::npos) << harness.screen();
  EXPECT_EQ(harness.screen().find("cpu %"), std::string::npos);

  harness.key(2, gfx::input::Key::Escape);
  ASSERT_EQ(harness.app().log.size(), 1u);
  EXPECT_EQ(harness.app().log[0], kClose);
  // The close message is only logged and the builder goes on returning the modal, so the close
  // region is still there after Escape and the click adds a second message.
  const auto close = harness.region(ui::element::key_id("stats-modal", "close"));
  ASSERT_TRUE(close);
  harness.click(3, close->x, close->y);
  ASSERT_EQ(harness.app().log.size(), 2u);
  EXPECT_EQ(harness.app().log[1], kClose);
}

}  // namespace
