// The data table under the runtime and as a tree: sorting by header clicks,
// keyboard selection and activation, completions, the body window, the
// sort comparison, and the prepared rows answering as the plain filter and
// sort do.

#include "ui_components/table/table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "ui_components/table/filter.hpp"
#include "widget_driver.hpp"

namespace {

using namespace ui_components::table;
using gfx::input::Key;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;
using widget_test::find_key;

// The id "t" prefixes the keys that the tests look up with key_id, so changing it here means
// changing it in those lookups too.
Table services_table(bool suggest = true, bool click_activates = true) {
  return Table{{{"name", Size::fill(1)}, {"status", Size::fixed(10)}, {"uptime", Size::fixed(9)}},
               "t",
               suggest,
               click_activates};
}

// Tests name these rows by index, so their order is part of the expectations: 2 is worker, 3 is
// db, 4 is cache, 6 is mailer. "running" stands in rows 0, 1 and 4, once with a capital, which
// gives the filter three matches and the sort a three-way tie.
const std::vector<Row> kServices = {
    {"api", "running", "10"},
    {"web", "Running", "9"},
    {"worker", "stopped", "--"},
    {"db", "routed", "100"},
    {"cache", "running", "1e3"},
    {"auth", "failed", ""},
    {"mailer"},  // short: empty status and uptime
};

// Closes the loop between view and state: the first callback builds the table from the members,
// the second feeds its messages to the state. Both callbacks hold this, so a copied or moved
// fixture would still work on the old object. The driver is declared last so that the members it
// reads are constructed before it and destroyed after it.
struct TableFixture {
  Table table = services_table();
  TableState state;
  std::vector<Row> rows = kServices;
  std::vector<std::size_t> activated;
  widget_test::Driver<TableMsg> d{
      [this](ui::FrameArena& a, const ui::Theme& theme, float, float) {
        return TableElement::column(a).padding(0, 1, 0, 1).child(table.view(a, theme, state, rows));
      },
      [this](TableMsg m) {
        // What update hands back is an index into rows, not a position on screen: with the rows
        // narrowed to 0, 1 and 4, Enter on position 2 records 4.
        if (auto r = state.update(std::move(m))) activated.push_back(*r);
      },
      60, 16};

  // The names in the body, top to bottom.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // Reads the first cell unchecked, so a test that replaces rows must give each visible one at
    // least a name.
    for (const std::size_t r : visible_rows(table, state, rows)) out.push_back(rows[r][0]);
    return out;
  }
};

TEST(TableView, HeaderClicksSortAscendingDescendingAscending) {
  TableFixture f;
  EXPECT_NE(f.d.screen().find("7 / 7"), std::string::npos) << f.d.screen();
  f.d.click_text("status");
  EXPECT_NE(f.d.screen().find("status \u25b2"), std::string::npos) << f.d.screen();
  // Lower-cased texts, ties in row order; the empty status first.
  EXPECT_EQ(f.names(), (std::vector<std::string>{"mailer", "auth", "db", "api", "web", "cache", "worker"}));
  // The list above comes from visible_rows; this checks that the drawn order agrees, with mailer
  // on a higher screen line than worker.
  EXPECT_LT(f.d.find("mailer").second, f.d.find("worker").second);
  f.d.click_text("status");
  EXPECT_NE(f.d.screen().find("status \u25bc"), std::string::npos);
  // Descending keeps ties in row order too: not the reverse of ascending.
  EXPECT_EQ(f.names(), (std::vector<std::string>{"worker", "api", "web", "cache", "db", "auth", "mailer"}));
  // A third click goes back to ascending; there is no unsorted step in the cycle.
  f.d.click_text("status");
  EXPECT_NE(f.d.screen().find("status \u25b2"), std::string::npos);
  // Leaves status descending on purpose: the uptime click that follows must start ascending and
  // not take over the old column's direction.
  f.d.click_text("status");
  f.d.click_text("uptime");
  const std::string header = f.d.line_with("uptime");
  EXPECT_NE(header.find("uptime \u25b2"), std::string::npos) << header;
  // Only the sorted column carries an arrow, so the one left by status has to be gone.
  EXPECT_EQ(header.find("\u25bc"), std::string::npos) << header;
  // Numbers by value (9 before 10, 1e3 with 1000's place), texts by text.
  EXPECT_EQ(f.names(), (std::vector<std::string>{"auth", "mailer", "worker", "web", "api", "db", "cache"}));
}

TEST(TableView, KeysMoveTheSelectionAndEnterActivates) {
  TableFixture f;
  // The key bindings sit on the "nav" node, so it needs the focus before any key is sent.
  f.d.focus(key_id("t", "nav"));
  f.d.key(Key::Down);  // no selection yet: the first row
  EXPECT_EQ(f.state.selected, 0u);
  f.d.keys(Key::Down, 2);
  EXPECT_EQ(f.state.selected, 2u);
  f.d.key(Key::Up);
  EXPECT_EQ(f.state.selected, 1u);
  f.d.key(Key::Enter);
  EXPECT_EQ(f.activated, std::vector<std::size_t>{1});
  // A filter narrows the rows and clears the selection; a selection past
  // the rows is clamped to the last, and Down stays there.
  f.state.update({TableMsg::SetQuery{"status:running"}});
  // Set after the query, since SetQuery would clear it again. The selection counts positions among
  // the visible rows: three are left, so 9 is clamped to position 2.
  f.state.selected = 9;
  f.d.refresh();
  EXPECT_NE(f.d.screen().find("3 / 7"), std::string::npos) << f.d.screen();
  f.d.key(Key::Down);
  EXPECT_EQ(f.state.selected, 2u);
  f.d.key(Key::Enter);
  EXPECT_EQ(f.activated.back(), 4u);  // cache, the third running row
}

TEST(TableView, ClickSelectsThenActivatesUnlessClicksActivate) {
  TableFixture f;
  // With this off, a click on an unselected row only selects it, and a click on the row already
  // selected activates it.
  f.table.click_activates = false;
  f.d.refresh();
  f.d.click_text("worker");
  EXPECT_EQ(f.state.selected, 2u);
  EXPECT_TRUE(f.activated.empty());
  f.d.click_text("worker");
  EXPECT_EQ(f.activated, std::vector<std::size_t>{2});
  f.table.click_activates = true;
  f.d.refresh();
  // The selection is still on worker, so db is activated by its first click.
  f.d.click_text("db");
  EXPECT_EQ(f.activated.back(), 3u);
}

TEST(TableView, CompletionsShowUnderTheQueryAndTabTakesTheFirst) {
  TableFixture f;
  f.d.click_text("filter");
  f.d.type(U"st");
  // The word "tab" marks the line of the first completion, the one the Tab key takes. The checks
  // below rely on it to find the panel and, at the end, to see it gone.
  const std::string first = f.d.line_with("tab");
  EXPECT_NE(first.find("status:"), std::string::npos) << f.d.screen();
  f.d.key(Key::Tab);
  EXPECT_EQ(f.state.query, "status:");
  f.d.type(U"ru");
  EXPECT_NE(f.d.line_with("tab").find("running"), std::string::npos) << f.d.screen();
  f.d.click_text("running  ");  // the panel's entry, over the body
  EXPECT_EQ(f.state.query, "status:running");
  EXPECT_EQ(f.d.screen().find("tab"), std::string::npos);  // nothing left to offer
}

TEST(TableSuggestions, ColumnNamesAndDistinctValues) {
  const Table t = services_table();
  const PreparedRows prepared(kServices);
  using L = std::vector<std::string>;
  // Labels are what the list shows, completions the whole query after taking one. Only the last
  // word is replaced, so "x  ST" becomes "x  status:" with both spaces kept. Values match by their
  // beginning as text, so "uptime=1" offers 1e3 as well as 10. Values differing only in case count
  // once, in the spelling of the first row: "running" stands for "Running" too.
  struct Case {
    std::string query;
    L labels;
    L completions;
  };
  const Case cases[] = {
      {"st", {"status:"}, {"status:"}},
      {"x  ST", {"status:"}, {"x  status:"}},
      {"status", {}, {}},  // equal to the title
      {"status:ru", {"running"}, {"status:running"}},
      {"a status:r", {"running", "routed"}, {"a status:running", "a status:routed"}},
      {"status:running", {}, {}},
      {"name!=a", {"api", "auth"}, {"name!=api", "name!=auth"}},
      {"uptime=1", {"10", "100", "1e3"}, {"uptime=10", "uptime=100", "uptime=1e3"}},
      {"status=", {"running", "stopped", "routed", "failed"}, {}},  // empty cells skipped
      {"cpu>5", {}, {}},
      {"region:e", {}, {}},
      {"", {}, {}},
      {"st ", {}, {}},
  };
  for (const Case& c : cases) {
    L labels, completions;
    for (const auto& s : suggestions(t, c.query, kServices, prepared)) {
      labels.push_back(s.label);
      completions.push_back(s.completion);
    }
    EXPECT_EQ(labels, c.labels) << c.query;
    // An empty list beside expected labels means the completions go unchecked, as for "status=".
    // Where no labels are expected either, the label check already covers both, since the two
    // lists are filled together.
    if (!c.completions.empty()) {
      EXPECT_EQ(completions, c.completions) << c.query;
    }
  }
  // At most five, from the first 2000 rows only.
  std::vector<Row> many;
  // Rows 2000 to 2099 hold distinct values that would match if they were read. The "r" of the
  // earlier rows equals what is typed and is not offered, so "ra" in row 3 is the only suggestion.
  for (int i = 0; i < 2100; ++i) many.push_back({"n", i < 2000 ? "r" : "r" + std::to_string(i)});
  many[3][1] = "ra";
  EXPECT_EQ(suggestions(t, "status:r", many, PreparedRows(many)).size(), 1u);
  // Ten distinct matches, r0 to r9, now stand within the rows that are read, so the limit of five
  // is what cuts the list. The prepared rows are built anew in each call because the cells have
  // changed.
  for (int i = 0; i < 10; ++i) many[i][1] = "r" + std::to_string(i);
  EXPECT_EQ(suggestions(t, "status:r", many, PreparedRows(many)).size(), 5u);
}

// The body's content: spacer heights and the row keys between them.
struct Body {
  // The -1 tells a body that was not found from one whose spacers are zero high.
  float top = -1, bottom = -1;
  std::vector<std::uint64_t> rows;
};
// Reads the window back from the tree: the first and last children of the scrolled content are
// spacers standing in for the rows not built, and the children between them are the rows. The node
// keyed "body" must be a scroll node, as its data is used unchecked.
Body body_of(const TableElement& root) {
  const Node* body = find_key(root.node(), key_id("t", "body"));
  Body out;
  if (body == nullptr) return out;
  const Node& content = *body->get_if<ui::element::ScrollData>()->child;
  std::vector<const Node*> kids;
  for (const Node& c : content.children()) kids.push_back(&c);
  // Without both spacers there is no window to read, and the -1 heights stay.
  if (kids.size() < 2) return out;
  out.top = kids.front()->height.value;
  out.bottom = kids.back()->height.value;
  for (std::size_t i = 1; i + 1 < kids.size(); ++i) out.rows.push_back(kids[i]->key.value_or(0));
  return out;
}

TEST(TableView, BodyBuildsOnlyTheVisibleWindow) {
  const Table t = services_table(false);
  std::vector<Row> rows;
  for (int i = 0; i < 1000; ++i) rows.push_back({"svc" + std::to_string(i), "running", std::to_string(i)});
  const ui::Theme theme;
  struct Case {
    std::optional<ui::element::ScrollInfo> scroll;
    // The half-open range of positions to be built. A row is one unit high, so an offset of 500.4
    // with a viewport of 20 touches 500.4 to 520.4: rounded outwards, 500 up to 521. Before any
    // scroll report the first 64 rows are built.
    std::size_t first, end;
  };
  const Case cases[] = {
      {ui::element::ScrollInfo{{0, 500.4f}, {0, 1000}, {60, 20}}, 500, 521},
      {std::nullopt, 0, 64},
      {ui::element::ScrollInfo{{0, 2e9f}, {0, 1000}, {60, 20}}, 1000, 1000},  // past the end
      {ui::element::ScrollInfo{{0, -3}, {0, 1000}, {60, 1e30f}}, 0, 1000},
  };
  for (const Case& c : cases) {
    TableState st;
    st.scroll = c.scroll;
    st.sort_dir = SortDir::Descending;  // the window counts visible positions, not rows
    st.sort_column = 2;
    ui::FrameArena a;
    const Body b = body_of(t.view(a, theme, st, rows));
    EXPECT_EQ(b.top, static_cast<float>(c.first));
    // Spacers and rows must add up to the full height, or the scroll range would change with the
    // window: 500 + 21 + 479 = 1000 in the first case.
    EXPECT_EQ(b.bottom, static_cast<float>(1000 - c.end));
    ASSERT_EQ(b.rows.size(), c.end - c.first);
    if (!b.rows.empty()) {
      // Sorted descending by uptime, position p shows row 999 - p. For the window 500 to 521 the
      // first key is row 499, and the last, at position 520, is row 479.
      EXPECT_EQ(b.rows.front(), key_id("t", "row", std::size_t{999 - c.first}));
      EXPECT_EQ(b.rows.back(), key_id("t", "row", std::size_t{1000 - c.end}));
    }
  }
  // No rows: two zero spacers, and Enter is not bound.
  ui::FrameArena a;
  const auto empty = t.view(a, theme, TableState{}, {});
  const Body b = body_of(empty);
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.bottom, 0);
  EXPECT_TRUE(b.rows.empty());
  const Node* nav = find_key(empty.node(), key_id("t", "nav"));
  ASSERT_NE(nav, nullptr);
  ASSERT_NE(nav->handlers, nullptr);
  EXPECT_EQ(nav->handlers->keys.size(), 2u);  // Up and Down only
}

TEST(TableView, SelectionIsRevealedUntilTheNextScrollReport) {
  const Table t = services_table(false);
  std::vector<Row> rows(1000, Row{"x"});
  TableState st;
  st.scroll = ui::element::ScrollInfo{{0, 0}, {0, 1000}, {60, 20}};
  // Position 700 lies far outside the 20 rows in view, so the next view has to ask the scroll node
  // to bring it in.
  st.update({TableMsg::Select{700}});
  const ui::Theme theme;
  ui::FrameArena a;
  auto v = t.view(a, theme, st, rows);
  const Node* body = find_key(v.node(), key_id("t", "body"));
  ASSERT_TRUE(body && body->handlers && body->handlers->scroll_to);
  EXPECT_EQ(*body->handlers->scroll_to, ui::element::ScrollTarget::reveal(0, 700, 1, 1));
  // The report covers 690 to 710 and ends the request. If it outlived the report, it would keep
  // pulling the list back to the selection while the user scrolls away.
  st.update({TableMsg::Scrolled{{{0, 690}, {0, 1000}, {60, 20}}}});
  ui::FrameArena b;
  auto w = t.view(b, theme, st, rows);
  body = find_key(w.node(), key_id("t", "body"));
  EXPECT_FALSE(body->handlers->scroll_to);
  EXPECT_EQ(body_of(w).top, 690);
}

TEST(CompareCells, NumbersByValueOtherwiseLowerCasedText) {
  using O = std::weak_ordering;
  struct Case {
    std::string a, b;
    O want;
  };
  // Both cells must be numbers to compare by value: 9 is below 10, but "10" against "9a" is text
  // and goes by the first character. A leading space makes " 1" text. Signed zeros and nan have
  // fixed places among the numbers: -0 before 0, nan above inf, -nan below -inf.
  const Case cases[] = {
      {"9", "10", O::less},
      {"10a", "9a", O::less},
      {"B", "a", O::greater},
      {"10", "9a", O::less},
      {"1e3", "1000", O::equivalent},
      {"--", "", O::greater},
      {"-0", "0", O::less},
      {"nan", "inf", O::greater},
      {"-nan", "-inf", O::less},
      {" 1", "1", O::less},
      {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c2", O::equivalent},
  };
  for (const Case& c : cases) {
    const std::vector<Row> rows{{c.a}, {c.b}};
    EXPECT_EQ(compare_cells(rows, 0, 0, 1), c.want) << c.a << " vs " << c.b;
    // The prepared form has its own comparison, which must give the same answer for each pair.
    EXPECT_EQ(PreparedRows(rows).compare(0, 0, 1), c.want) << c.a << " vs " << c.b;
  }
  const std::vector<Row> short_rows{{"x"}, {"y", ""}};
  EXPECT_EQ(compare_cells(short_rows, 1, 0, 1), O::equivalent);  // missing reads as empty
}

// Cells that stress the prepared layout: letter case, non-ASCII, numbers
// among texts, missing cells and cells past the columns.
std::vector<Row> mixed_rows() {
  // Column 3 writes ten as 10, 1e1 and 10.0, which tie by value and so test that sorting is
  // stable. "extra web" stands past the three titles, where only a plain word can find it. Row 3
  // has an empty status while rows 4 and 5 have none, and these must read alike.
  return {
      {"Api-1", "Running", "10", "--", "extra web"},
      {"web-2", "running", "9", "7"},
      {"\u0421\u0415\u0420\u0412\u0418\u0421", "STOPPED", "--", "10"},
      {"db", "", "1e3", "-5"},
      {},
      {"cache"},
      {"\u212a-kelvin", "routed", "1000", "--"},
      {"x", "run", "-0", "1e1"},
      {"y", "nan", "0", "10.0"},
      {"\u0130stanbul", "Running", "9a"},
      {"z", "1f", "10a"},
  };
}

TEST(PreparedRows, FilterAnswersAsThePlainFilter) {
  const auto rows = mixed_rows();
  const std::vector<std::string_view> titles{"name", "status", "uptime"};
  const PreparedRows prepared(rows);
  const char* queries[] = {
      "",
      "  ",
      "status:run",
      "STATUS=running",
      "status==running",
      "status!=running",
      "uptime>100",
      "uptime<100",
      "uptime>=1000",
      "uptime<=-0",
      "uptime>1e3",
      "web api",
      "web",
      "сервис",
      "k",
      "i",
      "region:eu",
      "(status:running",
      "name:",
      "status=",
      "status:running or status:stopped",
      "not status:run",
      "extra",
      "name in (db, x)",
      "name like a",
      "uptime>-1",
      "not_a_column>3",
      "\"\"",
      "uptime>nan",
      "status<r",
  };
  // The plain filter supplies the expected rows, so this proves agreement only: a change to what a
  // query means has to be made in both.
  for (const char* q : queries)
    EXPECT_EQ(prepared.filter(q, titles), filter::filter_rows(q, titles, rows)) << q;
  // A query of 100,000 characters filters as text too.
  const std::string longq(100'000, '(');
  EXPECT_EQ(prepared.filter(longq, titles), filter::filter_rows(longq, titles, rows));
  // A long query against a long cell: a search linear in both.
  const std::vector<Row> long_cell{{std::string(200'000, 'a')}, {std::string(50'000, 'a') + "b"}};
  // Row 0 has no "b" and cannot match, but a search restarting at each character would compare
  // 50,000 characters from each of 150,000 starts, 7.5 billion steps, to find that out.
  const std::string needle = std::string(50'000, 'a') + "b";
  EXPECT_EQ(PreparedRows(long_cell).filter(needle, titles), std::vector<std::size_t>{1});
}

TEST(PreparedRows, SortAnswersAsAStableSortByCompareCells) {
  const auto rows = mixed_rows();
  const PreparedRows prepared(rows);
  // Columns 1 and 2 mix numbers with texts on both sides of them (compared
  // pair by pair), column 0 holds texts, column 3 texts below numbers (both
  // ranked), column 6 exists in no row.
  for (std::size_t column : {0u, 1u, 2u, 3u, 4u, 6u}) {
    for (bool ascending : {true, false}) {
      std::vector<std::size_t> want(rows.size());
      std::iota(want.begin(), want.end(), std::size_t{0});
      // Both sorts start from the same row order, since ties keep the order they came in.
      std::vector<std::size_t> got = want;
      std::stable_sort(want.begin(), want.end(), [&](std::size_t a, std::size_t b) {
        const auto o = compare_cells(rows, column, a, b);
        // Descending asks for greater instead of reversing the ascending result, which would turn
        // the ties around.
        return ascending ? std::is_lt(o) : std::is_gt(o);
      });
      prepared.sort(got, column, ascending);
      EXPECT_EQ(got, want) << column << (ascending ? " up" : " down");
    }
  }
}

TEST(TableView, LongQueryAndShortRowsDoNotBreakTheView) {
  const Table t = services_table();
  const ui::Theme theme;
  TableState st;
  st.query = std::string(100'000, 'a') + " status:" + std::string(50'000, 'r');
  // No row matches the long query, so this selection points past an empty list, and the view must
  // still build.
  st.selected = 1'000'000;
  ui::FrameArena a;
  const auto v = t.view(a, theme, st, kServices);
  EXPECT_TRUE(body_of(v).rows.empty());
  st.query = "name:mailer";
  ui::FrameArena b;
  // The key carries the row's index, 6, although mailer is now at position 0. The oversized
  // selection is still set here, this time against a single row.
  EXPECT_EQ(body_of(t.view(b, theme, st, kServices)).rows, std::vector<std::uint64_t>{key_id("t", "row", 6)});
}

}  // namespace
