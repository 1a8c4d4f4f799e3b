// The widget element builders: icons from path data and the text input of
// a widget message type.

#include "ui_components/element.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gfx/font/font.hpp"

#include "widget_harness.hpp"

namespace {

using ui::element::ElementKind;
using ui::element::IconData;
using ui::element::Size;
using PathKind = gfx::scene::PathCmd::Kind;

// The path has two strokes, the second drawn with a lower-case, relative l: from 6,6 by 12,12 to
// 18,18. It still has to come out as a plain LineTo, so four commands are expected in the order
// they were written.
TEST(ElementBuilders, IconFromPathDataOrEmpty) {
  ui::FrameArena a;
  const auto cross = ui_components::element::icon<int>(a, "M18 6L6 18M6 6l12 12", 1.8f);
  EXPECT_EQ(cross.node().kind, ElementKind::Icon);
  EXPECT_EQ(cross.node().width, Size::fixed(4.0f));
  EXPECT_EQ(cross.node().height, Size::fixed(2.0f));
  const auto* icon = cross.node().get_if<IconData>();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->stroke, 1.8f);
  ASSERT_NE(icon->path.get(), nullptr);
  std::vector<PathKind> kinds;
  for (const auto& c : icon->path->cmds) kinds.push_back(c.kind);
  EXPECT_EQ(kinds,
            (std::vector<PathKind>{PathKind::MoveTo, PathKind::LineTo, PathKind::MoveTo, PathKind::LineTo}));

  const auto broken = ui_components::element::icon<int>(a, "M18 6L6 banana", 1.8f);
  const auto* empty = broken.node().get_if<IconData>();
  ASSERT_NE(empty, nullptr);
  // Path data that does not parse may leave either no path object or one without commands; both
  // count as nothing to draw. Code that reads IconData has to allow for both.
  EXPECT_TRUE(empty->path.get() == nullptr || empty->path->cmds.empty());
  // The cell box keeps its width of 4 even with nothing to draw, so a broken icon does not shift
  // its neighbours.
  EXPECT_EQ(broken.node().width, Size::fixed(4.0f));
}

TEST(ElementBuilders, IconsTakeTheirTerminalCharacterFromTheTable) {
  // Every icon of the table has its own character, one cell wide; an icon
  // built from its path carries it, any other path none.
  ui::FrameArena a;
  // insert() reports false in second for a character already present, which is how two icons
  // sharing one would show up.
  std::set<char32_t> seen;
  for (const ui_components::icons::Icon& i : ui_components::icons::all()) {
    EXPECT_TRUE(seen.insert(i.cell).second) << static_cast<std::uint32_t>(i.cell);
    EXPECT_EQ(gfx::font::cell_width(i.cell), 1u) << static_cast<std::uint32_t>(i.cell);
    const auto e = ui_components::element::icon<int>(a, i.path, 1.6f);
    EXPECT_EQ(e.node().get_if<IconData>()->cell, i.cell);
  }
  EXPECT_EQ(ui_components::icons::cell_char(ui_components::icons::close.path), U'\u2715');
  // A path that matches no entry of the table gives 0, the value that stands for no character.
  EXPECT_EQ(ui_components::element::icon<int>(a, "M1 1h2", 1.6f).node().get_if<IconData>()->cell, 0u);
}

TEST(ElementBuilders, TextCopiesAndWrapFlag) {
  ui::FrameArena a;
  std::string owned = "owned";
  const auto t = ui_components::element::text_owned<int>(a, owned);
  // Changing the source after the build shows that the element reads its own copy and not the
  // caller's string.
  owned = "changed";
  EXPECT_EQ(t.node().get_if<ui::element::TextData>()->text, "owned");
  EXPECT_FALSE(t.node().get_if<ui::element::TextData>()->wrap);
  EXPECT_TRUE(
      ui_components::element::wrapped_text_owned<int>(a, "w").node().get_if<ui::element::TextData>()->wrap);
  const auto s = ui_components::element::scroll<int>(a, ui_components::element::text<int>(a, "inside"));
  EXPECT_EQ(s.node().kind, ElementKind::Scroll);
  EXPECT_FALSE(s.node().get_if<ui::element::ScrollData>()->hide_scrollbar);
}

TEST(ElementBuilders, TextInputSendsTheWidgetMessageOfTheWholeText) {
  struct Edited {
    std::string text;
  };
  // The inner function turns the input's text into the widget's message type, so the app's log
  // holds Edited values and not bare strings.
  widget_test::Harness<Edited> h(30, 4, [](ui::FrameArena& a, const ui::Theme&, float, float) {
    return ui::element::Element<Edited>::column(a).child(
        ui_components::element::text_input<Edited>(a, "abc", [](std::string s) {
          return Edited{std::move(s)};
        }).id("query"));
  });
  ASSERT_TRUE(h.frame(0));
  EXPECT_NE(h.screen().find("abc"), std::string::npos) << h.screen();
  // Focus is set directly in the runtime's state; the key must come from the same string as the
  // input's id, or the events below reach nothing.
  h.runtime().state().focus = ui::element::key_id("query");
  // End comes first so that the caret stands behind "abc" and the d is appended. Only the
  // character changes the text, so the two events leave one message in the log.
  ASSERT_TRUE(h.frame(0.1f, {gfx::input::InputEvent::Key{gfx::input::Key::End, 0, {}},
                             gfx::input::InputEvent::Char{{}, U'd'}}));
  ASSERT_EQ(h.app().log.size(), 1u);
  EXPECT_EQ(h.app().log[0].text, "abcd");
}

}  // namespace
