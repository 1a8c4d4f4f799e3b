/*
 * Builds elements through a ui::View<int>, whose storage is a FrameArena, and reads the resulting
 * Node back to check defaults, setters, child lists, fonts and ids. A setter returns the element,
 * so calls chain, and node() shows what they stored. Data particular to one kind sits in a payload
 * reached with get_if, such as ButtonData or ScrollData. Each test declares the arena before the
 * view and the elements, so the arena is destroyed last and the nodes stay readable to the end of
 * the test.
 */
#include "ui/element/element.hpp"
#include "ui/view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ui::element;
using ui::FrameArena;
using El = Element<int>;

TEST(Element, FreshElementsHaveTheDefaults) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  std::vector<El> all;
  all.push_back(v.column());
  all.push_back(v.row());
  all.push_back(v.wrap());
  all.push_back(v.layers());
  all.push_back(v.text("t"));
  all.push_back(v.wrapped_text("t"));
  all.push_back(v.spans({Span{.text = "run"}}));
  all.push_back(v.button("ok", 1));
  all.push_back(v.checkbox("on", true, 2));
  all.push_back(v.text_input("value", [](std::string s) { return int(s.size()); }));
  all.push_back(v.scroll(v.spacer()));
  all.push_back(v.spacer());
  all.push_back(v.canvas([](gfx::scene::Scene&, float, float, float) {}));
  all.push_back(v.image(*gfx::Bitmap::rgba(1, 1, std::vector<std::uint8_t>(4, 255))));
  all.push_back(v.icon("M4 12.5l5.5 5.5L20 6.5", 1.5f));
  // Entry i is the kind expected of the i-th push above, so both lists must change together. Text
  // stands twice because text() and wrapped_text() make the same kind and differ only in the wrap
  // flag checked below.
  const ElementKind kinds[] = {ElementKind::Column,    ElementKind::Row,    ElementKind::Wrap,
                               ElementKind::Layers,    ElementKind::Text,   ElementKind::Text,
                               ElementKind::Spans,     ElementKind::Button, ElementKind::Checkbox,
                               ElementKind::TextInput, ElementKind::Scroll, ElementKind::Spacer,
                               ElementKind::Canvas,    ElementKind::Image,  ElementKind::Icon};
  // The loop indexes kinds with i, so a length mismatch has to stop the test here.
  ASSERT_EQ(all.size(), std::size(kinds));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Node& n = all[i].node();
    SCOPED_TRACE(i);
    EXPECT_EQ(n.kind, kinds[i]);
    // The first four pushes are the containers. Scroll is not one of them, although it holds a
    // child: that child lives in ScrollData.
    EXPECT_EQ(is_container(n.kind), i < 4);
    EXPECT_FALSE(n.key || n.cache_key || n.handlers || n.text_color || n.background || n.border || n.shadow ||
                 n.font_scale || n.opacity || n.fade_in || n.slide_in || n.font);
    EXPECT_FALSE(n.bold || n.italic || n.dim || n.underline || n.selected || n.disabled || n.focus_ring ||
                 n.any_layer);
    EXPECT_EQ(n.padding, Padding{});
    EXPECT_EQ(n.gap, 0.0f);
    EXPECT_EQ(n.radius, 0.0f);
    EXPECT_EQ(n.main_align, Align::Start);
    EXPECT_EQ(n.cross_align, Align::Start);
    // Icon is the one kind here that starts with a fixed size, 4 by 2; the others start automatic
    // and are sized by layout.
    if (n.kind == ElementKind::Icon) {
      EXPECT_EQ(n.width, Size::fixed(4));
      EXPECT_EQ(n.height, Size::fixed(2));
    } else {
      EXPECT_EQ(n.width, Size::automatic());
      EXPECT_EQ(n.height, Size::automatic());
    }
  }
  // The indexes from here on are positions in the push order: 4 is text, 5 wrapped_text, 9
  // text_input, 10 scroll and 12 canvas.
  EXPECT_FALSE(all[4].node().get_if<TextData>()->wrap);
  EXPECT_TRUE(all[5].node().get_if<TextData>()->wrap);
  const auto* input = all[9].node().get_if<TextInputData>();
  EXPECT_EQ(input->value, "value");
  EXPECT_TRUE(input->placeholder.empty());
  EXPECT_FALSE(input->renderer || input->mask || input->multiline || input->submit_on_enter);
  const auto* scroll = all[10].node().get_if<ScrollData>();
  EXPECT_FALSE(scroll->horizontal || scroll->hide_scrollbar);
  EXPECT_FALSE(all[12].node().get_if<CanvasData>()->static_paint);
}

TEST(Element, TextsAreCopiedIntoTheArena) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  std::string label = "restart";
  std::string runs = "abc";
  auto b = v.button(label, 7);
  auto s = v.spans({Span{.text = runs, .bold = true}, Span{.text = "x"}});
  // The temporary string is gone when this statement ends, so the later read works only because
  // the text was copied.
  auto t = v.text(std::string("owned and released"));
  // Both new values are as long as the old ones (7 and 3 characters), so the strings are
  // overwritten in place. A node that merely pointed at the caller's buffer would now read
  // "changed" or "zzz".
  label.assign("changed");
  runs.assign("zzz");
  EXPECT_EQ(b.node().get_if<ButtonData>()->label, "restart");
  EXPECT_EQ(b.node().get_if<ButtonData>()->message.get<int>(), 7);
  const auto spans = s.node().get_if<SpansData>()->spans;
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].text, "abc");
  EXPECT_TRUE(spans[0].bold);
  EXPECT_EQ(spans[1].text, "x");
  EXPECT_EQ(t.node().get_if<TextData>()->text, "owned and released");
}

TEST(Element, ChildrenKeepOrderAndGrowByDoubling) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  auto col = v.column();
  std::vector<std::size_t> caps;
  for (int i = 0; i < 5; ++i) {
    col.child(v.text(std::to_string(i)));
    // Something else allocated in between forces the list to move.
    (void)ctx.copy("noise");
    caps.push_back(col.node().get_if<ContainerData>()->children.capacity());
  }
  // Capacity after each of the five adds: 1 child gives 1, 2 give 2, the third doubles it to 4,
  // the fourth fits, and the fifth doubles it to 8.
  EXPECT_EQ(caps, (std::vector<std::size_t>{1, 2, 4, 4, 8}));
  // An empty optional adds nothing and leaves no gap, so "5" lands right behind "4".
  col.child(std::optional<El>{}).child(std::optional<El>{v.text("5")});
  std::vector<El> more;
  more.push_back(v.text("6"));
  more.push_back(v.text("7"));
  col.children(more);
  // A lazy range that yields 8 and 10 and builds each text only when it is read. The filter leaves
  // it without a known size, so children() has to accept ranges whose length it can't ask for.
  auto evens = std::views::iota(8, 12) | std::views::filter([](int i) { return i % 2 == 0; }) |
               std::views::transform([&](int i) { return v.text(std::to_string(i)); });
  col.children(evens);
  // The handle pushes into the column's own list, which is why "12" shows up when the column is
  // read below.
  auto ref = col.children_mut();
  ref.push(v.text("12"));
  std::string seen;
  for (const Node& c : col.node().children()) seen += std::string(c.get_if<TextData>()->text) + ",";
  // 9 and 11 are absent because the filter dropped them; the rest keep the order in which they
  // were added.
  EXPECT_EQ(seen, "0,1,2,3,4,5,6,7,8,10,12,");
}

TEST(Element, ChildrenStayInPlaceWhileTheListGrows) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  auto col = v.column();
  col.child(v.text("first"));
  // Twenty more adds outgrow the list's capacity several times, yet this address must stay good:
  // code may hold a pointer to a child while siblings are still being added.
  const Node* first = &col.node().children()[0];
  for (int i = 0; i < 20; ++i) col.child(v.text("more"));
  EXPECT_EQ(&col.node().children()[0], first);
  EXPECT_EQ(col.node().children().size(), 21u);
  EXPECT_EQ(col.node().children().front().get_if<TextData>()->text, "first");
  // Checked at compile time: a child view can be indexed and measured in constant time, also over
  // const nodes.
  static_assert(std::ranges::random_access_range<ChildView<const Node>>);
}

TEST(ElementDeathTest, OnlyContainersCollectChildren) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  auto t = v.text("leaf").child(std::optional<El>{});  // no child: fine
  EXPECT_EQ(t.node().kind, ElementKind::Text);
  // Even an empty range aborts on a leaf, so children() judges the kind before it looks at the
  // contents. This differs from child() with an empty optional, which passes above. EXPECT_DEATH
  // runs the statement in a child process, so the test goes on afterwards.
  EXPECT_DEATH(v.text("leaf").children(std::vector<El>{}),
               "internal error: entered unreachable code: only containers collect children");
  EXPECT_DEATH(v.button("b", 1).child(v.spacer()), "only containers collect children");
}

TEST(Element, SettersStoreTheirValues) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  const gfx::Color red{1, 0, 0, 1};
  // Almost every setter gets a value that differs from its default, so one that stored nothing or
  // wrote to a neighbouring field would show up below.
  auto e = v.row()
               .width(Size::fill(2))
               .height(Size::fixed(3))
               .padding(1, 2, 3, 4)
               .gap(0.5f)
               .main_align(Align::Center)
               .cross_align(Align::End)
               .text_color(red)
               .background(red)
               .border(red)
               .shadow(Shadow{red, 1, 2, 3})
               .font_scale(2)
               .fade_in(0.25f)
               .slide_in({0, 1})
               .radius(1)
               .bold()
               .italic()
               .dim()
               .underline()
               .selected()
               .disabled()
               .focus_ring()
               .any_layer()
               .cache_key(99);
  const Node& n = e.node();
  EXPECT_EQ(n.width, Size::fill(2));
  EXPECT_EQ(n.height, Size::fixed(3));
  // The order is top, right, bottom, left. In the layout tests the same padding puts the first
  // child of a column at (10, 20) at (14, 21): 4 from the left and 1 from the top.
  EXPECT_EQ(n.padding, (Padding{1, 2, 3, 4}));
  EXPECT_EQ(n.gap, 0.5f);
  EXPECT_EQ(n.main_align, Align::Center);
  EXPECT_EQ(n.cross_align, Align::End);
  EXPECT_EQ(*n.text_color, red);
  // dy is the last of the shadow's three numbers, not the second.
  EXPECT_EQ(n.shadow->dy, 3.0f);
  EXPECT_EQ(*n.font_scale, 2.0f);
  EXPECT_EQ(*n.fade_in, 0.25f);
  EXPECT_EQ(n.slide_in->y, 1.0f);
  EXPECT_TRUE(n.bold && n.italic && n.dim && n.underline && n.selected && n.disabled && n.focus_ring &&
              n.any_layer);
  EXPECT_EQ(*n.cache_key, 99u);
  // None of the setters above needs the handlers block, so a node that is only styled never
  // allocates one.
  EXPECT_FALSE(n.handlers);
}

TEST(Element, OpacityIsClamped) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  // Values outside 0 to 1 go to the nearer end: -0.5 becomes 0 and 3 becomes 1, while 0.4 is
  // stored unchanged.
  EXPECT_EQ(*v.spacer().opacity(-0.5f).node().opacity, 0.0f);
  EXPECT_EQ(*v.spacer().opacity(3.0f).node().opacity, 1.0f);
  EXPECT_EQ(*v.spacer().opacity(0.4f).node().opacity, 0.4f);
  // Comparisons with NaN are false, so a plain range check would let it through. The setter has to
  // turn it into 0 so that no NaN is stored as an opacity.
  EXPECT_EQ(*v.spacer().opacity(std::numeric_limits<float>::quiet_NaN()).node().opacity, 0.0f);
}

TEST(Element, KindSpecificSettersIgnoreOtherKinds) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  // These three setters belong to text inputs. On a button they do nothing: the label survives and
  // no handlers block appears, so generic code can chain them without asking for the kind.
  auto b = v.button("b", 1).placeholder(std::string("hint")).mask(U'*').multiline();
  EXPECT_EQ(b.node().get_if<ButtonData>()->label, "b");
  EXPECT_FALSE(b.node().handlers);
  auto in = v.text_input("", [](std::string) { return 0; })
                .placeholder("search")
                .mask(U'•')
                .multiline()
                .submit_on_enter()
                .renderer([](std::string_view) { return std::vector<HighlightRun>{}; });
  const auto* t = in.node().get_if<TextInputData>();
  EXPECT_EQ(t->placeholder, "search");
  EXPECT_EQ(*t->mask, U'•');
  EXPECT_TRUE(t->multiline && t->submit_on_enter && t->renderer);
  auto s = v.scroll(v.spacer()).horizontal().hide_scrollbar();
  EXPECT_TRUE(s.node().get_if<ScrollData>()->horizontal && s.node().get_if<ScrollData>()->hide_scrollbar);
}

TEST(Element, FontReachesEveryElementWithoutOne) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  // font(2) runs last, on the finished tree. It fills "a", "b" and both nested scrolls with their
  // text, but leaves the row's 1 and the 3 on "c" alone.
  auto tree = v.column(v.text("a"), v.row().font(1).child(v.text("b")).child(v.text("c").font(3)),
                       v.scroll(v.scroll(v.text("deep"))))
                  .font(2);
  const Node& n = tree.node();
  EXPECT_EQ(*n.font, 2);
  EXPECT_EQ(*n.children()[0].font, 2);
  const Node& row = n.children()[1];
  EXPECT_EQ(*row.font, 1);
  EXPECT_EQ(*row.children()[0].font, 2);  // added after row.font(1): the walk below the row reaches it
  EXPECT_EQ(*row.children()[1].font, 3);
  const Node& outer = n.children()[2];
  // A Scroll's child is not in children(), so the font walk must step through ScrollData too, here
  // twice in a row.
  const Node& inner = *outer.get_if<ScrollData>()->child;
  EXPECT_EQ(*inner.font, 2);
  EXPECT_EQ(*inner.get_if<ScrollData>()->child->font, 2);

  // Set on a column whose second child already has font 1: its children
  // without a font get the column's font.
  auto col = v.column(v.text("x"), v.row(v.text("y")));
  // Writes the field directly instead of calling font(1), which would also have given "y" font 1.
  // That leaves "y" without a font under a parent that has one.
  col.node().children()[1].font = 1;
  col.font(2);
  EXPECT_EQ(*col.node().children()[0].font, 2);
  EXPECT_EQ(*col.node().children()[1].font, 1);
  // "y" takes 2 from the column, not 1 from its parent: the walk passes on the font being set and
  // goes on below nodes that have their own.
  EXPECT_EQ(*col.node().children()[1].children()[0].font, 2);
}

TEST(Element, IconWithBadPathIsEmptyButSized) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  auto bad = v.icon("not a path", 0);
  const auto* icon = bad.node().get_if<IconData>();
  // A path that can't be parsed still gives a path object, only an empty one, so readers of
  // IconData need no null check for it. The size is also the same as for a good icon, so the
  // layout does not shift.
  ASSERT_TRUE(icon->path);
  EXPECT_TRUE(icon->path->empty());
  EXPECT_EQ(icon->stroke, 0.0f);
  EXPECT_EQ(bad.node().width, Size::fixed(4));
  EXPECT_EQ(bad.node().height, Size::fixed(2));
  auto good = v.icon("M4 12.5l5.5 5.5L20 6.5", 1.5f);
  EXPECT_FALSE(good.node().get_if<IconData>()->path->empty());
  // The node is the only owner of its parsed path.
  EXPECT_EQ(good.node().get_if<IconData>()->path.use_count(), 1u);
}

TEST(ElementId, ExplicitKeysHashToStableIds) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  // The literal ids pin the hash itself. The same two values are expected in the hash tests, so a
  // change to the hash or to how key parts are fed in breaks both places.
  EXPECT_EQ(*v.spacer().id("abc").node().key, 0xef09e0f4895a251dULL);
  EXPECT_EQ(*v.spacer().id(std::string("abc")).node().key, 0xef09e0f4895a251dULL);
  // Separate arguments, a tuple and a pair give one id, and int 5, size_t 5 and uint64_t 5 count
  // as the same number.
  EXPECT_EQ(*v.spacer().id("row", std::uint64_t{5}).node().key, 0x9def02c237221499ULL);
  EXPECT_EQ(*v.spacer().id(std::tuple{"row", 5}).node().key, 0x9def02c237221499ULL);
  EXPECT_EQ(*v.spacer().id(std::pair{"row", std::size_t{5}}).node().key, 0x9def02c237221499ULL);
  // Each string part is closed when hashed, so moving a letter across the boundary or splitting a
  // part changes the id.
  EXPECT_NE(key_id("ab", "c"), key_id("a", "bc"));
  EXPECT_NE(key_id("ab"), key_id("a", "b"));
  EXPECT_EQ(key_id("sec", "value", std::string("db-pass")), key_id(std::tuple{"sec", "value", "db-pass"}));
  EXPECT_EQ(key_id("a", "b", 7u), key_id(std::tuple{"a", "b", std::uint64_t{7}}));
  // A later key replaces the earlier one.
  EXPECT_EQ(*v.spacer().id("first").id("abc").node().key, 0xef09e0f4895a251dULL);
}

// Rows that repeat their data: the first of an identity keeps its plain key,
// each later one adds its repeat count; other identities count apart.
TEST(ElementId, RepeatedRowsKeyApart) {
  FrameArena ctx;
  ui::View<int> v(ctx);
  // The counts live in this object, so one instance has to serve all the rows; a new one per row
  // would give repeats the same key.
  ui::element::Repeats repeats;
  const std::string web = "web", db = "db";
  std::vector<ElementId> ids;
  for (const auto& [service, name] : std::vector<std::pair<std::string, std::string>>{
           {web, "URL"}, {web, "URL"}, {db, "URL"}, {web, "URL"}, {web, "DBX"}})
    ids.push_back(*v.spacer().id(repeats.key("detach", service, name)).node().key);
  // "web", "URL" comes at positions 0, 1 and 3 and gets the plain key, then 1, then 2. "db", "URL"
  // and "web", "DBX" occur once each and keep their plain keys.
  EXPECT_EQ(ids, (std::vector<ElementId>{key_id("detach", "web", "URL"), key_id("detach", "web", "URL", 1u),
                                         key_id("detach", "db", "URL"), key_id("detach", "web", "URL", 2u),
                                         key_id("detach", "web", "DBX")}));
}

}  // namespace
