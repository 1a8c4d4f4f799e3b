// The widget states that the application holds: toasts, the title bar's
// window commands, the table, the command palette and the suggestion input.

#include <gtest/gtest.h>

#include <cmath>

#include "ui_components/palette.hpp"
#include "ui_components/suggest.hpp"
#include "ui_components/table/state.hpp"
#include "ui_components/titlebar.hpp"
#include "ui_components/toast.hpp"

namespace {

using namespace ui_components;
using toast::ToastLevel;

std::vector<uint64_t> ids(const toast::Toasts& toasts) {
  std::vector<uint64_t> out;
  for (const auto& t : toasts.items) out.push_back(t.id);
  return out;
}

TEST(Toasts, KeepsTheNewestFiveWithIdsNeverReused) {
  toast::Toasts toasts;
  for (int i = 1; i <= 6; ++i) toasts.push(ToastLevel::Info, "t" + std::to_string(i));
  EXPECT_EQ(ids(toasts), (std::vector<uint64_t>{2, 3, 4, 5, 6}));
  toasts.push_str(ToastLevel::Error, "seventh");
  EXPECT_EQ(ids(toasts), (std::vector<uint64_t>{3, 4, 5, 6, 7}));
  EXPECT_EQ(toasts.items.back().message, "seventh");
  EXPECT_EQ(toasts.items.back().level, ToastLevel::Error);
  EXPECT_FALSE(toasts.items.back().deadline);

  toasts.dismiss(5);
  toasts.dismiss(99);
  EXPECT_EQ(ids(toasts), (std::vector<uint64_t>{3, 4, 6, 7}));
}

// The clock is the frame time each tick passes; a toast's five seconds
// run from the first frame that shows it.
TEST(Toasts, DeadlineFromTheFirstFrameShowingItAndRemovalReported) {
  toast::Toasts toasts;
  toasts.push(ToastLevel::Success, "saved");
  EXPECT_FALSE(toasts.tick(10.5f));
  EXPECT_FALSE(toasts.items[0].deadline);  // not shown yet
  toasts.shown(1);
  ASSERT_EQ(toasts.items.size(), 1u);
  EXPECT_EQ(toasts.items[0].deadline, 15.5f);
  toasts.push(ToastLevel::Info, "later");
  EXPECT_FALSE(toasts.tick(15.4f));
  toasts.shown(2);                  // the second gets 20.4, the first keeps 15.5
  EXPECT_TRUE(toasts.tick(15.5f));  // exactly at the deadline: gone, and said so
  EXPECT_EQ(ids(toasts), (std::vector<uint64_t>{2}));
  EXPECT_TRUE(toasts.tick(100.f));  // the last one going is reported too
  EXPECT_TRUE(toasts.empty());
  EXPECT_FALSE(toasts.tick(101.f));

  toasts.push(ToastLevel::Info, "nan");
  toasts.tick(NAN);
  toasts.shown(1);
  toasts.tick(NAN);
  EXPECT_TRUE(toasts.empty());  // a NaN clock never keeps a toast forever
}

// Room for one card: the older toasts wait without a clock, and each gets
// its full five seconds once it shows, however long it waited; one that a
// newer card pushed off the screen starts afresh when it shows again.
TEST(Toasts, AWaitingToastIsShownForItsWholeTime) {
  toast::Toasts toasts;
  toasts.push(ToastLevel::Error, "first");
  toasts.tick(0);
  toasts.shown(1);
  EXPECT_EQ(toasts.items[0].deadline, 5.0f);
  toasts.tick(2);
  toasts.push(ToastLevel::Error, "second");  // takes the one card's room
  toasts.shown(1);
  EXPECT_FALSE(toasts.items[0].deadline);
  EXPECT_EQ(toasts.items[1].deadline, 7.0f);
  // Only the newest is shown while "first" waits 10 s, past its old deadline.
  for (float t = 2; t < 12; t += 0.5f) {
    toasts.tick(t);
    toasts.shown(t < 7 ? 1 : 0);  // at 7 "second" is gone; then no room at all (a dialog, say)
  }
  ASSERT_EQ(ids(toasts), (std::vector<uint64_t>{1}));
  EXPECT_FALSE(toasts.items[0].deadline);
  toasts.tick(12);
  toasts.shown(1);
  EXPECT_EQ(toasts.items[0].deadline, 17.0f);
  EXPECT_FALSE(toasts.tick(16.9f));
  toasts.shown(1);
  EXPECT_TRUE(toasts.tick(17.0f));
  EXPECT_TRUE(toasts.empty());
}

// A refused request takes back its notices that are off screen: one not
// shown yet, and one a newer card pushed off (it would show after the
// refusal). One on screen keeps its time: its deadline holds when a newer
// card takes its room, and it goes at that time, not shown again. The notices
// of other requests and the toasts of other news are left alone.
TEST(Toasts, ARefusedRequestsNoticeOffScreenIsWithdrawn) {
  toast::Toasts toasts;
  toasts.push(ToastLevel::Info, "uploading a.bin", 1);
  toasts.tick(0);
  toasts.shown(1);
  toasts.push(ToastLevel::Info, "saving upstream u", 2);
  toasts.tick(1);
  toasts.shown(2);
  toasts.push(ToastLevel::Info, "web stopped");
  toasts.tick(2);
  toasts.shown(2);  // "uploading a.bin" off screen
  toasts.push(ToastLevel::Info, "storing secret k", 3);
  toasts.push(ToastLevel::Info, "renaming secret k to j", 4);  // neither shown yet
  for (const std::uint64_t request : {0, 99, 1, 2, 3}) toasts.withdraw(request);
  EXPECT_EQ(ids(toasts), (std::vector<uint64_t>{2, 3, 5}));
  EXPECT_EQ(toasts.items[0].deadline, 6.0f);

  // The refusal's card takes the room: "saving upstream u" still goes at
  // 6 s, off screen; the other toasts wait as before.
  toasts.push(ToastLevel::Error, "upstream u exists");
  toasts.tick(3);
  toasts.shown(1);
  EXPECT_EQ(toasts.items[0].deadline, 6.0f);
  EXPECT_FALSE(toasts.items[1].deadline);
  EXPECT_TRUE(toasts.tick(6));
  EXPECT_EQ(ids(toasts), (std::vector<uint64_t>{3, 5, 6}));
}

// Characters, not bytes, count; a long message (an error text of the server)
// is cut so the toast stays small.
TEST(Toasts, MessagesOverThreeHundredCharactersAreCut) {
  const auto times = [](std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    std::string message, kept;
  } cases[] = {
      {times("a", 300), times("a", 300)},
      {times("é", 300), times("é", 300)},
      {times("a", 301), times("a", 299) + "\u2026"},
      {times("é", 10000), times("é", 299) + "\u2026"},
      {times("x", 1500000), times("x", 299) + "\u2026"},
  };
  for (const auto& c : cases) {
    toast::Toasts toasts;
    toasts.push(ToastLevel::Error, c.message);
    EXPECT_EQ(toasts.items.back().message, c.kept) << c.message.size();
  }
}

TEST(WindowCommands, CloseQuitsAndTheQueueHoldsEight) {
  titlebar::WindowCommands commands;
  EXPECT_TRUE(commands.push(3));
  EXPECT_TRUE(commands.items.empty());
  EXPECT_FALSE(commands.push(1));
  EXPECT_FALSE(commands.push(1));
  EXPECT_FALSE(commands.push(0));
  EXPECT_FALSE(commands.push(2));
  ASSERT_EQ(commands.items.size(), 4u);
  EXPECT_EQ(commands.items[0], gfx::input::WindowCommand::minimize());
  EXPECT_EQ(commands.items[2], gfx::input::WindowCommand::drag_window());
  EXPECT_EQ(commands.items[3], gfx::input::WindowCommand::toggle_maximize());
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(commands.push(1));
  EXPECT_EQ(commands.items.size(), 8u);
  EXPECT_FALSE(commands.push(200));  // no title-bar code
  EXPECT_TRUE(commands.push(3));     // close still quits with a full queue
  EXPECT_EQ(commands.take().size(), 8u);
  EXPECT_TRUE(commands.items.empty());
}

TEST(TableState, SortClicksFlipAndANewColumnStartsAscending) {
  table::TableState state;
  using table::SortDir;
  struct Step {
    size_t column;
    SortDir dir;
  };
  // status three times, then uptime.
  for (Step step : {Step{1, SortDir::Ascending}, Step{1, SortDir::Descending}, Step{1, SortDir::Ascending},
                    Step{1, SortDir::Descending}, Step{2, SortDir::Ascending}}) {
    EXPECT_EQ(state.update({table::TableMsg::Sort{step.column}}), std::nullopt);
    EXPECT_EQ(state.sort_column, step.column);
    EXPECT_EQ(state.sort_dir, step.dir);
  }
  // Unsorted at column 0: a click on column 0 sorts ascending.
  table::TableState fresh;
  fresh.update({table::TableMsg::Sort{0}});
  EXPECT_EQ(fresh.sort_dir, SortDir::Ascending);
}

TEST(TableState, SelectionQueryScrollFocusAndActivate) {
  table::TableState state;
  state.update({table::TableMsg::Select{700}});
  EXPECT_EQ(state.selected, 700u);
  EXPECT_TRUE(state.follow);
  const ui::element::ScrollInfo report{{0, 500.4f}, {1, 1000}, {80, 20}};
  state.update({table::TableMsg::Scrolled{report}});
  EXPECT_FALSE(state.follow);
  EXPECT_EQ(state.scroll, report);
  EXPECT_EQ(state.update({table::TableMsg::Activate{42}}), 42u);
  EXPECT_EQ(state.selected, 700u);  // activation changes nothing
  state.update({table::TableMsg::SetQuery{"status:running"}});
  EXPECT_EQ(state.query, "status:running");
  EXPECT_EQ(state.selected, std::nullopt);
  state.update({table::TableMsg::Focus{}});
  state.update({table::TableMsg::Focus{}});
  EXPECT_EQ(state.focus, 2u);
}

TEST(PaletteState, QueryResetsSelectionAndActivateCloses) {
  palette::PaletteState state{"", 0, true};
  state.update({palette::PaletteMsg::Select{4}});
  state.update({palette::PaletteMsg::SetQuery{"w"}});
  EXPECT_EQ(state.selected, 0u);
  EXPECT_EQ(state.query, "w");
  state.update({palette::PaletteMsg::Select{12}});
  EXPECT_EQ(state.update({palette::PaletteMsg::Activate{31}}), 31u);
  EXPECT_FALSE(state.open);
  state.open = true;
  EXPECT_EQ(state.update({palette::PaletteMsg::Close{}}), std::nullopt);
  EXPECT_FALSE(state.open);
}

TEST(SuggestState, MessagesAndOutcomes) {
  using suggest::SuggestMsg;
  using suggest::SuggestOutcome;
  suggest::SuggestState state;
  EXPECT_EQ(state.update({SuggestMsg::Focused{true}}), std::nullopt);
  EXPECT_TRUE(state.focused);
  state.update({SuggestMsg::Highlight{2}});
  EXPECT_EQ(state.selected, 2u);
  state.update({SuggestMsg::Dismiss{}});
  EXPECT_TRUE(state.dismissed);

  // Typing shows the list again from the first entry.
  auto changed = state.update({SuggestMsg::Changed{"lev"}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(std::get<SuggestOutcome::Changed>(changed->kind).text, "lev");
  EXPECT_EQ(state, (suggest::SuggestState{0, true, false}));

  auto picked = state.update({SuggestMsg::Accept{1}});
  ASSERT_TRUE(picked);
  EXPECT_EQ(std::get<SuggestOutcome::Picked>(picked->kind).index, 1u);
  EXPECT_TRUE(state.dismissed);

  auto submitted = state.update({SuggestMsg::Submit{}});
  ASSERT_TRUE(submitted);
  EXPECT_TRUE(std::holds_alternative<SuggestOutcome::Submit>(submitted->kind));

  // Losing focus keeps dismissed and the highlight; gaining it resets both.
  state.update({SuggestMsg::Highlight{3}});
  state.update({SuggestMsg::Focused{false}});
  EXPECT_EQ(state, (suggest::SuggestState{3, false, true}));
  state.update({SuggestMsg::Focused{true}});
  EXPECT_EQ(state, (suggest::SuggestState{0, true, false}));
}

}  // namespace
