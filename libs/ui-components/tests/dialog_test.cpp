// The dialog builder and the form pieces: the panel's contents and width,
// where it sits, and how it closes, run by the runtime.

#include "ui_components/dialog.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui_components/form.hpp"
#include "widget_harness.hpp"

namespace {

using Dialog = ui_components::dialog::Dialog<std::string>;
using El = ui::element::Element<std::string>;
using ui::element::ElementKind;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;
using Strings = std::vector<std::string>;

// The panel inside the scrim: scrim > centring row > wrapper > panel.
const Node& panel_of(const El& modal) { return modal.node().children()[1].children()[1].children()[0]; }

std::string text_of(const Node& n) {
  const auto* t = n.get_if<ui::element::TextData>();
  return t ? std::string(t->text) : std::string("<") + std::to_string(static_cast<int>(n.kind)) + ">";
}

Strings texts(const Node& panel) {
  Strings out;
  for (const Node& c : panel.children()) out.push_back(c.kind == ElementKind::Row ? "<row>" : text_of(c));
  return out;
}

TEST(Dialog, ContentsInOrderAndOnlyWhatWasSet) {
  ui::FrameArena a;
  const ui::Theme theme;
  {
    const El plain = Dialog("plain", "Plain", "close").child(El::text(a, "body")).view(a, theme, 100, 30);
    EXPECT_EQ(texts(panel_of(plain)), (Strings{"<row>", "body"}));
    EXPECT_EQ(plain.node().key, key_id("plain", "scrim"));
  }
  {
    const std::string_view borrowed = "Full";
    const El full = Dialog("full", borrowed, "close")
                        .subtitle(std::string_view("first subtitle"))
                        .subtitle("the subtitle")
                        .child(El::text(a, "one"))
                        .child(El::text(a, "two"))
                        .error("wrong")
                        .action(El::button(a, "ok", "ok"))
                        .view(a, theme, 100, 30);
    const Node& panel = panel_of(full);
    EXPECT_EQ(texts(panel), (Strings{"<row>", "the subtitle", "one", "two", "wrong", "<row>"}));
    EXPECT_EQ(panel.children()[1].text_color, theme.muted());
    EXPECT_EQ(panel.children()[4].text_color, theme.danger());
    const Node& actions = panel.children()[5];
    EXPECT_EQ(actions.height, Size::fixed(2));
    EXPECT_EQ(actions.main_align, ui::element::Align::End);
    EXPECT_EQ(actions.children().size(), 1u);
  }
  {
    const El cleared = Dialog("e", "E", "close").error("wrong").error(std::nullopt).view(a, theme, 100, 30);
    EXPECT_EQ(texts(panel_of(cleared)), (Strings{"<row>"}));
  }
  {
    // A refusal takes the subtitle's place, in the danger colour, over the
    // subtitle's rows kept unseen; the top fixes the panel's row. A status
    // of none changes nothing.
    const El refused = Dialog("r", "R", "close")
                           .subtitle("the subtitle")
                           .child(El::text(a, "one"))
                           .status({"404: no such service", 3.0f})
                           .status({})
                           .view(a, theme, 100, 30);
    const Node& panel = panel_of(refused);
    ASSERT_EQ(panel.children().size(), 3u);
    EXPECT_EQ(texts(panel.children()[1]), (Strings{"the subtitle", "404: no such service"}));
    EXPECT_EQ(panel.children()[1].children()[0].opacity, 0.0f);
    EXPECT_EQ(panel.children()[1].children()[1].text_color, theme.danger());
    EXPECT_TRUE(panel.children()[1].children()[1].any_layer);  // the panel's layer keeps its keys
    EXPECT_EQ(text_of(panel.children()[2]), "one");
    EXPECT_EQ(refused.node().children()[0].height, Size::fixed(3));
  }
  {
    Dialog d("scrolled", "Scrolled", "close");
    d.body_height = 4;
    const El scrolled =
        std::move(d).child(El::text(a, "one")).child(El::text(a, "two")).view(a, theme, 100, 30);
    const Node& body = panel_of(scrolled).children()[1];
    EXPECT_EQ(body.kind, ElementKind::Scroll);
    EXPECT_EQ(body.key, key_id("scrolled", "body"));
    EXPECT_EQ(body.height, Size::fixed(4));
  }
}

TEST(Dialog, PanelWidthFromTheAvailableWidth) {
  ui::FrameArena a;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& [available, want] :
       {std::pair{50.0f, 46.0f}, std::pair{200.0f, 56.0f}, std::pair{nan, 56.0f}, std::pair{2.0f, -2.0f}}) {
    const El d = Dialog("w", "W", "close").view(a, ui::Theme{}, available, 30);
    EXPECT_EQ(panel_of(d).width, Size::fixed(want)) << available;
  }
}

// A page button "page" under a dialog whose body holds two text inputs,
// "field" and "own", which binds Escape itself; 5 rows of body make the
// panel 9 rows high (paddings 2, title 1, gaps 1).
widget_test::Harness<std::string> dialog_over_page(float width, float height) {
  return widget_test::Harness<std::string>(
      width, height, [](ui::FrameArena& a, const ui::Theme& theme, float w, float h) {
        El field = El::text_input(a, "abc", [](std::string s) { return "field=" + s; }).id("field");
        El own = El::text_input(a, "", [](std::string s) { return "own=" + s; })
                     .id("own")
                     .on_key(gfx::input::Key::Escape, std::string("own-escape"));
        El body = El::row(a).height(Size::fixed(5)).gap(1).child(std::move(field)).child(std::move(own));
        return El::layers(a)
            .child(El::column(a).child(El::button(a, "page", "page").id("page")))
            .child(Dialog("dlg", "Dialog title", "close").child(std::move(body)).view(a, theme, w, h));
      });
}

int row_of(const widget_test::Harness<std::string>& h, const std::string& text) {
  const auto lines = h.lines();
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

TEST(Dialog, SitsAtRowSevenInAThirtyRowWindow) {
  auto h = dialog_over_page(80, 30);
  ASSERT_TRUE(h.frame(0));
  ASSERT_TRUE(h.frame(1));
  // The panel starts at row 7 (21 free rows shared 1 : 2): its outline
  // there, the title row one padding row further down.
  EXPECT_EQ(row_of(h, "Dialog title"), 8) << h.screen();
  EXPECT_EQ(h.lines().at(7).find("\u256d"), h.lines().at(8).find("\u2502")) << h.screen();
  EXPECT_NE(h.lines().at(7).find("\u256d"), std::string::npos) << h.screen();
}

TEST(Dialog, EscapeAndEscCloseCloseAndThePageIsOutOfReach) {
  auto h = dialog_over_page(80, 30);
  ASSERT_TRUE(h.frame(0));
  ASSERT_TRUE(h.frame(1));
  // Escape with nothing focused, then with focus in the text input.
  ASSERT_TRUE(h.key(1.1f, gfx::input::Key::Escape));
  EXPECT_EQ(h.app().log, Strings{"close"});
  h.runtime().state().focus = key_id("field");
  ASSERT_TRUE(h.key(1.2f, gfx::input::Key::Escape));
  EXPECT_EQ(h.app().log, (Strings{"close", "close"}));
  // A focused element that binds Escape keeps it.
  h.runtime().state().focus = key_id("own");
  ASSERT_TRUE(h.key(1.3f, gfx::input::Key::Escape));
  EXPECT_EQ(h.app().log, (Strings{"close", "close", "own-escape"}));
  h.app().log.clear();

  const auto close = h.region(key_id("dlg", "close"));
  ASSERT_TRUE(close);
  ASSERT_TRUE(h.click(1.4f, close->x, close->y));
  EXPECT_EQ(h.app().log, Strings{"close"});
  h.app().log.clear();

  // A press on the scrim over the page's button sends nothing; the click
  // it ends is a click outside the panel, never the page's.
  ASSERT_TRUE(h.frame(1.5f, {gfx::input::InputEvent::MouseDown{{1.5f, 0.5f}}}));
  EXPECT_EQ(h.app().log, Strings{});
  ASSERT_TRUE(h.frame(1.6f, {gfx::input::InputEvent::MouseUp{{1.5f, 0.5f}}}));
  EXPECT_EQ(h.app().log, Strings{"close"});
}

TEST(Dialog, TinyAndEmptyWindowsDrawWithoutHarm) {
  for (const auto& [w, hgt] : {std::pair{3.0f, 5.0f}, std::pair{0.0f, 0.0f}, std::pair{1.0f, 1.0f}}) {
    auto h = dialog_over_page(w, hgt);
    ASSERT_TRUE(h.frame(0));
    ASSERT_TRUE(h.frame(1));
    ASSERT_TRUE(h.key(1.1f, gfx::input::Key::Escape));
    EXPECT_EQ(h.app().log, Strings{"close"}) << w;
  }
}

// A dialog 25 rows high (paddings 2, title, subtitle, error 1 each,
// actions 2, gaps 5) whose body of 14 rows ends in the text button "deep";
// its actions are the button "ok" and the text button "more".
El tall_dialog(ui::FrameArena& a, const ui::Theme& theme, float w, float h) {
  El lines = El::column(a);
  for (int i = 0; i < 12; ++i) lines.child(El::text(a, "line " + std::to_string(i)));
  return Dialog("dlg", "Dialog title", "close")
      .subtitle("the subtitle")
      .child(std::move(lines))
      .child(El::text(a, "deep").id("deep").on_click("deep"))
      .error("wrong")
      .action(El::button(a, "ok", "ok").id("ok"))
      .action(El::text(a, "more").id("more").on_click("more"))
      .view(a, theme, w, h);
}

// Where it fits, or is taller only by its bottom padding, the panel is as
// it was; else its body scrolls in the rows that the title row, subtitle,
// error and actions leave.
TEST(Dialog, ABodyTooTallForTheWindowScrollsBetweenTheTitleAndTheActions) {
  ui::FrameArena a;
  for (const auto& [height, scrolled] : {std::pair{30.0f, std::optional<float>()},
                                         {24.0f, std::nullopt},
                                         {23.0f, std::optional(12.0f)},
                                         {14.0f, std::optional(3.0f)}}) {
    const El d = tall_dialog(a, ui::Theme{}, 60, height);
    const Node& panel = panel_of(d);
    ASSERT_EQ(panel.children().size(), scrolled ? 5u : 6u) << height;
    const Node& body = panel.children()[2];
    EXPECT_EQ(body.kind, scrolled ? ElementKind::Scroll : ElementKind::Column) << height;
    if (scrolled) {
      EXPECT_EQ(body.key, key_id("dlg", "body"));
      EXPECT_EQ(body.height, Size::fixed(*scrolled)) << height;
      EXPECT_EQ(text_of(panel.children()[3]), "wrong");
    }
  }
}

// In a window of 14 rows the title and the actions are on screen, and Tab
// reaches every control, "esc close" and the text buttons too: the body
// scrolls to show "deep", and Enter on a text button sends its click.
TEST(Dialog, TabReachesEveryControlAndTheBodyShowsIt) {
  widget_test::Harness<std::string> h(60, 14, tall_dialog);
  ASSERT_TRUE(h.frame(0));
  ASSERT_TRUE(h.frame(1));
  const auto on_screen = [&](std::uint64_t id) {
    const auto r = h.region(id);
    return r && r->y >= 0 && r->h >= 1 && r->y + r->h <= 14;
  };
  EXPECT_TRUE(on_screen(key_id("dlg", "close"))) << h.screen();
  EXPECT_TRUE(on_screen(key_id("ok"))) << h.screen();
  EXPECT_TRUE(on_screen(key_id("more"))) << h.screen();
  EXPECT_FALSE(on_screen(key_id("deep"))) << h.screen();

  Strings visits;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(h.key(1.1f + 0.1f * static_cast<float>(i), gfx::input::Key::Tab));
    const auto& focus = h.runtime().state().focus;
    for (const auto& [name, id] : {std::pair{"esc close", key_id("dlg", "close")},
                                   {"deep", key_id("deep")},
                                   {"ok", key_id("ok")},
                                   {"more", key_id("more")}})
      if (focus == id) visits.push_back(name);
    if (focus == key_id("deep")) {
      EXPECT_TRUE(on_screen(key_id("deep"))) << h.screen();
      ASSERT_TRUE(h.key(1.15f + 0.1f * static_cast<float>(i), gfx::input::Key::Enter));
    }
  }
  EXPECT_EQ(visits, (Strings{"esc close", "deep", "ok", "more", "esc close"}));
  ASSERT_TRUE(h.key(2, gfx::input::Key::Tab));
  ASSERT_TRUE(h.key(2.1f, gfx::input::Key::Enter));
  EXPECT_EQ(h.app().log, (Strings{"deep", "deep"}));
}

TEST(Form, CaptionSectionHeaderAndLabelledField) {
  ui::FrameArena a;
  const ui::Theme theme;
  const El cap = ui_components::form::caption<std::string>(a, theme, std::string("owned"));
  EXPECT_EQ(text_of(cap.node()), "owned");
  EXPECT_EQ(cap.node().text_color, theme.muted());

  const El header = ui_components::form::section_header(a, theme, "Secrets", El::button(a, "add", "add"));
  ASSERT_EQ(header.node().children().size(), 3u);
  EXPECT_EQ(header.node().height, Size::fixed(1));
  EXPECT_TRUE(header.node().children()[0].bold);
  EXPECT_EQ(header.node().children()[1].width, Size::fill(1));
  EXPECT_EQ(header.node().children()[2].kind, ElementKind::Button);

  const El field = ui_components::form::labelled(
      a, theme, "name", El::text_input(a, "", [](std::string s) { return s; }), 2.0f);
  ASSERT_EQ(field.node().children().size(), 2u);
  EXPECT_EQ(field.node().gap, 0.5f);
  EXPECT_EQ(field.node().children()[0].height, Size::fixed(1));
  EXPECT_EQ(field.node().children()[1].width, Size::fill(1));
  EXPECT_EQ(field.node().children()[1].height, Size::fixed(2));
}

// Touch density is read once per process: each case in a process of its own.
int labelled_heights(bool touch) {
  touch ? ::setenv("UI_DENSITY", "touch", 1) : ::unsetenv("UI_DENSITY");
  ui::FrameArena a;
  const auto height = [&](float h) {
    return ui_components::form::labelled(a, ui::Theme{}, "l", El::text(a, "f"), h)
        .node()
        .children()[1]
        .height;
  };
  int failures = 0;
  if (height(2.0f) != Size::fixed(2.0f)) ++failures;
  if (height(1.0f) != Size::fixed(touch ? 1.5f : 1.0f)) ++failures;
  return failures;
}

TEST(Form, LabelledFieldHeightUnderBothDensities) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(labelled_heights(false)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::_Exit(labelled_heights(true)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
