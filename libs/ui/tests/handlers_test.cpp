/*
 * Checks the handlers block of a Node, which appears once an event or focus setter has run, and
 * the messages and callbacks kept in it. Elements are built with a ui::View<std::string>, so a
 * stored message is read back with get<std::string>(). Callbacks are called straight from the
 * block; their result tests false when they had no message to give.
 */
#include "ui/element/element.hpp"
#include "ui/view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui::element;
using ui::FrameArena;

TEST(Handlers, FirstSetterAllocatesAFreshBlock) {
  FrameArena ctx;
  ui::View<std::string> v(ctx);
  // One setter is enough to create the block. All its other fields must then read as unset, since
  // readers take a set field or a non-empty callback as a request to act.
  auto e = v.spacer().autofocus();
  ASSERT_TRUE(e.node().handlers);
  const Handlers& h = *e.node().handlers;
  EXPECT_TRUE(h.autofocus);
  EXPECT_FALSE(h.drag_payload || h.focus_token || h.scroll_to || h.cursor || h.blur_on_escape);
  EXPECT_TRUE(h.keys.empty());
  EXPECT_FALSE(h.on_click || h.on_secondary_click || h.on_focus || h.on_blur || h.on_click_outside);
  EXPECT_FALSE(h.on_key_event || h.on_file_drop || h.on_secondary || h.on_pointer || h.on_drop ||
               h.on_wheel || h.on_scroll);
}

TEST(Handlers, SettersStoreAndReplace) {
  FrameArena ctx;
  ui::View<std::string> v(ctx);
  // A second on_click replaces the first, unlike on_key, which collects its bindings in a list.
  auto e = v.row()
               .on_click("first")
               .on_click("second")
               .on_secondary_click("menu")
               .on_focus("focus")
               .on_blur("blur")
               .on_click_outside("close")
               .focus_on(3)
               .scroll_to(ScrollTarget::end())
               .cursor(Cursor::Pointer)
               .drag_payload(77)
               .blur_on_escape();
  const Handlers& h = *e.node().handlers;
  EXPECT_EQ(h.on_click.get<std::string>(), "second");
  EXPECT_EQ(h.on_secondary_click.get<std::string>(), "menu");
  EXPECT_EQ(h.on_focus.get<std::string>(), "focus");
  EXPECT_EQ(h.on_blur.get<std::string>(), "blur");
  EXPECT_EQ(h.on_click_outside.get<std::string>(), "close");
  EXPECT_EQ(*h.focus_token, 3u);
  EXPECT_EQ(*h.scroll_to, ScrollTarget::end());
  EXPECT_EQ(*h.cursor, Cursor::Pointer);
  EXPECT_EQ(*h.drag_payload, 77u);
  EXPECT_TRUE(h.blur_on_escape);
}

TEST(Handlers, KeyBindingsAppendInOrder) {
  FrameArena ctx;
  ui::View<std::string> v(ctx);
  // A local enum is enough for on_key: its numeric value becomes the key code, so Escape turns
  // into key(4) and F into key(14).
  enum class Key : std::uint8_t { Enter = 0, Escape = 4, F = 14 };
  auto e = v.spacer()
               .on_key(Key::Escape, "close")
               .on_key(U'q', "quit")
               .on_key(Key::F, 5, "refresh")
               .on_key(KeyBinding::ctrl_char(U'c'), "copy")
               .on_key(Key::Escape, "never reached");
  const auto& keys = e.node().handlers->keys;
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].binding, KeyBinding::key(4));
  EXPECT_EQ(keys[1].binding, KeyBinding::character(U'q'));
  EXPECT_EQ(keys[2].binding, KeyBinding::key(14, 5));
  EXPECT_EQ(keys[3].binding, KeyBinding::ctrl_char(U'c'));
  // Equal bindings are both kept. The earlier one stays in front, so a search from the start finds
  // "close" first.
  EXPECT_EQ(keys[0].binding, keys[4].binding);
  EXPECT_EQ(keys[0].message.get<std::string>(), "close");
  EXPECT_EQ(keys[4].message.get<std::string>(), "never reached");
}

TEST(KeyBinding, Equality) {
  EXPECT_EQ(KeyBinding::key(0, 3), KeyBinding::key(0, 9));  // fn only matters for F keys
  // Code 14 is the F key, the one code here for which the second number counts; with code 0 above,
  // 3 and 9 compare equal.
  EXPECT_NE(KeyBinding::key(14, 3), KeyBinding::key(14, 9));
  EXPECT_EQ(KeyBinding::key(14, 3), KeyBinding::key(14, 3));
  // Modifiers are part of the binding: the same code 4 with alt or shift is a different key.
  EXPECT_NE(KeyBinding::key(4), KeyBinding::alt_key(4));
  EXPECT_NE(KeyBinding::key(4), KeyBinding::shift_key(4));
  EXPECT_EQ(KeyBinding::alt_char(U'x'), KeyBinding::alt_char(U'x'));
  EXPECT_NE(KeyBinding::alt_char(U'x'), KeyBinding::ctrl_char(U'x'));
  EXPECT_NE(KeyBinding::character(U'x'), KeyBinding::character(U'y'));
}

TEST(Handlers, CallbacksAnswerOptionalMessages) {
  FrameArena ctx;
  ui::View<std::string> v(ctx);
  // A callback may return a plain string, as on_scroll does, or an optional, as on_pointer does.
  // Both are stored in the same form, and nullopt becomes an empty message.
  auto e = v.spacer()
               .on_pointer([](PointerEvent p) -> std::optional<std::string> {
                 if (p.phase == PointerEvent::Press) return "drag-window";
                 return std::nullopt;
               })
               .on_scroll([](ScrollInfo s) { return "scrolled " + std::to_string(int(s.offset.y)); })
               .on_secondary([](float x, float y) { return std::to_string(int(x + y)); })
               .on_drop([](std::uint64_t payload, DropPhase phase) -> std::optional<std::string> {
                 // Only the final phase gives a message; the Enter call below therefore comes back
                 // empty with the same payload.
                 if (phase != DropPhase::Drop) return std::nullopt;
                 return "dropped " + std::to_string(payload);
               })
               .on_file_drop([](std::string_view path) { return std::string(path); })
               .on_wheel([](WheelEvent w) -> std::optional<std::string> {
                 return w.precise ? std::optional<std::string>("fine") : std::nullopt;
               });
  const Handlers& h = *e.node().handlers;
  EXPECT_EQ(h.on_pointer(PointerEvent{1, 2, PointerEvent::Press}).get<std::string>(), "drag-window");
  EXPECT_FALSE(h.on_pointer(PointerEvent{1, 2, PointerEvent::Hover}));
  // The callback reads offset.y, the second number of {0, 7}.
  EXPECT_EQ(h.on_scroll(ScrollInfo{{0, 7}, {}, {}}).get<std::string>(), "scrolled 7");
  EXPECT_EQ(h.on_secondary(1, 2).get<std::string>(), "3");
  EXPECT_FALSE(h.on_drop(5, DropPhase::Enter));
  EXPECT_EQ(h.on_drop(5, DropPhase::Drop).get<std::string>(), "dropped 5");
  EXPECT_EQ(h.on_file_drop("/tmp/a").get<std::string>(), "/tmp/a");
  // A default WheelEvent is not precise, so the callback answers nullopt.
  EXPECT_FALSE(h.on_wheel(WheelEvent{}));
  // A hit region holds another reference to the same callback.
  PointerFn region_copy = h.on_pointer;
  // Copying the callback shares it instead of cloning it: one reference in the handlers block and
  // one here make 2.
  EXPECT_EQ(region_copy.use_count(), 2u);
}

}  // namespace
