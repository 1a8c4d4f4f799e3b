// The frame pipeline with a recording application: hook order, reuse of
// the scene object, quitting, insets, focus survival, notifications, the
// cursor and IME commands.

#include "ui/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/font/font.hpp"
#include "runtime_support.hpp"
#include "ui/app.hpp"
#include "ui/element/element.hpp"
#include "ui/error.hpp"
#include "ui/layout/text.hpp"
#include "ui/terminal_mode.hpp"

namespace {

using namespace ui::element;
using gfx::cells::CellGrid;
using gfx::input::FrameInput;
using gfx::input::InputEvent;
using gfx::input::WindowCommand;
using gfx::scene::Item;
using ui::FrameArena;

// Messages: 0 does nothing, a positive one changes the state (the
// generation), -1 quits.
using Msg = int;
using El = Element<Msg>;

struct HookLog {
  std::vector<std::string> calls;
  std::vector<Msg> updates;
  int views = 0;
  void clear() {
    calls.clear();
    updates.clear();
    views = 0;
  }
};

struct RecApp {
  using Msg = int;
  std::shared_ptr<HookLog> log = std::make_shared<HookLog>();
  std::function<El(FrameArena&, float, float, const RecApp&)> build;
  std::uint64_t gen = 0;
  int value = 0;
  bool quit_on_tick = false;
  std::vector<WindowCommand> commands;
  float last_w = 0, last_h = 0;
  ui::Theme palette;

  bool update(Msg m) {
    log->calls.push_back("update");
    log->updates.push_back(m);
    if (m < 0) return true;
    if (m > 0) {
      value = m;
      ++gen;
    }
    return false;
  }
  El view(FrameArena& a, float w, float h, const ui::Theme&) {
    log->calls.push_back("view");
    ++log->views;
    last_w = w;
    last_h = h;
    if (build) return build(a, w, h, *this);
    return El::column(a).child(El::text(a, "value " + std::to_string(value)));
  }
  bool tick(float) {
    log->calls.push_back("tick");
    return quit_on_tick;
  }
  void set_active(const FrameInput&) { log->calls.push_back("set_active"); }
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return palette; }
  std::vector<WindowCommand> take_window_commands() { return std::exchange(commands, {}); }
};

static_assert(ui::App<RecApp>);
static_assert(gfx::App<ui::runtime::Runtime<RecApp>>);

using Runtime = ui::runtime::Runtime<RecApp>;

FrameInput input(float w = 20, float h = 5, float time = 0) {
  FrameInput in;
  in.viewport = {w, h};
  in.time = time;
  return in;
}

std::vector<WindowCommand> commands(const FrameInput& in) {
  return {in.commands.items().begin(), in.commands.items().end()};
}

const WindowCommand cursor_default = WindowCommand::set_cursor(gfx::input::CursorIcon::Default);

TEST(RuntimeFrame, HookOrderAndTheSameSceneWhileNothingChanges) {
  Runtime rt{RecApp{}};
  HookLog& log = *rt.app().log;
  rt.app().commands = {WindowCommand::minimize()};
  FrameInput f1 = input();
  const gfx::SharedScene first = rt.frame(f1);
  ASSERT_TRUE(first);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"set_active", "tick", "view"}));
  // The application's command first, then the cursor and, on the first
  // build, the IME command.
  EXPECT_EQ(commands(f1), (std::vector<WindowCommand>{WindowCommand::minimize(), cursor_default,
                                                      WindowCommand::set_ime_allowed(false)}));

  log.clear();
  rt.app().commands = {WindowCommand::toggle_maximize()};
  FrameInput f2 = input(20, 5, 1);
  const gfx::SharedScene second = rt.frame(f2);
  EXPECT_EQ(second.get(), first.get());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"set_active", "tick"}));
  EXPECT_EQ(commands(f2), std::vector<WindowCommand>{WindowCommand::toggle_maximize()});

  // A new cell size (the window's scale) alone does not rebuild; a new
  // generation and a new size do, and only the IME command that changed is
  // sent again (it did not).
  FrameInput f3 = input(20, 5, 2);
  f3.cell_px = gfx::input::Extent{16, 32};
  EXPECT_EQ(rt.frame(f3).get(), first.get());
  ++rt.app().gen;
  FrameInput f4 = input(20, 5, 3);
  const auto fourth = rt.frame(f4);
  EXPECT_NE(fourth.get(), first.get());
  EXPECT_EQ(commands(f4), std::vector<WindowCommand>{cursor_default});
  EXPECT_NE(rt.frame(input(21, 5, 4)).get(), fourth.get());
  EXPECT_EQ(rt.app().log->views, 2);
}

// A keyed animated panel that the layout centres glides to a new place
// when the view moves it, but a new frame size places it at once: the
// first frame at the new size draws it centred there.
TEST(RuntimeFrame, ANewSizePlacesAKeyedElementAtOnce) {
  const gfx::Color red = gfx::Color::rgb(1, 0, 0);
  RecApp app;
  app.build = [red](FrameArena& a, float, float, const RecApp& self) {
    const auto fill = [&a] { return El::spacer(a).width(Size::fill(1)).height(Size::fill(1)); };
    El panel =
        El::spacer(a).width(Size::fixed(10)).height(Size::fixed(4)).background(red).id("panel").fade_in(0.2f);
    // A value of 1 moves the panel down by two rows within the same frame.
    return El::column(a)
        .child(El::spacer(a).height(Size::fixed(self.value == 1 ? 2.0f : 0.0f)))
        .child(fill())
        .child(El::row(a).child(fill()).child(std::move(panel)).child(fill()).height(Size::fixed(4)))
        .child(fill());
  };
  Runtime rt{std::move(app)};
  const auto panel_at = [&](float w, float h, float time) {
    FrameInput in = input(w, h, time);
    in.cell_px = gfx::input::Extent{8, 16};
    const auto scene = rt.frame(in);
    for (const Item& item : scene->items)
      if (const auto* f = item.get_if<Item::FillRect>(); f != nullptr && f->color == red)
        return gfx::Vec2{f->rect.x, f->rect.y};
    return gfx::Vec2{-1, -1};
  };
  (void)panel_at(40, 12, 0);
  EXPECT_EQ(panel_at(40, 12, 1), (gfx::Vec2{15, 4}));  // settled, centred
  EXPECT_EQ(panel_at(30, 10, 1), (gfx::Vec2{10, 3}));  // the new size: centred there at once
  // Moved by the view alone, it glides: the first frame still shows it
  // where it stood.
  rt.app().update(1);
  EXPECT_EQ(panel_at(30, 10, 2), (gfx::Vec2{10, 3}));
  EXPECT_EQ(panel_at(30, 10, 3), (gfx::Vec2{10, 4}));
}

TEST(RuntimeFrame, EventsWithoutMessagesRebuildOnceAtTheEnd) {
  Runtime rt{RecApp{}};
  HookLog& log = *rt.app().log;
  const auto first = rt.frame(input());
  log.clear();
  const std::vector<InputEvent> events = {InputEvent::MouseMove{{1, 1}}, InputEvent::MouseMove{{2, 1}},
                                          InputEvent::Char{{}, U'x'}};
  FrameInput f = input(20, 5, 0.5f);
  f.events = events;
  const auto second = rt.frame(f);
  EXPECT_NE(second.get(), first.get());
  EXPECT_EQ(log.calls, (std::vector<std::string>{"set_active", "tick", "view"}));
  EXPECT_EQ(commands(f), std::vector<WindowCommand>{cursor_default});
}

TEST(RuntimeFrame, QuitPaths) {
  {  // tick quits: nothing is built, the frame returns nothing.
    RecApp app;
    app.quit_on_tick = true;
    Runtime rt{std::move(app)};
    EXPECT_EQ(rt.frame(input()), nullptr);
    EXPECT_EQ(rt.app().log->views, 0);
    EXPECT_EQ(rt.last_scene(), nullptr);
  }
  {  // A notification that quits: the application's commands still arrive.
    RecApp app;
    app.build = [](FrameArena& a, float, float, const RecApp&) {
      return El::column(a).child(El::scroll(a, El::text(a, "x")).id("log").on_scroll([](ScrollInfo) {
        return std::optional<Msg>(-1);
      }));
    };
    app.commands = {WindowCommand::drag_window()};
    Runtime rt{std::move(app)};
    FrameInput f = input();
    EXPECT_EQ(rt.frame(f), nullptr);
    EXPECT_EQ(commands(f), std::vector<WindowCommand>{WindowCommand::drag_window()});
    EXPECT_EQ(rt.app().log->updates, std::vector<Msg>{-1});
  }
}

TEST(RuntimeFrame, AvailableSizeIsAtLeastOneCell) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    gfx::input::Extent viewport;
    std::array<float, 4> insets;
    float w, h;
  };
  const Case cases[] = {
      {"half a cell", {0.5f, 0.5f}, {0, 0, 0, 0}, 1, 1},
      {"insets larger than the viewport", {10, 4}, {6, 3, 6, 3}, 1, 1},
      {"NaN viewport", {nan, nan}, {0, 0, 0, 0}, 1, 1},
      {"NaN inset", {10, 4}, {nan, 0, 0, 0}, 1, 4},
      {"ordinary insets", {30, 10}, {2, 1, 3, 4}, 25, 5},
      {"infinite insets", {30, 10}, {inf, 0, 0, inf}, 1, 1},
  };
  for (const Case& c : cases) {
    Runtime rt{RecApp{}};
    FrameInput f;
    f.viewport = c.viewport;
    f.insets = c.insets;
    ASSERT_TRUE(rt.frame(f)) << c.what;
    EXPECT_EQ(rt.app().last_w, c.w) << c.what;
    EXPECT_EQ(rt.app().last_h, c.h) << c.what;
  }
}

TEST(RuntimeFrame, InsetsOffsetTheReturnedSceneOnly) {
  Runtime rt{RecApp{}};
  FrameInput f = input(30, 6);
  f.insets = {2, 1, 0, 0};
  const auto shown = rt.frame(f);
  const auto kept = rt.last_scene();
  ASSERT_TRUE(shown && kept);
  EXPECT_NE(shown.get(), kept.get());
  ASSERT_EQ(shown->items.size(), kept->items.size() + 2);
  EXPECT_EQ(shown->items.front(), Item(Item::PushTransform{gfx::Transform::translate(2, 1)}));
  EXPECT_EQ(shown->items.back(), Item(Item::PopTransform{}));
  EXPECT_TRUE(std::equal(kept->items.begin(), kept->items.end(), shown->items.begin() + 1));
  // Reused: the same kept scene, offset again on a fresh copy.
  FrameInput again = input(30, 6, 1);
  again.insets = f.insets;
  const auto reused = rt.frame(again);
  EXPECT_EQ(rt.last_scene().get(), kept.get());
  EXPECT_NE(reused.get(), shown.get());
  EXPECT_EQ(reused->items, shown->items);
}

TEST(RuntimeFrame, TheItemBufferIsRecycledWhenNobodyHoldsTheScene) {
  Runtime rt{RecApp{}};
  gfx::SharedScene held = rt.frame(input());
  const Item* buffer = held->items.data();
  ++rt.app().gen;
  // The front end still holds the scene: a new buffer.
  gfx::SharedScene next = rt.frame(input(20, 5, 1));
  EXPECT_NE(next->items.data(), buffer);
  const Item* second = next->items.data();
  held.reset();
  next.reset();
  // Nobody else holds it: it is kept when the next scene replaces it, and
  // the build after that fills it.
  ++rt.app().gen;
  EXPECT_NE(rt.frame(input(20, 5, 2))->items.data(), second);
  ++rt.app().gen;
  EXPECT_EQ(rt.frame(input(20, 5, 3))->items.data(), second);
}

// Twenty focusable buttons; `shown` of them are in the view.
El buttons(FrameArena& a, int first, int last) {
  auto col = El::column(a);
  for (int i = first; i < last; ++i) col.child(El::button(a, "b", 0).id("b", i));
  return col;
}

TEST(RuntimeFrame, FocusSurvivesThroughTheSixteenMostRecent) {
  RecApp app;
  app.build = [](FrameArena& a, float, float, const RecApp& app) { return buttons(a, app.value, 20); };
  Runtime rt{std::move(app)};
  float t = 0;
  for (int i = 0; i < 20; ++i) {
    rt.state().focus = key_id("b", i);
    rt.frame(input(20, 30, t += 0.1f));
  }
  std::vector<std::uint64_t> want;
  for (int i = 4; i < 20; ++i) want.push_back(key_id("b", i));
  EXPECT_EQ(rt.state().focus_history, want);

  // Buttons 0..17 disappear: the focus (19) stays; then 19 and 18 go, the
  // focus moves to the most recent present one, 18 gone too, so 17.
  rt.app().value = 18;
  ++rt.app().gen;
  rt.frame(input(20, 30, t += 0.1f));
  EXPECT_EQ(rt.state().focus, key_id("b", 19));
  rt.app().build = [](FrameArena& a, float, float, const RecApp&) { return buttons(a, 0, 18); };
  ++rt.app().gen;
  rt.frame(input(20, 30, t += 0.1f));
  EXPECT_EQ(rt.state().focus, key_id("b", 17));
  // None of the remembered ones left: no focus.
  rt.app().build = [](FrameArena& a, float, float, const RecApp&) { return buttons(a, 0, 4); };
  ++rt.app().gen;
  rt.frame(input(20, 30, t += 0.1f));
  EXPECT_EQ(rt.state().focus, std::nullopt);
}

// A scroll region whose on_scroll handler sends `msg`, keyed by `name`.
El reporting(FrameArena& a, const char* name, Msg msg, int rows = 10) {
  auto content = El::column(a);
  for (int i = 0; i < rows; ++i) content.child(El::text(a, "row"));
  return El::scroll(a, std::move(content)).id(name).height(Size::fixed(3)).on_scroll([msg](ScrollInfo) {
    return msg == 0 ? std::nullopt : std::optional<Msg>(msg);
  });
}

TEST(RuntimeFrame, ANotificationThatChangesTheStateRebuildsOnceMore) {
  RecApp app;
  // The first report (5) changes the view: a second reporting region comes
  // in, whose report (7) is only sent in the next frame.
  app.build = [](FrameArena& a, float, float, const RecApp& app) {
    auto col = El::column(a);
    col.child(reporting(a, "a", 5));
    if (app.value != 0) col.child(reporting(a, "b", 7));
    return col;
  };
  Runtime rt{std::move(app)};
  HookLog& log = *rt.app().log;
  rt.frame(input(20, 10));
  EXPECT_EQ(log.views, 2);
  EXPECT_EQ(log.updates, std::vector<Msg>{5});
  log.clear();
  const auto before = rt.last_scene();
  // Due: the next frame rebuilds (b's report, 7: one more rebuild).
  EXPECT_NE(rt.frame(input(20, 10, 1)).get(), before.get());
  EXPECT_EQ(log.updates, std::vector<Msg>{7});
  EXPECT_EQ(log.views, 2);
  log.clear();
  // Nothing due any more: the same scene.
  const auto settled = rt.last_scene();
  EXPECT_EQ(rt.frame(input(20, 10, 2)).get(), settled.get());
  EXPECT_EQ(log.views, 0);
}

TEST(ScrollReports, OncePerChangeInRegionOrderBeforeFocusMessages) {
  RecApp app;
  app.build = [](FrameArena& a, float, float, const RecApp&) {
    auto col = El::column(a);
    col.child(reporting(a, "a", 0));  // answers no message
    col.child(reporting(a, "b", 2));
    col.child(El::button(a, "f", 0).id("f").autofocus().on_focus(3));
    return col;
  };
  Runtime rt{std::move(app)};
  HookLog& log = *rt.app().log;
  rt.frame(input(20, 10));
  // b's report, then the focus message of the autofocused button; a's
  // handler answered nothing but its information is stored.
  EXPECT_EQ(log.updates, (std::vector<Msg>{2, 3}));
  const auto& reports = rt.state().scroll_reports;
  ASSERT_TRUE(reports.contains(key_id("a")));
  EXPECT_EQ(reports.at(key_id("a")).content, (gfx::Vec2{20, 10}));
  EXPECT_EQ(reports.at(key_id("b")).viewport, (gfx::Vec2{20, 3}));
  EXPECT_FALSE(ui::runtime::notifications_pending(rt.state(), rt.regions()));
  log.clear();
  // a's content grows: only a reports (a handler returning nothing).
  rt.app().value = 0;
  rt.app().build = [](FrameArena& a, float, float, const RecApp&) {
    return El::column(a).child(reporting(a, "a", 4, 20)).child(reporting(a, "b", 2));
  };
  ++rt.app().gen;
  rt.frame(input(20, 10, 1));
  EXPECT_EQ(log.updates, (std::vector<Msg>{4}));
}

TEST(RuntimeFrame, CursorOnEveryBuildImeOnlyWhenItChanges) {
  RecApp app;
  app.build = [](FrameArena& a, float, float, const RecApp& app) {
    auto col = El::column(a);
    col.child(El::button(a, "go", 0).id("go"));
    col.child(El::text(a, "keys").id("keys").focus_ring().on_key_event(
        [](const InputEvent&) { return std::optional<Msg>(); }));
    if (app.value == 9) col.child(El::text(a, "extra"));
    return col;
  };
  Runtime rt{std::move(app)};
  FrameInput f1 = input();
  rt.frame(f1);
  EXPECT_EQ(commands(f1),
            (std::vector<WindowCommand>{cursor_default, WindowCommand::set_ime_allowed(false)}));
  // Pointer over the button; focus on a Plain region with on_key_event.
  rt.state().pointer = gfx::Vec2{1, 0.5f};
  rt.state().focus = key_id("keys");
  FrameInput f2 = input(20, 5, 1);
  rt.frame(f2);
  EXPECT_EQ(commands(f2),
            (std::vector<WindowCommand>{WindowCommand::set_cursor(gfx::input::CursorIcon::Pointer),
                                        WindowCommand::set_ime_allowed(true)}));
  // Rebuilt with nothing of that changed: the cursor again, no IME command.
  rt.app().value = 9;
  ++rt.app().gen;
  FrameInput f3 = input(20, 5, 2);
  rt.frame(f3);
  EXPECT_EQ(commands(f3),
            std::vector<WindowCommand>{WindowCommand::set_cursor(gfx::input::CursorIcon::Pointer)});
  // A new input-method serial sends it again.
  ++rt.state().ime_serial;
  ++rt.app().gen;
  FrameInput f4 = input(20, 5, 3);
  rt.frame(f4);
  EXPECT_EQ(commands(f4).back(), WindowCommand::set_ime_allowed(true));
}

TEST(Cursor, ShapeByWhatLiesUnderThePointer) {
  FrameArena a;
  runtime_test::Builder b;
  b.width = 40;
  b.height = 6;
  // Row 0: a button; row 1: plain text; rows 2 and 3: a TextInput asking
  // for the default shape; row 4: text on a clickable row that asks for
  // the pointer shape.
  auto root = El::column(a)
                  .child(El::button(a, "button", 0).height(Size::fixed(1)))
                  .child(El::text(a, "just text"))
                  .child(El::text_input(a, "v", [](std::string) { return 0; }).cursor(Cursor::Default))
                  .child(El::row(a).cursor(Cursor::Pointer).on_click(1).child(El::text(a, "link")));
  const auto out = b.build(root);
  auto& st = b.state;
  struct Case {
    const char* what;
    std::optional<gfx::Vec2> pointer;
    bool selecting;
    std::uint8_t want;
  };
  const Case cases[] = {
      {"no pointer yet", std::nullopt, false, 0},
      {"button", gfx::Vec2{2, 0.5f}, false, 1},
      {"text alone", gfx::Vec2{2, 1.5f}, false, 2},
      {"text input asking for the default", gfx::Vec2{0.5f, 2.5f}, false, 2},
      {"text on a clickable row with its own cursor", gfx::Vec2{1, 4.5f}, false, 1},
      {"empty space", gfx::Vec2{30, 1.5f}, false, 0},
      {"selection drag anywhere", gfx::Vec2{30, 1.5f}, true, 2},
  };
  for (const Case& c : cases) {
    st.pointer = c.pointer;
    st.selection.reset();
    st.press.reset();
    if (c.selecting) {
      st.selection = ui::runtime::selection::Selection{};
      st.press = ui::runtime::PressState{};
    }
    EXPECT_EQ(ui::runtime::cursor_icon(st, out.regions), c.want) << c.what;
  }
}

// A proportional face, registered once per process; none when it is missing.
std::optional<std::uint16_t> optional_sans() {
  static const std::optional<std::uint16_t> id = []() -> std::optional<std::uint16_t> {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    auto r = gfx::font::register_font(bytes);
    if (!r) return std::nullopt;
    return *r;
  }();
  return id;
}

TEST(RuntimeFrame, TerminalFramesMeasureEveryFontInCells) {
  const auto face = optional_sans();
  if (!face) GTEST_SKIP() << "no proportional face on this machine";
  ASSERT_FALSE(ui::terminal_mode());
  ASSERT_LT(ui::layout::text::text_width("running", *face), 7.0f);  // narrower than its cells
  RecApp app;
  app.build = [f = *face](FrameArena& a, float, float, const RecApp&) {
    return El::column(a)
        .child(El::row(a).gap(1).child(El::text(a, "running").bold()).child(El::text(a, "down")))
        .child(El::text_input(a, "iiiiiiii", [](std::string) { return 0; }).id("field"))
        .font(f);
  };
  Runtime rt{std::move(app)};
  const auto x_of = [](const gfx::scene::Scene& scene, std::string_view text) {
    for (const Item& item : scene.items)
      if (const auto* t = item.get_if<Item::Text>(); t != nullptr && t->text.view() == text) return t->pos.x;
    return -1.0f;
  };
  const auto field = [&] {
    for (const auto& r : rt.regions())
      if (r.kind == ui::runtime::hit::RegionKind::TextInput) return r.rect;
    return gfx::Rect{};
  };

  // In cells every character takes its cell, as the cell grid draws it: the
  // words keep their gap, and a click in the input counts cells too.
  FrameInput in = input(30, 6);
  auto scene = rt.frame(in);
  ASSERT_TRUE(scene);
  EXPECT_EQ(x_of(*scene, "down"), 8.0f);
  EXPECT_EQ(CellGrid::to_text(CellGrid::render(*scene, 30, 1), 30), "running down\n");
  const gfx::Rect r = field();
  const gfx::Vec2 at{r.x + 2 + 5.2f, r.y + 0.5f};
  const std::vector<InputEvent> click = {InputEvent::MouseDown{at}, InputEvent::MouseUp{at}};
  FrameInput clicked = input(30, 6, 1);
  clicked.events = click;
  ASSERT_TRUE(rt.frame(clicked));
  EXPECT_EQ(rt.state().carets.at(rt.state().focus.value()), 5u);

  // The scope ends with the frame; a window frame measures the face itself.
  EXPECT_LT(ui::layout::text::text_width("running", *face), 7.0f);
  FrameInput window = input(30, 6, 2);
  window.cell_px = gfx::input::Extent{8, 16};
  ++rt.app().gen;
  scene = rt.frame(window);
  ASSERT_TRUE(scene);
  EXPECT_LT(x_of(*scene, "down"), 8.0f) << runtime_test::dump(scene->items);
}

TEST(UiError, DisplayTexts) {
  EXPECT_EQ(ui::Error::terminal("no tty").display(), "terminal backend: no tty");
  EXPECT_EQ(ui::Error::window("no display").display(), "window backend: no display");
  EXPECT_EQ(ui::Error::not_compiled("gpu").display(), "the gpu backend is not compiled into this build");
}

}  // namespace
