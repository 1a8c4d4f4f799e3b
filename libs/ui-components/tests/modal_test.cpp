// The modal frame and its title row, run by the runtime: where the panel
// sits, what reaches the page below, and the close control.

#include "ui_components/modal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "widget_harness.hpp"

namespace {

using El = ui::element::Element<std::string>;
using ui::element::key_id;
using ui::element::Size;
using Strings = std::vector<std::string>;

// A page with a button at the top left under a modal whose panel is 20 x 9
// cells and carries "close" as its click-outside message.
widget_test::Harness<std::string> modal_over_page(std::optional<float> top) {
  return widget_test::Harness<std::string>(
      40, 30, [top](ui::FrameArena& a, const ui::Theme& theme, float, float) {
        El panel = El::column(a)
                       .id("panel")
                       .width(Size::fixed(20))
                       .height(Size::fixed(9))
                       .background(theme.panel())
                       .on_click_outside("close")
                       .child(ui_components::modal::modal_header<std::string>(a, theme, "demo", "Title",
                                                                              "header-close"));
        El page = El::column(a).child(El::button(a, "page", "page").id("page"));
        return El::layers(a)
            .child(std::move(page))
            .child(ui_components::modal::modal_frame(a, theme, "demo", top, std::move(panel)));
      });
}

TEST(ModalFrame, PanelAtOneThirdOfTheFreeHeightOrAtTheGivenRow) {
  for (const auto& [top, row] :
       {std::pair{std::optional<float>{}, 7.0f}, std::pair{std::optional(2.0f), 2.0f}}) {
    auto h = modal_over_page(top);
    ASSERT_TRUE(h.frame(0));
    ASSERT_TRUE(h.frame(1));  // after the fade-in and the entry offset
    const auto panel = h.region(key_id("panel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->y, row);
    EXPECT_EQ(panel->x, 10.0f);  // centred across 40 columns
    const auto lines = h.lines();
    ASSERT_GT(lines.size(), static_cast<std::size_t>(row));
    EXPECT_EQ(lines[static_cast<std::size_t>(row)], "          Title      esc close") << h.screen();
  }
}

TEST(ModalFrame, ThePageBelowTakesNoPointerInputAndEscCloseCloses) {
  auto h = modal_over_page(std::nullopt);
  ASSERT_TRUE(h.frame(0));
  ASSERT_TRUE(h.frame(1));
  // A press on the scrim, over the page's button, sends nothing.
  ASSERT_TRUE(h.frame(1.1f, {gfx::input::InputEvent::MouseDown{{1.5f, 0.5f}}}));
  EXPECT_EQ(h.app().log, Strings{});
  // The click ends outside the panel: the panel's click-outside message,
  // never the page's button.
  ASSERT_TRUE(h.frame(1.2f, {gfx::input::InputEvent::MouseUp{{1.5f, 0.5f}}}));
  EXPECT_EQ(h.app().log, Strings{"close"});
  // A click inside the panel is no click outside.
  ASSERT_TRUE(h.click(1.3f, 12, 10));
  EXPECT_EQ(h.app().log, Strings{"close"});
  // "esc close" in the title row sends the header's close message.
  const auto close = h.region(key_id("demo", "close"));
  ASSERT_TRUE(close);
  EXPECT_EQ(close->w, 9.0f);
  ASSERT_TRUE(h.click(1.4f, close->x, close->y));
  EXPECT_EQ(h.app().log, (Strings{"close", "header-close"}));
}

TEST(ModalFrame, FadesInFromBelow) {
  // The first frame draws the panel lower than its place (whole rows of
  // the 1.5-row entry offset); once faded in, nothing is moved.
  const auto lowest_shift = [](const gfx::scene::Scene& scene) {
    float ty = 0;
    for (const auto& it : scene.items)
      if (const auto* t = it.get_if<gfx::scene::Item::PushTransform>()) ty = std::max(ty, t->transform.ty);
    return ty;
  };
  auto h = modal_over_page(2.0f);
  ASSERT_TRUE(h.frame(0));
  EXPECT_GE(lowest_shift(*h.scene()), 1.0f);
  ASSERT_TRUE(h.frame(1));
  EXPECT_EQ(lowest_shift(*h.scene()), 0.0f);
}

}  // namespace
