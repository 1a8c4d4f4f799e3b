// Focus and key routing through the runtime: each case builds a small view,
// sets the focus, sends keys through the frame operation (dispatch, update,
// rebuild) and checks the messages, the focus, the edited values and the
// clipboard.

#include "ui/runtime/keys.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "test_support/clipboard.hpp"
#include "test_support/focus_ids.hpp"
#include "ui/element/element.hpp"
#include "ui/layout/layout.hpp"
#include "ui/runtime/dispatch.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/terminal_mode.hpp"

namespace {

using namespace ui::element;
using gfx::input::FrameInput;
using gfx::input::InputEvent;
using gfx::input::Key;
using gfx::input::Modifiers;
using gfx::input::WindowCommand;
using ui::FrameArena;
using ui::runtime::lower::FocusEntry;

// Messages are texts; "name=value" is a change of input `name`.
using StringMsg = std::string;
using StringEl = Element<StringMsg>;

struct KeysApp {
  using Msg = std::string;
  std::function<StringEl(FrameArena&, const KeysApp&)> build;
  std::map<std::string, std::string> values;
  std::uint64_t token = 1;  // focus token for views that use one
  std::vector<std::string> log;
  std::uint64_t gen = 0;

  bool update(Msg m) {
    if (const auto eq = m.find('='); eq != std::string::npos) values[m.substr(0, eq)] = m.substr(eq + 1);
    log.push_back(std::move(m));
    ++gen;
    return false;
  }
  StringEl view(FrameArena& a, float, float, const ui::Theme&) const { return build(a, *this); }
  bool tick(float) { return false; }
  void set_active(const FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<WindowCommand> take_window_commands() { return {}; }
};

StringEl named_input(FrameArena& a, const KeysApp& app, const std::string& name) {
  return StringEl::text_input(a, app.values.at(name), [name](std::string v) { return name + "=" + v; })
      .id(name);
}

std::uint64_t id_of(std::string_view name) { return key_id(name); }

InputEvent ch(char32_t c, Modifiers m = {}) { return InputEvent::Char{m, c}; }
InputEvent key(Key k, Modifiers m = {}) { return InputEvent::Key{k, 0, m}; }
InputEvent paste(std::string text) { return InputEvent::Paste{std::move(text)}; }
constexpr Modifiers ctrl{.ctrl = true};
constexpr Modifiers alt{.alt = true};
constexpr Modifiers shift{.shift = true};

class Driver {
 public:
  Driver(std::function<StringEl(FrameArena&, const KeysApp&)> build,
         std::map<std::string, std::string> values = {})
      : rt_(make_app(std::move(build), std::move(values))) {
    frame({});
  }

  // One frame carrying `events`.
  void frame(std::vector<InputEvent> events) {
    FrameInput in;
    in.viewport = {60, 20};
    in.cell_px = gfx::input::Extent{8, 16};
    in.time = t_ += 0.02f;
    in.events = events;
    (void)rt_.frame(in);
  }
  // One frame per event.
  void each(const std::vector<InputEvent>& events) {
    for (const auto& e : events) frame({e});
  }

  void focus(std::optional<std::string> name) {
    rt_.state().focus = name ? std::optional(id_of(*name)) : std::nullopt;
    rt_.state().notified_focus = rt_.state().focus;
  }
  // The focus by name among `names`, "-" for none, "?" for another id.
  std::string focused(const std::vector<std::string>& names) {
    const auto& f = rt_.state().focus;
    if (!f) return "-";
    for (const auto& n : names)
      if (id_of(n) == *f) return n;
    return "?";
  }
  std::string value(const std::string& name) { return rt_.app().values.at(name); }
  std::uint64_t caret(const std::string& name) { return rt_.state().carets.at(id_of(name)); }
  std::vector<std::string>& log() { return rt_.app().log; }
  // The messages since the last call, changes left out.
  std::vector<std::string> commands() {
    std::vector<std::string> out;
    for (auto& m : log())
      if (m.find('=') == std::string::npos) out.push_back(m);
    log().clear();
    return out;
  }
  KeysApp& app() { return rt_.app(); }
  ui::runtime::Runtime<KeysApp>& runtime() { return rt_; }

 private:
  static KeysApp make_app(std::function<StringEl(FrameArena&, const KeysApp&)> build,
                          std::map<std::string, std::string> values) {
    KeysApp app;
    app.build = std::move(build);
    app.values = std::move(values);
    return app;
  }

  ui::runtime::Runtime<KeysApp> rt_;
  float t_ = 0;
};

// ---- focus traversal -----------------------------------------------------

TEST(FocusCycle, WrapsWithinOneLayerAndStartsAtTheFirst) {
  const std::vector<FocusEntry> order{{1, 0}, {2, 0}, {3, 0}, {10, 1}, {11, 1}};
  struct Case {
    std::optional<std::uint64_t> focus;
    std::uint32_t layer;
    int step;
    std::optional<std::uint64_t> want;
  };
  const Case cases[] = {
      {std::nullopt, 0, -1, 1},  // Shift+Tab from nothing: the first, not the last
      {std::nullopt, 0, +1, 1},  //
      {3, 0, +1, 1},             // Tab on the last wraps
      {1, 0, -1, 3},             // Shift+Tab on the first wraps
      {2, 0, +1, 3},             //
      {1, 1, +1, 10},            // a focus left below a modal: the modal's first
      {2, 1, -1, 10},            //
      {11, 1, +1, 10},           //
      {2, 7, +1, 2},             // nothing on that layer: no change
      {std::nullopt, 7, +1, std::nullopt},
  };
  for (const Case& c : cases) {
    ui::runtime::State st;
    st.focus = c.focus;
    ui::runtime::keys::cycle_focus(st, order, c.layer, c.step);
    EXPECT_EQ(st.focus, c.want) << (c.focus ? *c.focus : 0) << " layer " << c.layer << " step " << c.step;
  }
}

// ---- routing order -------------------------------------------------------

// A form: two text inputs (the second blurs on Escape), a checkbox and a
// button with its own Enter binding, under a column with global bindings.
StringEl form(FrameArena& a, const KeysApp& app) {
  return StringEl::column(a)
      .on_key(Key::Escape, "close")
      .on_key(U'q', "q")
      .on_key(KeyBinding::ctrl_char(U'k'), "palette")
      .on_key(KeyBinding::alt_key(Key::Left), "back")
      .on_key(Key::Left, "left")
      .on_key(Key::Backspace, "backspace")
      .on_key(KeyBinding::shift_key(Key::F, 5), "shift-f5")
      .on_key(Key::F, 5, "f5")
      .child(named_input(a, app, "name"))
      .child(StringEl::checkbox(a, "check", false, "toggle").id("check"))
      .child(StringEl::button(a, "ok", "ok").id("ok").on_key(Key::Enter, "ok-enter"))
      .child(named_input(a, app, "blur").blur_on_escape());
}

TEST(KeyRouting, FocusedElementThenTopLayerBindingsThenTraversal) {
  const std::vector<std::string> names{"name", "check", "ok", "blur"};
  struct Case {
    const char* what;
    std::optional<std::string> focus;
    std::vector<InputEvent> events;
    std::vector<std::string> messages;
    std::string focus_after;
    std::string name_after = "";
  };
  const std::vector<Case> cases = {
      {"Shift+Tab from nothing", std::nullopt, {key(Key::Tab, shift)}, {}, "name"},
      {"Tab on the last wraps", "blur", {key(Key::Tab)}, {}, "name"},
      {"Shift+Tab on the first wraps", "name", {key(Key::Tab, shift)}, {}, "blur"},
      {"Down from nothing", std::nullopt, {key(Key::Down)}, {}, "name"},
      {"Up on a button moves back", "ok", {key(Key::Up)}, {}, "check"},
      {"Up in a single-line input stays", "name", {key(Key::Up)}, {}, "name"},
      {"Shift+Enter matches a plain Enter binding", "ok", {key(Key::Enter, shift)}, {"ok-enter"}, "ok"},
      {"Enter on a checkbox clicks it", "check", {key(Key::Enter)}, {"toggle"}, "check"},
      {"Space on a checkbox clicks it", "check", {ch(U' ')}, {"toggle"}, "check"},
      {"Space in an input types", "name", {ch(U' ')}, {}, "name", " "},
      {"a letter in an input never reaches a binding", "name", {ch(U'q')}, {}, "name", "q"},
      {"the letter without a focus does", std::nullopt, {ch(U'q')}, {"q"}, "-"},
      {"a focused button passes the letter on", "ok", {ch(U'q')}, {"q"}, "ok"},
      {"Ctrl+K reaches a Ctrl binding", "name", {ch(U'k', ctrl)}, {"palette"}, "name"},
      {"Ctrl+Left never reaches a binding", std::nullopt, {key(Key::Left, ctrl)}, {}, "-"},
      {"Left without a focus does", std::nullopt, {key(Key::Left)}, {"left"}, "-"},
      {"Alt+Left outside an input", "ok", {key(Key::Left, alt)}, {"back"}, "ok"},
      {"Alt+Left in an input is word movement", "name", {key(Key::Left, alt)}, {}, "name"},
      {"Backspace at 0 goes on to the binding", "name", {key(Key::Backspace)}, {"backspace"}, "name"},
      {"Escape in an input goes on to the binding", "name", {key(Key::Escape)}, {"close"}, "name"},
      {"Escape blurs an input that asks for it", "blur", {key(Key::Escape)}, {}, "-"},
      {"Escape with nothing focused reaches the binding", std::nullopt, {key(Key::Escape)}, {"close"}, "-"},
      {"a second Escape after the blur reaches the binding",
       "blur",
       {key(Key::Escape), key(Key::Escape)},
       {"close"},
       "-"},
  };
  for (const Case& c : cases) {
    Driver d(form, {{"name", ""}, {"blur", ""}});
    d.focus(c.focus);
    d.frame(c.events);
    EXPECT_EQ(d.commands(), c.messages) << c.what;
    EXPECT_EQ(d.focused(names), c.focus_after) << c.what;
    EXPECT_EQ(d.value("name"), c.name_after) << c.what;
  }
}

// Escape over a page whose filter blurs on Escape, with a dialog above it
// or not: the filter gives up the focus and keeps its text; an input of the
// dialog (which does not ask for the blur) and a focus left under the
// dialog both let the dialog close; with nothing focused the page's own
// binding answers.
TEST(KeyRouting, EscapeLeavesABlurringInputBeforeThePageAndNotADialog) {
  const auto view = [](FrameArena& a, const KeysApp& app) {
    auto page =
        StringEl::column(a).on_key(Key::Escape, "back").child(named_input(a, app, "filter").blur_on_escape());
    auto root = StringEl::layers(a).child(std::move(page));
    if (app.token == 2) {
      root.child(StringEl::column(a)
                     .on_key(Key::Escape, "close-dialog")
                     .child(named_input(a, app, "field"))
                     .child(named_input(a, app, "dialog-blur").blur_on_escape()));
    }
    return root;
  };
  const std::vector<std::string> names{"filter", "field", "dialog-blur"};
  struct Case {
    const char* what;
    bool dialog;
    std::optional<std::string> focus;
    std::vector<std::string> messages;
    std::string focus_after;
  };
  const Case cases[] = {
      {"the page's filter blurs", false, "filter", {}, "-"},
      {"nothing focused: the page's binding", false, std::nullopt, {"back"}, "-"},
      {"a dialog's input: the dialog closes", true, "field", {"close-dialog"}, "field"},
      {"a focus left under the dialog: the dialog closes", true, "filter", {"close-dialog"}, "filter"},
      {"a dialog's input that asks for the blur blurs", true, "dialog-blur", {}, "-"},
      {"nothing focused over the page: the dialog closes", true, std::nullopt, {"close-dialog"}, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d(view, {{"filter", "web"}, {"field", "k"}, {"dialog-blur", ""}});
    d.app().token = c.dialog ? 2 : 1;
    ++d.app().gen;
    d.frame({});
    d.focus(c.focus);
    d.frame({key(Key::Escape)});
    EXPECT_EQ(d.commands(), c.messages);
    EXPECT_EQ(d.focused(names), c.focus_after);
    EXPECT_EQ(d.value("filter"), "web");
    EXPECT_EQ(d.value("field"), "k");
  }
}

TEST(KeyRouting, FunctionKeysMatchByNumberAndShiftFirst) {
  Driver d(form, {{"name", ""}, {"blur", ""}});
  d.frame(
      {InputEvent::Key{Key::F, 5, {}}, InputEvent::Key{Key::F, 5, shift}, InputEvent::Key{Key::F, 6, {}}});
  EXPECT_EQ(d.commands(), (std::vector<std::string>{"f5", "shift-f5"}));
}

// Page Down / Page Up outside a multi-line input scroll the largest
// overflowing Scroll (the 60 x 17 page, not the 10 x 3 list) by its height
// less a row; a multi-line input keeps them.
TEST(KeyRouting, PageKeysScrollTheLargestOverflowingScroll) {
  const auto build = [](FrameArena& a, const KeysApp& app) {
    auto spacer = [&a](float h) { return StringEl::spacer(a).width(Size::fixed(10)).height(Size::fixed(h)); };
    auto list = StringEl::scroll(a, spacer(30)).id("list").height(Size::fixed(3)).width(Size::fixed(10));
    auto page = StringEl::scroll(a, StringEl::column(a).child(spacer(100)).child(std::move(list))).id("page");
    auto inputs = StringEl::row(a)
                      .child(named_input(a, app, "q"))
                      .child(named_input(a, app, "notes").multiline().height(Size::fixed(1)));
    auto root = StringEl::column(a).child(std::move(inputs)).child(std::move(page).height(Size::fill(1)));
    if (app.token == 2) root.on_key(Key::PageDown, StringMsg("bound"));
    return root;
  };
  struct Case {
    const char* what;
    std::optional<std::string> focus;
    std::uint64_t token;
    std::vector<InputEvent> events;
    float page_target;  // -1: none pending
  };
  const Case cases[] = {
      {"Page Down", std::nullopt, 1, {key(Key::PageDown)}, 17},
      {"twice, then Page Up",
       std::nullopt,
       1,
       {key(Key::PageDown), key(Key::PageDown), key(Key::PageUp)},
       17},
      {"Page Up at the top moves nothing", std::nullopt, 1, {key(Key::PageUp)}, -1},
      {"a focused single-line input passes the key on", "q", 1, {key(Key::PageDown)}, 17},
      {"a focused multi-line input keeps the key", "notes", 1, {key(Key::PageDown)}, -1},
      {"a binding takes the key first", std::nullopt, 2, {key(Key::PageDown)}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d(build, {{"q", ""}, {"notes", ""}});
    d.app().token = c.token;
    ++d.app().gen;
    d.frame({});
    d.focus(c.focus);
    d.frame(c.events);
    const auto& targets = d.runtime().state().scroll_targets;
    const auto page = targets.find(id_of("page"));
    EXPECT_EQ(page == targets.end() ? -1.0f : page->second.y, c.page_target);
    EXPECT_FALSE(targets.contains(id_of("list")));
  }
}

// A modal on a higher layer: Tab, bindings and the focus stay on it.
TEST(KeyRouting, AModalLayerTakesTabAndBindings) {
  const auto view = [](FrameArena& a, const KeysApp&) {
    return StringEl::layers(a)
        .child(StringEl::column(a)
                   .on_key(U'x', "base-x")
                   .child(StringEl::button(a, "a", "a").id("a"))
                   .child(StringEl::button(a, "b", "b").id("b")))
        .child(StringEl::column(a)
                   .on_key(U'y', "modal-y")
                   .child(StringEl::button(a, "m1", "m1").id("m1"))
                   .child(StringEl::button(a, "m2", "m2").id("m2")));
  };
  const std::vector<std::string> names{"a", "b", "m1", "m2"};
  Driver d(view);
  d.focus("a");
  d.frame({key(Key::Tab)});
  EXPECT_EQ(d.focused(names), "m1");
  d.frame({key(Key::Tab), key(Key::Tab)});
  EXPECT_EQ(d.focused(names), "m1");
  d.frame({ch(U'x'), ch(U'y'), key(Key::Enter)});
  EXPECT_EQ(d.commands(), (std::vector<std::string>{"modal-y", "m1"}));
}

TEST(Focus, TokensAutofocusAndFocusMessages) {
  const auto view = [](FrameArena& a, const KeysApp& app) {
    return StringEl::column(a)
        .child(
            named_input(a, app, "search").focus_on(app.token).on_focus("search-focus").on_blur("search-blur"))
        .child(StringEl::button(a, "go", "go").id("go").on_focus("go-focus"));
  };
  const std::vector<std::string> names{"search", "go"};
  Driver d(view, {{"search", "abc"}});
  // The first token seen moves nothing.
  EXPECT_EQ(d.focused(names), "-");
  d.app().token = 2;
  ++d.app().gen;
  d.frame({});
  EXPECT_EQ(d.focused(names), "search");
  EXPECT_EQ(d.caret("search"), 3u);
  EXPECT_EQ(d.commands(), (std::vector<std::string>{"search-focus"}));
  // Tab moves on; the same token again does not take the focus back.
  d.frame({key(Key::Tab)});
  EXPECT_EQ(d.focused(names), "go");
  EXPECT_EQ(d.commands(), (std::vector<std::string>{"search-blur", "go-focus"}));
  ++d.app().gen;
  d.frame({});
  EXPECT_EQ(d.focused(names), "go");

  // Autofocus takes the focus when the element first appears, with the
  // caret at the end.
  const auto later = [](FrameArena& a, const KeysApp& app) {
    StringEl root = StringEl::column(a).child(StringEl::button(a, "go", "go").id("go"));
    if (app.token > 1) root.child(named_input(a, app, "late").autofocus());
    return root;
  };
  Driver e(later, {{"late", "hello"}});
  e.focus("go");
  e.app().token = 2;
  ++e.app().gen;
  e.frame({});
  EXPECT_EQ(e.focused({"go", "late"}), "late");
  EXPECT_EQ(e.caret("late"), 5u);
}

// Tab stops: a text and a panel with a click take the focus in tree order
// with the buttons, a plain clickable text and a disabled stop do not;
// Enter and Space send a stop's click. In cells a stop keeps its own
// padding, where a focus ring takes a row above and below.
TEST(Focus, TabStopsTakeTheFocusWithoutARing) {
  const auto view = [](FrameArena& a, const KeysApp&) {
    return StringEl::column(a)
        .child(StringEl::text(a, "plain").id("plain").on_click("plain"))
        .child(StringEl::text(a, "stop").id("stop").tab_stop().on_click("stop"))
        .child(StringEl::row(a).id("panel").tab_stop().on_click("panel").child(StringEl::text(a, "in")))
        .child(StringEl::text(a, "off").id("off").tab_stop().disabled().on_click("off"))
        .child(StringEl::button(a, "go", "go").id("go"));
  };
  const std::vector<std::string> names{"plain", "stop", "panel", "off", "go"};
  Driver d(view);
  std::vector<std::string> visits;
  for (int i = 0; i < 4; ++i) {
    d.frame({key(Key::Tab)});
    visits.push_back(d.focused(names));
  }
  EXPECT_EQ(visits, (std::vector<std::string>{"stop", "panel", "go", "stop"}));
  d.frame({key(Key::Enter), key(Key::Tab), ch(U' ')});
  EXPECT_EQ(d.commands(), (std::vector<std::string>{"stop", "panel"}));

  FrameArena a;
  const ui::CellMeasuring in_cells(true);
  EXPECT_EQ(ui::layout::padding_of(StringEl::text(a, "x").tab_stop().node()), Padding{});
  EXPECT_EQ(ui::layout::padding_of(StringEl::text(a, "x").focus_ring().node()), (Padding{1, 1, 1, 1}));
}

// The test programs' check of a tree for controls under one id
// (test_support/focus_ids.hpp) finds a clash exactly where the runtime's
// focus order holds an id twice, and names the id and both elements.
TEST(Focus, TheSharedIdCheckAgreesWithTheFocusOrder) {
  using Tree = std::function<StringEl(FrameArena&)>;
  const auto button = [](FrameArena& a, const char* key) { return StringEl::button(a, "b", "b").id(key); };
  const auto pair = [](FrameArena& a, StringEl x, StringEl y) {
    return StringEl::column(a).child(std::move(x)).child(std::move(y));
  };
  const auto row = [](FrameArena& a, const char* key) {
    return StringEl::row(a).id(key).child(StringEl::button(a, "b", "b"));
  };
  struct Case {
    const char* name;
    Tree tree;
    bool shared;
  };
  const std::vector<Case> cases = {
      {"two buttons, one key", [&](FrameArena& a) { return pair(a, button(a, "k"), button(a, "k")); }, true},
      {"a disabled twin", [&](FrameArena& a) { return pair(a, button(a, "k"), button(a, "k").disabled()); },
       false},
      {"two tab stops",
       [&](FrameArena& a) {
         return pair(a, StringEl::text(a, "x").id("k").tab_stop(), StringEl::text(a, "y").id("k").tab_stop());
       },
       true},
      {"two clickable texts",
       [&](FrameArena& a) {
         return pair(a, StringEl::text(a, "x").id("k").on_click("x"),
                     StringEl::text(a, "y").id("k").on_click("y"));
       },
       false},
      {"rows with a focus ring",
       [&](FrameArena& a) { return pair(a, row(a, "k").focus_ring(), row(a, "k").focus_ring()); }, true},
      {"texts with a focus ring",
       [&](FrameArena& a) {
         return pair(a, StringEl::text(a, "x").id("k").focus_ring(),
                     StringEl::text(a, "y").id("k").focus_ring());
       },
       false},
      // Unkeyed buttons take their ids from their rows'.
      {"rows keyed alike", [&](FrameArena& a) { return pair(a, row(a, "r"), row(a, "r")); }, true},
      {"rows keyed apart", [&](FrameArena& a) { return pair(a, row(a, "r"), row(a, "s")); }, false},
      {"in and out of a scroll",
       [&](FrameArena& a) { return pair(a, StringEl::scroll(a, button(a, "k")), button(a, "k")); }, true},
      {"on two layers",
       [&](FrameArena& a) { return StringEl::layers(a).child(button(a, "k")).child(button(a, "k")); }, true},
  };
  for (const Case& c : cases) {
    FrameArena a;
    const StringEl root = c.tree(a);
    ui::runtime::State state;
    ui::runtime::lower::cache::SubtreeCache cache;
    FrameInput in;
    in.viewport = {40, 12};
    const auto out = ui::runtime::build_frame(state, root.node(), in, {}, {}, {}, cache);
    std::set<std::uint64_t> ids;
    bool repeated = false;
    for (const FocusEntry& e : out.focus) repeated = !ids.insert(e.id).second || repeated;
    const std::string shared = test_support::shared_focus_ids(root.node(), [](const MsgBox& m) {
      return m.holds<StringMsg>() ? m.get<StringMsg>() : std::string("?");
    });
    EXPECT_EQ(repeated, c.shared) << c.name;
    EXPECT_EQ(!shared.empty(), c.shared) << c.name << "\n" << shared;
  }

  FrameArena a;
  const std::string shared = test_support::shared_focus_ids(
      cases[0].tree(a).node(), [](const MsgBox& m) { return m.get<StringMsg>(); });
  EXPECT_EQ(shared, fmt::format("two focusable elements share the id {0:016x}:\n"
                                "  at root/0: Button key={0:016x} label=\"b\" sends=b\n"
                                "  at root/1: Button key={0:016x} label=\"b\" sends=b\n",
                                key_id("k")));
}

// A page of 27 rows in a 6-row Scroll: "top", 10 rows, a list of eight
// buttons in a 3-row Scroll of its own, 10 rows, and a 3-row bar around
// the button "yes"; from token 2 on, 10 rows more and "late", which takes
// the focus when it comes.
StringEl scrolled_page(FrameArena& a, const KeysApp& app) {
  const auto button = [&](const std::string& name) {
    return StringEl::button(a, name, name).id(name).height(Size::fixed(1));
  };
  const auto gap = [&] { return StringEl::spacer(a).height(Size::fixed(10)); };
  StringEl list = StringEl::column(a);
  for (int i = 0; i < 8; ++i) list.child(button("b" + std::to_string(i)));
  StringEl page =
      StringEl::column(a)
          .child(button("top"))
          .child(gap())
          .child(StringEl::scroll(a, std::move(list)).id("list").height(Size::fixed(3)))
          .child(gap())
          .child(
              StringEl::row(a).padding(1).height(Size::fixed(3)).child(button("yes").height(Size::fill(1))));
  if (app.token > 1) page.child(gap()).child(button("late").autofocus());
  return StringEl::column(a).child(StringEl::scroll(a, std::move(page)).id("page").height(Size::fixed(6)));
}

// A focus moved by a key or an autofocus comes into view in every Scroll
// that holds it, with what holds it where that fits (the list's Scroll,
// the bar); a click moves nothing. Keys in one frame move it once, to
// where the last one leaves the focus.
TEST(Focus, AMovedFocusComesIntoView) {
  Driver d(scrolled_page);
  const auto offsets = [&] {
    const auto& o = d.runtime().state().scroll_offsets;
    return std::pair(o.at(id_of("page")).y, o.at(id_of("list")).y);
  };
  struct Step {
    const char* what;
    std::vector<InputEvent> keys;  // a frame each
    std::pair<float, float> page_and_list;
  };
  const Step steps[] = {
      {"Tab onto the first: nothing moves", {key(Key::Tab)}, {0, 0}},
      {"Tab onto the list: its Scroll whole", {key(Key::Tab)}, {8, 0}},
      {"down its list: it moves under the page", {key(Key::Down), key(Key::Down), key(Key::Down)}, {8, 1}},
      {"on past the list to the bar: the bar whole",
       {key(Key::Tab), key(Key::Tab), key(Key::Tab), key(Key::Tab), key(Key::Tab)},
       {21, 5}},
      {"Shift+Tab back into the list", {key(Key::Tab, shift)}, {11, 5}},
  };
  for (const Step& step : steps) {
    d.each(step.keys);
    EXPECT_EQ(offsets(), step.page_and_list) << step.what;
  }
  // Scrolled a row further, the list's first row is out of sight: a click
  // on the second takes the focus where it stands.
  d.runtime().state().scroll_offsets[id_of("page")] = {0, 12};
  ++d.app().gen;
  d.frame({});
  d.frame({InputEvent::MouseDown{{2, 0.5f}}, InputEvent::MouseUp{{2, 0.5f}}});
  EXPECT_EQ(d.focused({"b6"}), "b6");
  EXPECT_EQ(offsets(), (std::pair(12.0f, 5.0f)));

  // The autofocus takes the focus while the frame is lowered: the runtime
  // asks for the next frame, which shows it.
  d.app().token = 2;
  ++d.app().gen;
  d.frame({});
  EXPECT_EQ(d.focused({"late"}), "late");
  EXPECT_TRUE(d.runtime().animating());
  d.frame({});
  EXPECT_EQ(offsets().first, 32.0f);
}

// Enter and Space press the focused button only while it stands whole in
// view: scrolled out of sight or partly so, or cut off by the frame's
// foot, it takes neither, and the key does nothing at all (not even the
// page's own binding for it). A text input out of sight still takes a
// typed space.
TEST(KeyRouting, AFocusedButtonOutOfViewTakesNoEnterOrSpace) {
  const auto build = [](FrameArena& a, const KeysApp& app) {
    StringEl root = StringEl::column(a).on_key(Key::Enter, "page-enter").on_key(U' ', "page-space");
    if (app.token == 1) return std::move(root).child(scrolled_page(a, app));
    // Token 3 and up: the button "low", three rows high, with as many
    // rows above it as the token says, in a frame of 20, and the input "q".
    return std::move(root)
        .child(StringEl::spacer(a).height(Size::fixed(static_cast<float>(app.token))))
        .child(StringEl::button(a, "low", "low").id("low").height(Size::fixed(3)))
        .child(named_input(a, app, "q"));
  };
  struct Case {
    const char* what;
    std::uint64_t token;
    float page_offset;
    std::optional<std::string> focus;
    std::vector<std::string> pressed;  // by Enter, then by Space
  };
  const Case cases[] = {
      {"in view", 1, 0, "top", {"top", "top"}},
      {"scrolled out above", 1, 12, "top", {}},
      {"below the Scroll's foot", 1, 0, "yes", {}},
      {"scrolled into view", 1, 20, "yes", {"yes", "yes"}},
      {"half a row out of view", 1, 19.5f, "yes", {}},
      {"no focus: the page's bindings", 1, 0, std::nullopt, {"page-enter", "page-space"}},
      {"whole above the frame's foot", 17, 0, "low", {"low", "low"}},
      {"cut off by the frame's foot", 18, 0, "low", {}},
      {"below the frame", 25, 0, "low", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver d(build, {{"q", ""}});
    d.app().token = c.token;
    ++d.app().gen;
    d.frame({});
    d.runtime().state().scroll_offsets[id_of("page")] = {0, c.page_offset};
    ++d.app().gen;
    d.frame({});
    d.focus(c.focus);
    d.frame({key(Key::Enter)});
    d.frame({ch(U' ')});
    EXPECT_EQ(d.commands(), c.pressed);
  }
  // An input below the frame: what is typed there goes in, spaces too.
  Driver d(build, {{"q", ""}});
  d.app().token = 25;
  ++d.app().gen;
  d.frame({});
  d.focus("q");
  d.frame({ch(U'a'), ch(U' '), ch(U'b')});
  EXPECT_EQ(d.value("q"), "a b");
}

// ---- the raw key callback and the entry ---------------------------------

TEST(KeyRouting, TheRawKeyCallbackComesFirst) {
  auto clip = std::make_shared<clipboard_test::FakeClipboard>();
  gfx::clipboard::Scope scope(clip);
  const auto view = [](FrameArena& a, const KeysApp&) {
    return StringEl::column(a).on_key(U'x', "x").on_key(U'y', "y").child(
        StringEl::column(a)
            .id("canvas")
            .focus_ring()
            .width(Size::fixed(4))
            .height(Size::fixed(2))
            .on_key_event([](const InputEvent& e) -> std::optional<StringMsg> {
              if (const auto* c = e.get_if<InputEvent::Char>(); c && c->ch == U'x') return "raw-x";
              if (const auto* p = e.get_if<InputEvent::Paste>()) return "raw-paste:" + p->text;
              return std::nullopt;
            }));
  };
  Driver d(view);
  d.focus("canvas");
  clip->text = "clip";
  d.frame({ch(U'x'), ch(U'y'), ch(U'v', ctrl)});
  EXPECT_EQ(d.commands(), (std::vector<std::string>{"raw-x", "y", "raw-paste:clip"}));
  // A clipboard that cannot be read: the key itself is offered, declined,
  // and nothing else happens.
  clip->read_error = "busy";
  d.frame({ch(U'v', ctrl)});
  EXPECT_EQ(d.commands(), std::vector<std::string>{});
}

TEST(Dispatch, EscapeRemovesTheScreenSelectionAndTextReplacementEdits) {
  Driver d([](FrameArena& a,
              const KeysApp& app) { return StringEl::column(a).child(named_input(a, app, "name")); },
           {{"name", "old"}});
  d.runtime().state().selection = ui::runtime::selection::Selection{{0, 0}, {3, 0}, std::nullopt};
  d.frame({key(Key::Escape, ctrl)});
  EXPECT_FALSE(d.runtime().state().selection.has_value());
  // A text replacement reaches only a focused input.
  d.frame({InputEvent::SetText{2, "new"}});
  EXPECT_EQ(d.value("name"), "old");
  d.focus("name");
  d.frame({InputEvent::SetText{2, "line\nfeed"}});
  EXPECT_EQ(d.value("name"), "linefeed");
  EXPECT_EQ(d.caret("name"), 2u);
}

// ---- key sequences in text inputs ----------------------------------------

enum class Kind { Single, Multi, Masked };

struct Sequence {
  const char* what;
  Kind kind;
  std::string value;  // the input starts focused with its caret at the end
  std::vector<InputEvent> events;
  std::string want;
  std::optional<std::uint64_t> caret = std::nullopt;
  std::optional<std::string> clipboard_before = std::nullopt;
  std::optional<std::string> clipboard_after = std::nullopt;
};

StringEl sequence_view(FrameArena& a, const KeysApp& app, Kind kind) {
  StringEl field = named_input(a, app, "field").autofocus();
  if (kind == Kind::Multi) field.multiline();
  if (kind == Kind::Masked) field.mask(U'*');
  return StringEl::column(a).on_key(Key::Backspace, "backspace").child(std::move(field));
}

std::vector<InputEvent> lefts(int n) {
  return std::vector<InputEvent>(static_cast<std::size_t>(n), key(Key::Left));
}

template <class... V>
std::vector<InputEvent> cat(V... parts) {
  std::vector<InputEvent> out;
  (out.insert(out.end(), parts.begin(), parts.end()), ...);
  return out;
}

TEST(KeySequences, EditTheFocusedInputThroughDispatch) {
  const std::vector<Sequence> cases = {
      {"Ctrl+Delete removes the spaces and the next word",
       Kind::Single,
       "abc   def",
       {key(Key::Home), key(Key::Right), key(Key::Right), key(Key::Right), key(Key::Delete, ctrl)},
       "abc",
       3},
      {"paste keeps letters only in a single-line input", Kind::Single, "", {paste("a\r\nb")}, "ab", 2},
      {"paste keeps the line feed in a multi-line input", Kind::Multi, "", {paste("a\r\nb")}, "a\nb", 3},
      {"Ctrl+A Ctrl+X empties and copies",
       Kind::Single,
       "hello",
       {ch(U'a', ctrl), ch(U'x', ctrl)},
       "",
       0,
       "before",
       "hello"},
      {"Ctrl+C copies the selection only",
       Kind::Single,
       "hello",
       {key(Key::Left, shift), key(Key::Left, shift), ch(U'c', ctrl), ch(U'!')},
       "hel!",
       4,
       "before",
       "lo"},
      {"Ctrl+C without a selection leaves the clipboard",
       Kind::Single,
       "hello",
       {ch(U'c', ctrl)},
       "hello",
       5,
       "before",
       "before"},
      {"Ctrl+V pastes the clipboard at the caret",
       Kind::Single,
       "ab",
       {key(Key::Left), ch(U'v', ctrl)},
       "axyb",
       3,
       "xy",
       "xy"},
      {"Ctrl+V with no text on the clipboard does nothing", Kind::Single, "ab", {ch(U'v', ctrl)}, "ab", 2},
      {"typing in the middle of a password keeps the caret", Kind::Masked, "secret",
       cat(lefts(3), std::vector{ch(U'X'), ch(U'Y')}), "secXYret", 5},
      {"Ctrl+C in a password leaves the clipboard alone",
       Kind::Masked,
       "pw",
       {ch(U'a', ctrl), ch(U'c', ctrl)},
       "pw",
       2,
       "before",
       "before"},
      {"Ctrl+X in a password deletes without copying",
       Kind::Masked,
       "pw",
       {ch(U'a', ctrl), ch(U'x', ctrl)},
       "",
       0,
       "before",
       "before"},
      {"Ctrl+V pastes into a password", Kind::Masked, "pw", {ch(U'v', ctrl)}, "pwxy", 4, "xy", "xy"},
      {"typing replaces the selection", Kind::Single, "abc", {key(Key::Home, shift), ch(U'z')}, "z", 1},
      {"control characters are dropped",
       Kind::Single,
       "ab",
       {ch(U'\x01'), ch(U'\x7f'), ch(U'\x85')},
       "ab",
       2},
      {"invalid UTF-8 pastes as U+FFFD", Kind::Single, "", {paste("a\xff")}, "a\xEF\xBF\xBD", 2},
  };
  for (const bool one_frame : {true, false}) {
    for (const Sequence& c : cases) {
      auto clip = std::make_shared<clipboard_test::FakeClipboard>();
      clip->text = c.clipboard_before;
      gfx::clipboard::Scope scope(clip);
      Driver d([kind = c.kind](FrameArena& a, const KeysApp& app) { return sequence_view(a, app, kind); },
               {{"field", c.value}});
      if (one_frame) {
        d.frame(c.events);
      } else {
        d.each(c.events);
      }
      const std::string how = std::string(c.what) + (one_frame ? " (one frame)" : " (a frame per key)");
      EXPECT_EQ(d.value("field"), c.want) << how;
      if (c.caret) {
        EXPECT_EQ(d.caret("field"), *c.caret) << how;
      }
      EXPECT_EQ(clip->text, c.clipboard_after) << how;
      EXPECT_EQ(d.commands(), std::vector<std::string>{}) << how;
    }
  }
}

}  // namespace
