/*
 * Checks that mapping an element tree to another message type converts stored messages during the
 * call, wraps callbacks so that their results are converted when they run, and leaves everything
 * else as it was. Each test builds a tree through a View on a FrameArena, moves it into map and
 * inspects the result through node(), its children and its handlers. The counting function object
 * given to map reports through pointers to locals of the test, so those locals must outlive every
 * callback that still holds a copy of it.
 */
#include "ui/element/element.hpp"
#include "ui/view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using namespace ui::element;
using ui::FrameArena;

// A widget's message and the application message that carries it.
struct WidgetMsg {
  int value;
};
struct AppMsg {
  std::string page;
  int value;
  // Compares page and value together, so one EXPECT_EQ covers both the converted number and the
  // page added by the mapping function.
  friend bool operator==(const AppMsg&, const AppMsg&) = default;
};
using W = Element<WidgetMsg>;
using A = Element<AppMsg>;

// Records every call of the mapping function and how many copies of it live.
struct Recorder {
  // Points at a vector owned by the test, so that all copies of the function object append to one
  // record, and the const call operator can still write to it.
  std::vector<int>* calls;
  int* live;
  std::string page = "p";
  Recorder(std::vector<int>* c, int* l) : calls(c), live(l) { ++*live; }
  // Copying and moving both raise the count, because a moved-from object still runs its
  // destructor. The count thus falls back to zero only once each constructed object is gone.
  Recorder(const Recorder& o) : calls(o.calls), live(o.live), page(o.page) { ++*live; }
  Recorder(Recorder&& o) noexcept : calls(o.calls), live(o.live), page(o.page) { ++*live; }
  ~Recorder() { --*live; }
  AppMsg operator()(WidgetMsg m) const {
    calls->push_back(m.value);
    return AppMsg{page, m.value};
  }
};

TEST(Map, ConvertsStoredMessagesOnceInTreeOrder) {
  FrameArena ctx;
  ui::View<WidgetMsg> w(ctx);
  std::vector<int> calls;
  int live = 0;
  // The handlers are attached in another order than they are converted: on_blur (13) comes first
  // here and on_click (11) fourth. The two bindings for the same key are both kept, in the order
  // they were added, 10 before 9.
  auto tree = w.column(w.button("one", {1}), w.spacer().on_click({20}).on_focus({21}),
                       w.scroll(w.column(w.checkbox("two", false, {2}))),
                       w.text_input("v", [](std::string s) { return WidgetMsg{int(s.size())}; }))
                  .on_blur({13})
                  .on_click_outside({14})
                  .on_secondary_click({12})
                  .on_click({11})
                  .on_key(KeyBinding::key(4), {10})
                  .on_key(KeyBinding::key(4), {9})
                  .on_pointer([](PointerEvent) { return std::optional<WidgetMsg>{}; });
  // The temporary function object dies at the end of this statement, so the final check of live
  // counts only what the mapped tree holds.
  auto mapped = std::move(tree).map(Recorder(&calls, &live));
  // Children first (each element's kind before its handlers), then the
  // column's keys in order, then its slots click, secondary, focus, blur,
  // outside.
  EXPECT_EQ(calls, (std::vector<int>{1, 20, 21, 2, 10, 9, 11, 12, 13, 14}));
  const Node& n = mapped.node();
  const Handlers& h = *n.handlers;
  EXPECT_EQ(h.keys[0].message.get<AppMsg>(), (AppMsg{"p", 10}));
  EXPECT_EQ(h.keys[1].message.get<AppMsg>(), (AppMsg{"p", 9}));
  EXPECT_EQ(h.keys[0].binding, KeyBinding::key(4));
  EXPECT_EQ(h.on_click.get<AppMsg>().value, 11);
  EXPECT_EQ(h.on_secondary_click.get<AppMsg>().value, 12);
  EXPECT_EQ(n.children()[0].get_if<ButtonData>()->message.get<AppMsg>().value, 1);
  EXPECT_EQ(n.children()[1].handlers->on_focus.get<AppMsg>().value, 21);
  // A Scroll keeps its child in its own data and not in children(). The path runs from the third
  // child of the outer column to the inner column, whose first child is the checkbox.
  const Node& inner = *n.children()[2].get_if<ScrollData>()->child;
  EXPECT_EQ(inner.children()[0].get_if<CheckboxData>()->message.get<AppMsg>().value, 2);
  EXPECT_EQ(inner.children()[0].get_if<CheckboxData>()->label, "two");
  // Two composed callbacks (on_change, on_pointer) share the one copy.
  EXPECT_EQ(live, 1);
}

TEST(Map, ComposedCallbacksConvertOnlyWhatTheyProduce) {
  FrameArena ctx;
  ui::View<WidgetMsg> w(ctx);
  std::vector<int> calls;
  int live = 0;
  // Counts runs of the widget's callback separately from conversions, since a run without a
  // message must raise this count alone.
  int inner_calls = 0;
  auto bar = w.spacer().on_pointer([&inner_calls](PointerEvent p) -> std::optional<WidgetMsg> {
    ++inner_calls;
    if (p.phase == PointerEvent::Press) return WidgetMsg{0};
    return std::nullopt;
  });
  auto mapped = std::move(bar).map(Recorder(&calls, &live));
  EXPECT_TRUE(calls.empty());  // callbacks are not called while mapping
  // Refers into the mapped tree, which must therefore stay alive for the calls below.
  const PointerFn& f = mapped.node().handlers->on_pointer;
  // Hover makes the widget's callback return nullopt, so the result is empty and there is nothing
  // for the mapping function to convert.
  EXPECT_FALSE(f(PointerEvent{0, 0, PointerEvent::Hover}));
  EXPECT_EQ(inner_calls, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(f(PointerEvent{0, 0, PointerEvent::Press}).get<AppMsg>(), (AppMsg{"p", 0}));
  // A second Press converts afresh, as no result is remembered: one Hover and two Presses make
  // three inner calls but two conversions.
  EXPECT_EQ(f(PointerEvent{0, 0, PointerEvent::Press}).get<AppMsg>(), (AppMsg{"p", 0}));
  EXPECT_EQ(inner_calls, 3);
  EXPECT_EQ(calls, (std::vector<int>{0, 0}));
}

TEST(Map, TextInputEditCallsEachFunctionOnce) {
  FrameArena ctx;
  ui::View<WidgetMsg> w(ctx);
  std::vector<int> calls;
  int live = 0;
  int widget_calls = 0;
  auto input = w.text_input("abc", [&widget_calls](std::string s) {
    ++widget_calls;
    return WidgetMsg{int(s.size())};
  });
  auto mapped = std::move(input).map(Recorder(&calls, &live));
  const auto* t = mapped.node().get_if<TextInputData>();
  EXPECT_EQ(t->value, "abc");
  // The new text goes through the widget's callback, which returns its length 4, and then through
  // the mapping function, which gives {"p", 4}. The initial value "abc" would have given 3.
  EXPECT_EQ(t->on_change(std::string("abcd")).get<AppMsg>(), (AppMsg{"p", 4}));
  EXPECT_EQ(widget_calls, 1);
  EXPECT_EQ(calls, (std::vector<int>{4}));
}

TEST(Map, SharedFunctionLivesAsLongAsItsLastComposedCallback) {
  FrameArena ctx;
  ui::View<WidgetMsg> w(ctx);
  std::vector<int> calls;
  int live = 0;
  {
    // The mapped element is still in scope when the count is read, so zero means that the tree
    // itself keeps no copy of the function.
    auto plain = std::move(w.column(w.text("no messages"))).map(Recorder(&calls, &live));
    EXPECT_EQ(live, 0);  // nothing composed: released when the mapping ends
    EXPECT_TRUE(calls.empty());
  }
  // Declared outside the block below so that it outlives the tree it is copied from.
  PointerFn kept;
  {
    auto mapped = w.spacer()
                      .on_pointer([](PointerEvent) { return std::optional<WidgetMsg>(WidgetMsg{5}); })
                      .map(Recorder(&calls, &live));
    EXPECT_EQ(live, 1);
    // The copy shares the composed callback instead of duplicating the mapping function: live
    // stays at 1 both here and after the tree is destroyed.
    kept = mapped.node().handlers->on_pointer;  // as a hit region would
  }
  EXPECT_EQ(live, 1);
  EXPECT_EQ(kept(PointerEvent{}).get<AppMsg>().value, 5);
  // Drops the last reference, which destroys the composed callback together with the mapping
  // function inside it.
  kept.reset();
  EXPECT_EQ(live, 0);
}

TEST(Map, EverythingButMessagesIsCarriedOver) {
  FrameArena ctx;
  ui::View<WidgetMsg> w(ctx);
  const gfx::Color c{0.1f, 0.2f, 0.3f, 1};
  auto tree = w.row()
                  .id("confirm", 3)
                  .cache_key(42)
                  .width(Size::fill(1))
                  .padding(1, 2, 3, 4)
                  .gap(2)
                  .background(c)
                  .opacity(0.5f)
                  .font(4)
                  .bold()
                  .any_layer()
                  .focus_on(9)
                  .autofocus()
                  .scroll_to(ScrollTarget::reveal(1, 2, 3, 4))
                  .cursor(Cursor::Text)
                  .child(w.column())
                  .child(w.spacer().autofocus());
  // Copied out before the move, because map consumes the tree.
  auto key = *tree.node().key;
  auto mapped = std::move(tree).map([](WidgetMsg m) { return AppMsg{"x", m.value}; });
  const Node& n = mapped.node();
  EXPECT_EQ(*n.key, key);
  EXPECT_EQ(*n.cache_key, 42u);
  EXPECT_EQ(n.width, Size::fill(1));
  EXPECT_EQ(n.padding, (Padding{1, 2, 3, 4}));
  EXPECT_EQ(*n.background, c);
  EXPECT_EQ(*n.opacity, 0.5f);
  EXPECT_EQ(*n.font, 4);
  EXPECT_TRUE(n.bold && n.any_layer);
  const Handlers& h = *n.handlers;
  EXPECT_EQ(*h.focus_token, 9u);
  EXPECT_TRUE(h.autofocus);
  EXPECT_EQ(*h.scroll_to, ScrollTarget::reveal(1, 2, 3, 4));
  EXPECT_EQ(*h.cursor, Cursor::Text);
  EXPECT_EQ(h.keys.capacity(), 0u);  // an empty list stays unallocated
  // Stops the test on a wrong count, as the lines below index both children.
  ASSERT_EQ(n.children().size(), 2u);
  EXPECT_TRUE(n.children()[0].children().empty());
  EXPECT_FALSE(n.children()[0].handlers);  // no block stays no block
  EXPECT_TRUE(n.children()[1].handlers->autofocus);
}

TEST(Map, OneWidgetMappedByDifferentFunctions) {
  FrameArena ctx;
  enum class Answer : std::uint8_t { Yes, No };
  using AppMessage = std::variant<std::monostate, std::pair<int, Answer>>;
  // The widget builds through a view of its own message type on the app's arena.
  ui::View<AppMsg> app(ctx);
  // Builds a new dialog on each call, since map consumes the element it is called on. The inner
  // view is local to the lambda, so the returned elements must stay usable after it is gone; their
  // storage comes from the arena behind the app's view.
  auto dialog = [&app] {
    ui::View<Answer> confirm(app);
    return confirm.row(confirm.button("yes", Answer::Yes).id("confirm-yes"),
                       confirm.button("no", Answer::No).id("confirm-no"));
  };
  std::vector<Element<AppMessage>> pages;
  for (int page = 0; page < 4; ++page) {
    // Captures the page by value, so each mapping pairs the answer with its own page: the third
    // dialog turns Yes into {2, Yes}.
    pages.push_back(dialog().map([page](Answer a) { return AppMessage(std::pair{page, a}); }));
  }
  for (int page = 0; page < 4; ++page) {
    const auto& yes = pages[page].node().children()[0];
    EXPECT_EQ(*yes.key, key_id("confirm-yes"));
    // Index 1 is the pair; index 0 of the variant is monostate.
    EXPECT_EQ(std::get<1>(yes.get_if<ButtonData>()->message.get<AppMessage>()), std::pair(page, Answer::Yes));
  }
}

TEST(Map, TreeIsReleasedWhole) {
  // Counted messages: nothing leaks or is destroyed twice through mapping
  // and dropping (the sanitizer build checks the heap records).
  static int live = 0;
  struct Tracked {
    int v;
    explicit Tracked(int x) : v(x) { ++live; }
    Tracked(const Tracked& o) : v(o.v) { ++live; }
    Tracked(Tracked&& o) noexcept : v(o.v) { ++live; }
    ~Tracked() { --live; }
  };
  FrameArena ctx;
  {
    ui::View<Tracked> tv(ctx);
    auto tree = tv.column();
    for (int i = 0; i < 50; ++i) {
      // Each pass stores three messages, one in the button, one in the key binding and one in the
      // click slot, so 50 passes leave 150 alive.
      tree.child(
          tv.scroll(tv.scroll(tv.button("b", Tracked(i)).on_key(U'x', Tracked(i)).on_click(Tracked(i)))));
    }
    EXPECT_EQ(live, 150);
    auto mapped = std::move(tree).map([](Tracked t) { return Tracked(t.v + 1); });
    // Still 150 although the moved-from tree is in scope: each source message has been destroyed
    // and replaced by one converted message.
    EXPECT_EQ(live, 150);
    // The last child was built from 49 and the mapping adds 1, hence the 50 expected below. Two
    // Scrolls have to be opened to reach the button.
    const Node& outer = mapped.node().children()[49];
    const Node& inner = *outer.get_if<ScrollData>()->child;
    const Node& button = *inner.get_if<ScrollData>()->child;
    EXPECT_EQ(button.get_if<ButtonData>()->message.get<Tracked>().v, 50);
    EXPECT_EQ(button.handlers->keys[0].message.get<Tracked>().v, 50);
  }
  // Read before the arena is reset, which shows that the messages are destroyed along with their
  // elements and do not wait for the reset.
  EXPECT_EQ(live, 0);
  ctx.reset();
}

}  // namespace
