/*
 * Checks how a View turns its calls into element trees, partly at compile time through static
 * assertions and partly in tests that read the finished nodes back. Each test declares a
 * FrameArena first, then a View on it, then elements, so the arena is destroyed last. Containers
 * take children directly or map a range through a function, and most results are flattened by
 * texts() and compared as one string. The last test joins trees of two message types by mapping
 * one to the other.
 */
#include "ui/view.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ui::element;
using ui::FrameArena;
using ui::View;
using El = Element<int>;

// Looks at direct children only. A child that isn't text shows as "?", so a row of text "a" and a
// button gives "a,?,". The comma after each child keeps an empty text distinct from no child.
std::string texts(const Node& n) {
  std::string out;
  for (const Node& c : n.children()) {
    const auto* t = c.get_if<TextData>();
    out += t != nullptr ? std::string(t->text) : std::string("?");
    out += ',';
  }
  return out;
}

// Children are taken as temporaries or moved in, never copied from a named
// element, and only of the view's own message type.
template <class E>
concept RowChild = requires(const View<int>& v, E&& e) { v.row(std::forward<E>(e)); };
static_assert(RowChild<El> && RowChild<std::optional<El>>);
// With E = El&, forward hands row an lvalue, which must not compile; plain El above arrives as an
// rvalue.
static_assert(!RowChild<El&> && !RowChild<const El&> && !RowChild<Element<char>>);
// A builder step on a temporary answers a value, so keeping the result of a
// chain by reference cannot dangle.
static_assert(std::is_same_v<decltype(std::declval<El>().bold()), El>);
static_assert(std::is_same_v<decltype(std::declval<El>().id("k")), El>);
static_assert(std::is_same_v<decltype(std::declval<El>().child(std::declval<El>())), El>);
// On a named element a step answers the same type by reference, so a call whose result is dropped,
// like c.element.child(...) below, still changes it.
static_assert(std::is_same_v<decltype(std::declval<El&>().bold()), El&>);

TEST(View, ContainersTakeTheirChildrenAsArguments) {
  FrameArena arena;
  View<int> v(arena);
  struct Case {
    El element;
    ElementKind kind;
  };
  auto named = v.text("b");
  Case cases[] = {
      {v.column(v.text("a"), std::move(named), v.text("c")), ElementKind::Column},
      {v.row(v.text("a"), std::optional<El>{}, v.text("b"), std::optional<El>{v.text("c")}),
       ElementKind::Row},
      {v.wrap(v.text("a"), v.text("b"), v.text("c")), ElementKind::Wrap},
      {v.layers(v.text("a"), v.text("b"), v.text("c")).gap(2), ElementKind::Layers},
  };
  for (auto& c : cases) {
    const Node& n = c.element.node();
    EXPECT_EQ(n.kind, c.kind);
    // The row case passes four arguments, one an empty optional, which must leave neither a child
    // nor a "?".
    EXPECT_EQ(texts(n), "a,b,c,");
    // The list is sized for the arguments once; later appends still work.
    EXPECT_LE(n.get_if<ContainerData>()->children.capacity(), 4u);
    c.element.child(v.text("d"));
    EXPECT_EQ(texts(c.element.node()), "a,b,c,d,");
  }
  // Containers nest as the screen does.
  auto page =
      v.column(v.row(v.text("title"), v.spacer().width(Size::fill())), v.scroll(v.column(v.text("body"))));
  EXPECT_EQ(page.node().children()[0].children().size(), 2u);
  EXPECT_EQ(page.node().children()[1].kind, ElementKind::Scroll);
}

TEST(View, ZeroChildren) {
  FrameArena arena;
  View<int> v(arena);
  auto empty = v.row();
  EXPECT_TRUE(empty.node().children().empty());
  EXPECT_EQ(empty.node().get_if<ContainerData>()->children.capacity(), 0u);  // no list block taken

  const std::vector<std::string> none;
  auto list = v.column_of(none, [&](const std::string& s) { return v.text(s); });
  EXPECT_EQ(list.node().kind, ElementKind::Column);
  EXPECT_TRUE(list.node().children().empty());
  // Five items are visited but none yields an element; the list must still accept a later append.
  auto none_kept = v.column_of(std::views::iota(0, 5), [](int) { return std::optional<El>{}; });
  EXPECT_TRUE(none_kept.node().children().empty());
  none_kept.child(v.text("later"));
  EXPECT_EQ(texts(none_kept.node()), "later,");
}

TEST(View, ColumnOfMapsEveryItemInOrder) {
  FrameArena arena;
  View<int> v(arena);
  // Sized, filtered (unsized) and move-only items; optional answers drop items.
  const std::vector<std::string> names = {"a", "b", "c"};
  EXPECT_EQ(texts(v.column_of(names, [&](const std::string& s) { return v.text(s); }).node()), "a,b,c,");

  // Keeps 1, 3 and 5 out of 0 to 6. The view stays non-const because a filter view can't be
  // iterated through const.
  auto odd = std::views::iota(0, 7) | std::views::filter([](int i) { return i % 2 == 1; });
  EXPECT_EQ(texts(v.column_of(odd, [&](int i) { return v.text(std::to_string(i)); }).node()), "1,3,5,");
  const auto row = v.row_of(odd, [&](int i) { return v.text(std::to_string(i)); });
  EXPECT_EQ(row.node().kind, ui::element::ElementKind::Row);
  EXPECT_EQ(texts(row.node()), "1,3,5,");

  std::vector<std::unique_ptr<std::string>> owned;
  for (const char* s : {"x", "", "z"}) owned.push_back(std::make_unique<std::string>(s));
  auto col = v.column_of(owned, [&](const std::unique_ptr<std::string>& p) {
    return p->empty() ? std::optional<El>{} : std::optional<El>{v.text(*p)};
  });
  EXPECT_EQ(texts(col.node()), "x,z,");
  EXPECT_EQ(*owned[0], "x");  // the items are read, not taken

  // Move-only children: each canvas owns its painter's state.
  int painted = 0;
  // The items are 1, 2 and 3. Running each painter once adds 1 + 2 + 3 = 6; a painter run while
  // building would push the sum higher.
  auto canvases = v.column_of(std::views::iota(1, 4), [&](int i) {
    return v.canvas([state = std::make_unique<int>(i), &painted](gfx::scene::Scene&, float, float, float) {
      painted += *state;
    });
  });
  gfx::scene::Scene scene;
  for (Node& c : canvases.node().children()) c.get_if<CanvasData>()->painter(scene, 1, 1, 0);
  EXPECT_EQ(painted, 6);
}

// A widget of its own message type, built on the application's arena.
enum class Pick : std::uint8_t { First, Second };
// A Pick tagged with its row: list rows count from 0, and -1 marks the picker outside the list.
// EXPECT_EQ needs the equality.
struct RowPick {
  int row;
  Pick pick;
  friend bool operator==(const RowPick&, const RowPick&) = default;
};

Element<Pick> picker(View<Pick>& w, std::string_view label) {
  return w.row(w.text(label), w.button("1", Pick::First), w.button("2", Pick::Second));
}

TEST(View, WidgetsOfOtherMessageTypesJoinThroughMap) {
  FrameArena arena;
  View<RowPick> v(arena);
  View<Pick> w(v);
  EXPECT_EQ(&w.arena(), &arena);
  const std::vector<std::string> rows = {"alpha", "beta"};
  int row = 0;
  auto list = v.column_of(rows, [&](const std::string& s) {
    // The capture copies row before the increment, once per item, so "alpha" keeps 0 and "beta"
    // keeps 1.
    return picker(w, s).map([r = row++](Pick p) { return RowPick{r, p}; });
  });
  auto page = v.column(v.text("pick one"), std::move(list), picker(w, "last").map([](Pick p) {
    return RowPick{-1, p};
  }));
  const Node& n = page.node();
  // An ASSERT, so a wrong count ends the test before the indexing below.
  ASSERT_EQ(n.children().size(), 3u);
  // Child 1 of the page is the mapped list, and its child 1 is the "beta" row: label, First
  // button, Second button.
  const Node& second_row = n.children()[1].children()[1];
  EXPECT_EQ(second_row.children()[0].get_if<TextData>()->text, "beta");
  EXPECT_EQ(second_row.children()[2].get_if<ButtonData>()->message.get<RowPick>(),
            (RowPick{1, Pick::Second}));
  EXPECT_EQ(n.children()[2].children()[1].get_if<ButtonData>()->message.get<RowPick>(),
            (RowPick{-1, Pick::First}));
}

}  // namespace
