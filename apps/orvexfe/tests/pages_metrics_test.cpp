// The metrics page: last-seen texts, cell texts and column widths of the
// result table, the cards and the console built from the state, the
// save-query dialog, and the console driven by synthetic input through the
// runtime against a real worker on the fake server (exact requests, toasts,
// chips, a disabled server).

#include "orvexfe/pages/metrics/page.hpp"
#include "orvexfe/pages/metrics/result.hpp"
#include "orvexfe/pages/metrics/save_query.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "int64_ends.hpp"
#include "orvexfe/pages/split_list.hpp"
#include "orvexfe/worker/events.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace metrics = orvexfe::pages::metrics;
using app::Msg;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::last_toast;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using ui::element::key_id;

namespace {

// 2026-12-15 14:04:42 UTC.
constexpr std::int64_t kNowMs = 1797343482000;

// A text that is not JSON fails the test through EXPECT_TRUE, yet the helper still returns a
// default value, so the caller runs on and the printed text shows which input was wrong.
json::Value parse(std::string_view text) {
  auto v = json::Value::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

// Builds a result as if a server had sent it, one JSON object text per row. Each text must parse
// to an object, since as_object() is dereferenced unchecked. Columns and row keys are not matched
// up here: a row may lack a listed column or hold a key that is no column, and several tests rely
// on that. The views in rows may point at temporaries of the calling expression, because the texts
// are parsed before the call returns.
api::MetricsTable table(std::vector<std::string> columns, std::vector<std::string_view> rows) {
  api::MetricsTable t;
  t.columns = std::move(columns);
  for (const std::string_view row : rows) {
    api::MetricsRow r;
    // The parsed value needs a name: the loop walks the object inside it and moves the values out,
    // so it has to live as long as the loop.
    json::Value object = parse(row);
    for (auto& m : *object.as_object()) r.emplace(m.first, std::move(m.second));
    t.rows.push_back(std::move(r));
  }
  return t;
}

// ---------------------------------------------------------------- texts

TEST(MetricsLastSeen, ClockAndAge) {
  // In the first case 75'000 ms is 1m 15s, and 14:04:42 less that is 14:03:27. At -999 ms,
  // rounding down would give 23:59:59; truncation toward zero gives 00:00:00. From kMin to kMax
  // the age is 2^64 - 1 ms, which a signed 64-bit difference cannot hold, hence the 213503982334
  // days. In the reverse direction the age stops at 0 instead of wrapping.
  struct Case {
    std::int64_t last_ts, now;
    std::string wide, compact;
  } cases[] = {
      {kNowMs - 75'000, kNowMs, "14:03:27 (1m 15s)", "1m 15s ago"},
      {kNowMs + 5'000, kNowMs, "14:04:47 (0s)", "0s ago"},  // in the future: age 0
      {-5'000, 0, "23:59:55 (5s)", "5s ago"},               // before the epoch: counts back from midnight
      {-999, 0, "00:00:00 (0s)", "0s ago"},                 // truncated to whole seconds
      {kMin, kMax, "16:47:05 (213503982334d 14h)", "213503982334d 14h ago"},
      {kMax, kMin, "07:12:55 (0s)", "0s ago"},
      {kMin, kMin, "16:47:05 (0s)", "0s ago"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(metrics::last_seen_text(c.last_ts, c.now, false), c.wide) << c.last_ts << " at " << c.now;
    EXPECT_EQ(metrics::last_seen_text(c.last_ts, c.now, true), c.compact) << c.last_ts << " at " << c.now;
  }
}

TEST(MetricsResult, ValueTexts) {
  // Brackets and quotes add four bytes to the 36 x's, so this text is exactly 40 bytes long, the
  // longest shown whole. With one more x, the text is cut to 39 bytes and the ellipsis takes the
  // fortieth cell.
  const std::string forty = R"([")" + std::string(36, 'x') + R"("])";
  const std::string forty_one = R"([")" + std::string(37, 'x') + R"("])";
  // "é" is two bytes: the one starting at byte 38 would end past byte 39.
  const std::string wide_char = R"([")" + std::string(36, 'x') + "\u00e9" + R"(y"])";
  // A string on its own loses its quotes and escapes, while strings inside arrays and objects keep
  // their quotes. 18446744073709551615 is 2^64 - 1, which a double would round, so it has to stay
  // an integer. Object keys come out in byte order, which puts "B" before "a", and without spaces.
  struct Case {
    std::string json, want;
  } cases[] = {
      {"null", "--"},
      {"true", "true"},
      {"false", "false"},
      {"-3", "-3"},
      {"18446744073709551615", "18446744073709551615"},
      {"1.5", "1.5"},
      {"0.1", "0.1"},
      {R"("plain \"text\"")", R"(plain "text")"},
      {'"' + std::string(100, 's') + '"', std::string(100, 's')},  // strings are never cut
      {"[1, 2]", "[1,2]"},
      {R"({"b": 1, "a": [true, null], "B": "q"})", R"({"B":"q","a":[true,null],"b":1})"},
      {forty, forty},
      {forty_one, forty_one.substr(0, 39) + "\u2026"},
      {wide_char, wide_char.substr(0, 38) + "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(metrics::format_value(parse(c.json)), c.want) << c.json;

  // A key holding null and a missing key are different: the first gives the text "--", the second
  // no text at all. Keys match by exact case, so "a" and "A" are two entries.
  const api::MetricsTable t = table({"a"}, {R"({"a": null, "A": 1})"});
  EXPECT_EQ(metrics::lookup_value(t.rows[0], "a"), std::optional<std::string>("--"));
  EXPECT_EQ(metrics::lookup_value(t.rows[0], "A"), std::optional<std::string>("1"));
  EXPECT_EQ(metrics::lookup_value(t.rows[0], "b"), std::nullopt);
}

// A column is as wide as its longest text, header or value, plus 2, held between 8 and 40 on a
// wide page. "missing" has no values, so its header decides: 7 + 2 = 9. "mid" has a 14-letter
// value and gets 16, "n" would get 5 and is raised to 8, and the 100-letter and 50-letter texts
// stop at 40.
TEST(MetricsResult, ColumnWidths) {
  const std::string name50(50, 'c');
  const api::MetricsTable t =
      table({"n", "service", name50, "missing", "mid"},
            {R"({"n": 999, "service": ")" + std::string(100, 's') + R"(", "mid": "abcdefghijklmn"})",
             R"({"n": 7, "mid": null})"});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The upper limit shrinks with the page: at 30 it is (30 - 6) / 2 = 12, so "mid" drops from 16
  // to 12 while "missing" keeps its 9. At 14 it is 4, and there the upper limit wins over the
  // minimum of 8. A page width that is not a number gives the same widths as a wide page.
  struct Case {
    float page_width;
    std::vector<float> want;
  } cases[] = {
      {200, {8, 40, 40, 9, 16}},
      {30, {8, 12, 12, 9, 12}},  // half of 30 - 6
      {14, {4, 4, 4, 4, 4}},     // narrower than 8 on a narrow page
      {nan, {8, 40, 40, 9, 16}},
  };
  for (const Case& c : cases) EXPECT_EQ(metrics::result_columns(t, c.page_width), c.want) << c.page_width;
}

TEST(MetricsResult, ViewStates) {
  ui::FrameArena arena;
  const app::App a{std::nullopt};
  // With no rows the column headers are dropped as well, and the note stands alone.
  EXPECT_EQ(outline(metrics::result_view(arena, table({"a", "b"}, {}), a.theme(), 120).node()), "no rows");
  // The object names "b" before "a", but the cells follow the column list, so x comes before 2.
  // The count also reads "1 row", not "1 rows".
  EXPECT_EQ(
      outline(
          metrics::result_view(arena, table({"a", "b"}, {R"({"b": 2, "a": "x"})"}), a.theme(), 120).node()),
      "1 row | a | b | x | 2");
  // A row without a column shows an empty cell there; the others keep their columns.
  const api::MetricsTable t = table({"a", "b", "c"}, {R"({"a": 1, "c": 3})", R"({"b": 5})"});
  const auto view = metrics::result_view(arena, t, a.theme(), 120);
  EXPECT_EQ(outline(view.node()), "2 rows | a | b | c | 1 |  | 3 |  | 5 | ");
  // A row can be built by itself with widths passed in, one for each column of the table, and it
  // too leaves an empty cell for the missing "b".
  EXPECT_EQ(outline(metrics::result_row(arena, t, {8, 8, 8}, t.rows[0]).node()), "1 |  | 3");
  EXPECT_NE(find_key(view.node(), key_id("metrics-result")), nullptr);
}

TEST(MetricsResult, PageUsesTheTextsFormattedOnArrival) {
  app::App a{std::nullopt};
  a.page = app::page::Metrics{};
  ui::FrameArena arena;
  // The stored value is 1 but the prepared text says "kept", so the outline tells which of the two
  // the page drew.
  a.sql_result.emplace<api::MetricsTable>(table({"a"}, {R"({"a": 1})"}));
  a.sql_cells = {a.sql_generation, {{std::optional<std::string>("kept")}}};
  EXPECT_NE(outline(metrics::view(arena, a, 120, 40, false).node()).find("1 row | a | kept"),
            std::string::npos);
  // Texts made from another result are not used.
  ++a.sql_generation;
  // With the generations no longer equal, the page formats the row itself and shows the real value
  // 1.
  EXPECT_NE(outline(metrics::view(arena, a, 120, 40, false).node()).find("1 row | a | 1"), std::string::npos);
}

TEST(MetricsResult, CellsOfAnEarlierReplyAreNotShown) {
  // The next reply's rows land in the row buffer of the one before: same
  // address, same count, other values.
  app::App a{std::nullopt};
  a.page = app::page::Metrics{};
  ui::FrameArena arena;
  // The reference points into the app's own result, so the assignment to a row below changes what
  // the page draws.
  auto& t = a.sql_result.emplace<api::MetricsTable>(table({"a"}, {R"({"a": 1})"}));
  a.sql_cells = {a.sql_generation, metrics::cell_texts(t)};
  // Assigning to an existing element leaves the vector's storage and size alone, so neither
  // address nor count reveals that the content changed.
  t.rows[0] = table({"a"}, {R"({"a": 2})"}).rows[0];
  // The generation is the one sign that the prepared texts are out of date. Without this step the
  // page would go on showing 1.
  ++a.sql_generation;
  EXPECT_NE(outline(metrics::view(arena, a, 120, 40, false).node()).find("1 row | a | 2"), std::string::npos);

  // Replies as the worker hands them over: each shows its own values.
  using E = orvexfe::worker::WorkerEvent;
  // Two replies in a row, since the second finds texts left by the first. Doubled braces are
  // literal ones to fmt, so the row text becomes {"a": 3} and then {"a": 4}.
  for (const char* value : {"3", "4"}) {
    a.handle_event({E::QueryResult{table({"a"}, {fmt::format(R"({{"a": {}}})", value)})}});
    EXPECT_NE(
        outline(metrics::view(arena, a, 120, 40, false).node()).find(fmt::format("1 row | a | {}", value)),
        std::string::npos)
        << value;
  }
}

// Commas and spaces both separate, and a run of them counts as one break, so no empty items appear
// and a text of separators alone gives an empty list. A tab is not a separator and stays inside
// its item.
TEST(SplitList, SeparatorsAndTabs) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"a, b  c,,d", {"a", "b", "c", "d"}},
      {"prod,  eu-west", {"prod", "eu-west"}},
      {", ,  ,", {}},
      {"a\tb", {"a\tb"}},
  };
  for (const Case& c : cases) EXPECT_EQ(orvexfe::pages::split_list(c.text), c.want) << c.text;
}

// ---------------------------------------------------------------- page

struct Page {
  // State and arena for building the page without a window or a worker. Tests change the state
  // directly and build again, and trees from build() are used while this object is alive.
  app::App a{std::nullopt};
  ui::FrameArena arena;
  Page() { a.page = app::page::Metrics{}; }
  // Compact form starts below a width of 60, so 59 is compact and 60 is not. The height stays at
  // 40.
  ui::element::Element<Msg> build(float width = 120) {
    return metrics::view(arena, a, width, 40, width < 60);
  }
};

TEST(MetricsPage, CardsAndLimits) {
  Page p;
  // No summary yet and an empty summary are two states: the first says it is loading, the second
  // that nothing has been pushed. Without traffic data the traffic card is left out.
  std::string shown = outline(p.build().node());
  EXPECT_NE(shown.find("activity · last hour | loading the last hour…"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("traffic"), std::string::npos) << shown;

  p.a.metrics_summary.emplace();
  shown = outline(p.build().node());
  EXPECT_NE(shown.find("no samples yet — waiting for the first pushes"), std::string::npos) << shown;

  // Thirteen services, one more than the card shows: svc11 is the last one visible and svc12 is
  // dropped.
  for (int i = 0; i < 13; ++i)
    p.a.metrics_summary->push_back({"svc" + std::to_string(i), 1000u + i, 3, kMin});
  for (int i = 0; i < 9; ++i)
    p.a.traffic_ips.push_back({"10.0.0." + std::to_string(i), -5, -1, 1536, 0, "web"});
  shown = outline(p.build().node());
  EXPECT_NE(shown.find("service | samples | metrics | last seen | svc0 | 1000 | 3 | 16:47:05 ("),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("svc11"), std::string::npos);
  EXPECT_EQ(shown.find("svc12"), std::string::npos);
  // Only clients: the title and the table, no sparklines.
  EXPECT_NE(
      shown.find("traffic · last hour | top clients | requests | in | out | mostly to | 10.0.0.0 | -5 | "
                 "0 B | 1.5 KB | web"),
      std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("requests/min"), std::string::npos);
  EXPECT_NE(shown.find("10.0.0.7"), std::string::npos);
  EXPECT_EQ(shown.find("10.0.0.8"), std::string::npos);

  // Either series brings both sparklines.
  p.a.traffic_errors = {1, 2};
  shown = outline(p.build().node());
  EXPECT_NE(shown.find("traffic · last hour | requests/min | errors/min | top clients"), std::string::npos)
      << shown;

  // The flag outranks data already in the state: the summary and the clients are still set, yet
  // the whole outline is the notice.
  p.a.metrics_disabled = true;
  EXPECT_EQ(outline(p.build().node()),
            "Metrics disabled | enable [server.metrics] on the orvex server to collect and query metrics");
}

// Finds a node by its complete text, not by a part of it, and gives nullptr when there is none.
// The pointer leads into the tree passed in, so that tree has to be kept while the node is read.
const ui::element::Node* text_node(const ui::element::Node& root, std::string_view text) {
  return orvexfe::testkit::find_node(
      root, [text](const ui::element::Node& n) { return orvexfe::testkit::text_of(n) == text; });
}

TEST(MetricsPage, CompactColumns) {
  using ui::element::Size;
  Page p;
  // The page takes no time argument and reads the age off the wall clock, so the sample is placed
  // 75 seconds before the present instead of at a fixed time.
  p.a.metrics_summary = {{"web", 1, 1, metrics::wall_clock_ms() - 75'000}};
  p.a.traffic_ips = {{"10.0.0.1", 1, 0, 0, 0, "web"}};
  // One wide page, and one just under the limit of 60 where the compact form begins.
  for (const float width : {120.0f, 59.0f}) {
    const bool compact = width < 60;
    const auto tree = p.build(width);
    ASSERT_NE(text_node(tree.node(), "last seen"), nullptr);
    // The compact column drops the clock time and keeps the age, which is why 8 cells are enough
    // there and 20 are needed on the wide page.
    EXPECT_EQ(text_node(tree.node(), "last seen")->width, Size::fixed(compact ? 8.0f : 20.0f));
    EXPECT_EQ(text_node(tree.node(), "top clients")->width, Size::fixed(compact ? 16.0f : 24.0f));
    const std::string shown = outline(tree.node());
    // The clock may tick a second between the two readings.
    EXPECT_TRUE(shown.find(compact ? "| 1m 15s ago" : " (1m 15s)") != std::string::npos ||
                shown.find(compact ? "| 1m 16s ago" : " (1m 16s)") != std::string::npos)
        << shown;
  }
}

TEST(MetricsPage, ConsoleControls) {
  Page p;
  // Spaces and a tab count as no query: "run" and "save" are disabled, marked by the trailing "-"
  // in the outline, and the examples are offered.
  p.a.sql_text = "  \t";
  std::string shown = outline(p.build().node());
  EXPECT_NE(shown.find("sql console · read-only over the hot store |   \t | [run]- | [save]- | [list "
                       "metrics] | [samples by service] | [recent cpu] | run a query "
                       "to see results"),
            std::string::npos)
      << shown;
  {
    const auto tree = p.build();
    const auto* example = find_key(tree.node(), key_id("metrics-example", std::size_t{1}));
    ASSERT_NE(example, nullptr);
    const auto& message = example->get_if<ui::element::ButtonData>()->message.get<Msg>();
    EXPECT_EQ(std::get<Msg::SetSql>(message.kind).text, metrics::kExamples[1].sql);
  }

  // A query hides the examples; while it runs, "run" is disabled and says so.
  p.a.sql_text = "select 1";
  p.a.query_running = true;
  p.a.sql_result = app::SqlDisabled{};
  // Two saved queries may share a name. Both get a chip, and because the chip messages carry just
  // the name, either one found below gives the same answer.
  p.a.saved_queries = {{"cpu", "select 2"}, {"cpu", "select 3"}};
  shown = outline(p.build().node());
  EXPECT_NE(
      shown.find("select 1 | [running…]- | [save] | saved | [cpu] | [cpu] | metrics disabled on the server"),
      std::string::npos)
      << shown;
  const auto tree = p.build();
  const auto* cross = find_key(tree.node(), key_id("saved-query-del", std::string("cpu")));
  ASSERT_NE(cross, nullptr);
  // The cross and the chip have separate keys and messages, so deleting a query does not also load
  // it.
  EXPECT_EQ(orvexfe::testkit::click_kind<Msg::DeleteSavedQuery>(*cross)->name, "cpu");
  const auto* chip = find_key(tree.node(), key_id("saved-query", std::string("cpu")));
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(
      std::get<Msg::UseSavedQuery>(chip->get_if<ui::element::ButtonData>()->message.get<Msg>().kind).name,
      "cpu");
}

// ---------------------------------------------------------------- save dialog

TEST(SaveQueryDialog, ShownOnlyOnTheMetricsPage) {
  app::App a{std::nullopt};
  ui::FrameArena arena;
  a.page = app::page::Metrics{};
  // The dialog needs both the metrics page and the open flag. Here the page is right but the flag
  // is not set.
  EXPECT_FALSE(metrics::save_query_dialog(arena, a, 120, 40).has_value());
  a.save_query_open = true;
  a.save_query_name = "   ";
  auto dialog = metrics::save_query_dialog(arena, a, 120, 40);
  ASSERT_TRUE(dialog.has_value());
  EXPECT_EQ(outline(dialog->node()),
            "save query | esc close | stored on the server; shows as a chip in the console | name |     | "
            "[cancel] | "
            "save");
  // A blank name: "save" carries neither key nor message.
  EXPECT_EQ(find_key(dialog->node(), key_id("query-save-do")), nullptr);
  // Blanks around a name do not matter to the button: one visible letter is enough to give "save"
  // its key and message.
  a.save_query_name = " q ";
  dialog = metrics::save_query_dialog(arena, a, 120, 40);
  ASSERT_NE(find_key(dialog->node(), key_id("query-save-do")), nullptr);
  EXPECT_TRUE(std::holds_alternative<Msg::SaveQuery>(
      orvexfe::testkit::click_of<Msg>(*find_key(dialog->node(), key_id("query-save-do")))->kind));
  // The open flag is still set, so it is the page alone that hides the dialog now.
  a.page = app::page::Alerts{};
  EXPECT_FALSE(metrics::save_query_dialog(arena, a, 120, 40).has_value());
}

// ---------------------------------------------------------------- through the worker

// The metrics tab of a client whose worker talks to the fake server, with
// the requests of opening it forgotten.
void open_metrics(PageScreen& s, FakeOrvex& server) {
  // Waits for the summary and the saved queries, then lets the rest settle before clearing.
  // Clearing earlier would let late opening requests slip into the lists the tests compare
  // exactly. The wait needs a server that answers with a summary and at least one saved query.
  s.app().update({Msg::SelectTopTab{app::TopTab::Metrics}});
  s.until([](const app::App& a) { return a.metrics_summary.has_value() && !a.saved_queries.empty(); });
  s.settle();
  server.reset();
  s.app().toasts.items.clear();
}

// "METHOD target body" of the requests to the saved queries and the console.
std::vector<std::string> console_requests(const FakeOrvex& server) {
  std::vector<std::string> out;
  for (const auto& r : server.server.requests()) {
    // The shortened prefix covers both /query and /queries, and leaves out other requests of the
    // page such as /summary.
    if (!r.path.starts_with("/api/metrics/quer")) continue;
    // The body is added only when there is one, so a GET or DELETE entry has no trailing space.
    out.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
  }
  return out;
}

// The emptiness check comes first because last_toast needs a toast to read.
bool error_toast(const app::App& a) { return !toasts(a).empty() && last_toast(a).first == ToastLevel::Error; }

TEST(MetricsConsole, RunShowsTheRowsAndKeepsThemOnFailure) {
  FakeOrvex server;
  PageScreen s(120, 50, &server);
  open_metrics(s, server);
  server.set("POST /api/metrics/query",
             R"({"status":"success","data":{"columns":["service","n"],"rows":[{"service":"web","n":12},)"
             R"({"service":"api","n":3}]}})");
  s.click_region(key_id("metrics-sql"));
  s.type("  SELECT service, n FROM t  ");
  s.key(gfx::input::Key::Enter);
  // Enter sets query_running while the key is handled. Were it set later, this wait would end
  // before the query had begun.
  s.until([](const app::App& a) { return !a.query_running; });
  // The typed blanks at both ends are gone from the request, while the query's own text and case
  // are untouched.
  EXPECT_EQ(console_requests(server),
            std::vector<std::string>{R"(POST /api/metrics/query {"sql":"SELECT service, n FROM t"})"});
  // "service" is 9 cells wide, then the gap.
  for (const char* line : {"2 rows", "service   n", "web       12", "api       3"})
    EXPECT_TRUE(s.shows(line)) << line << '\n' << s.screen();

  // A rejected query and a cut-off answer: an error toast, "run" again, the rows stay.
  for (const char* reply : {R"({"status":"error","error":"no such column: x"})",
                            R"({"status":"success","data":{"columns":["n"],"rows":[{"n":)"}) {
    server.set("POST /api/metrics/query", reply);
    // Clears the toast of the round before. Otherwise the wait below could be met by the old error
    // and the checks would run too early.
    s.app().toasts.items.clear();
    s.click_region(key_id("metrics-run"));
    s.until([](const app::App& a) { return error_toast(a) && !a.query_running; });
    EXPECT_TRUE(s.shows("2 rows")) << s.screen();
    EXPECT_FALSE(s.shows("running")) << s.screen();
    EXPECT_TRUE(s.region(key_id("metrics-run")).has_value()) << s.screen();
  }
  // The last reply was cut off and carries no error text of its own, so the toast's message has to
  // come from the client.
  EXPECT_NE(last_toast(s.app()).second, "");

  // Status 503 is treated unlike the errors above: it replaces the rows with the disabled notice.
  // It affects the console's result alone, and the activity card stays on the page.
  server.set("POST /api/metrics/query", R"({"status":"error","error":"metrics disabled"})", 503);
  s.click_region(key_id("metrics-run"));
  s.until([](const app::App& a) { return std::holds_alternative<app::SqlDisabled>(a.sql_result); });
  EXPECT_TRUE(s.shows("metrics disabled on the server")) << s.screen();
  EXPECT_TRUE(s.shows("activity · last hour")) << s.screen();
}

// At 160x48 the cards above leave the console too little height: the page
// keeps room for the result's header and ten rows, scrolls to it when the
// answer comes, and draws nothing on the key-hint line.
TEST(MetricsConsole, TheAnswerIsOnScreenAt160x48) {
  FakeOrvex server;
  std::string ips = R"({"success":true,"data":[)";
  // Eight clients fill the traffic card to its limit, which makes the cards above the console as
  // tall as that table can make them.
  for (int i = 0; i < 8; ++i)
    ips += fmt::format(R"({}{{"ip":"10.0.0.{}","requests":{}}})", i ? "," : "", i, 100 - i);
  server.set("GET /api/traffic/ips", ips + "]}");
  std::string rows;
  // More rows than the ten the page keeps room for, so the result cannot fit by being short.
  for (int i = 0; i < 25; ++i) rows += fmt::format(R"({}{{"metric":"m{}","value":{}}})", i ? "," : "", i, i);
  server.set("POST /api/metrics/query",
             R"({"status":"success","data":{"columns":["metric","value"],"rows":[)" + rows + "]}}");
  PageScreen s(160, 48, &server);
  open_metrics(s, server);
  // open_metrics does not wait for the clients by name. They must be in place before the click,
  // since the card they fill pushes the input down.
  s.until([](const app::App& a) { return !a.traffic_ips.empty(); });
  s.refresh();
  s.click_region(key_id("metrics-sql"));
  s.type("SELECT metric, value FROM samples");
  s.key(gfx::input::Key::Enter);
  // The answer alone is not enough: sql_reveal stays set until the page has scrolled to the
  // result, and measuring sooner would give the old position.
  s.until([](const app::App& a) { return !a.query_running && !a.sql_reveal; });
  s.refresh();

  const auto result = s.region(key_id("metrics-result"));
  ASSERT_TRUE(result.has_value()) << s.screen();
  EXPECT_GE(result->h, 11.0f) << s.screen();              // the header and ten rows, all visible
  EXPECT_LE(result->y + result->h, 46.0f) << s.screen();  // the page ends above the gap and the hints
  for (const char* row : {"metric", "m0 ", "m9 "}) EXPECT_TRUE(s.shows(row)) << row << '\n' << s.screen();
  // On a line of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
  // erased and compares equal to "".
  const auto trimmed = [](std::string line) { return line.erase(line.find_last_not_of(' ') + 1); };
  // In cells the hints take the last line, with no padding below them.
  EXPECT_EQ(trimmed(s.lines()[47]),
            " enter run query \u00b7 save keeps it for later \u00b7 ctrl+r refresh \u00b7 esc back")
      << s.screen();
  EXPECT_EQ(trimmed(s.lines()[46]), "") << s.screen();
}

TEST(MetricsConsole, ExampleFillsTheInputOnly) {
  FakeOrvex server;
  PageScreen s(120, 50, &server);
  open_metrics(s, server);
  s.click_word("samples by service");
  EXPECT_EQ(s.app().sql_text, metrics::kExamples[1].sql);
  // The input is no longer blank, so the examples make way.
  EXPECT_FALSE(s.shows("recent cpu")) << s.screen();
  // Gives a request sent by mistake the time to reach the server. Without the wait, the empty list
  // below would prove nothing.
  s.settle();
  EXPECT_EQ(console_requests(server), std::vector<std::string>{});
}

TEST(MetricsConsole, SaveAndDeleteFollowTheChips) {
  FakeOrvex server;
  PageScreen s(120, 50, &server);
  open_metrics(s, server);
  EXPECT_NE(s.line_with("saved").find(" q1"), std::string::npos) << s.screen();
  s.click_region(key_id("metrics-sql"));
  s.type("select 2 ");
  s.click_region(key_id("metrics-save"));
  EXPECT_TRUE(s.shows("save query")) << s.screen();
  s.type(" mine ");  // the name field has the focus
  // Saving is followed by a new fetch of the list, so the longer list must be ready before Enter.
  // The chips show what the server lists, not what the client has just sent.
  server.set("GET /api/metrics/queries",
             R"({"success":true,"data":[{"name":"q1","sql":"select 1"},{"name":"mine","sql":"select 2"}]})");
  s.key(gfx::input::Key::Enter);
  // The dialog closes with the key press, without waiting for the server's answer.
  EXPECT_FALSE(s.app().save_query_open);
  s.until([](const app::App& a) { return a.saved_queries.size() == 2; });
  EXPECT_FALSE(s.shows("save query")) << s.screen();
  EXPECT_TRUE(s.shows("q1")) << s.screen();
  EXPECT_TRUE(s.shows("mine")) << s.screen();

  // Deleting also fetches the list again, so the shorter list is put in place before the click.
  server.set("GET /api/metrics/queries", R"({"success":true,"data":[{"name":"mine","sql":"select 2"}]})");
  s.click_region(key_id("saved-query-del", std::string("q1")));
  s.until([](const app::App& a) { return a.saved_queries.size() == 1; });
  EXPECT_FALSE(s.shows("q1")) << s.screen();
  // Each change is followed by its own fetch, in this order. The saved query is sent as "select 2"
  // and the name as "mine", both without the blanks that were typed.
  EXPECT_EQ(console_requests(server),
            (std::vector<std::string>{R"(POST /api/metrics/queries {"name":"mine","sql":"select 2"})",
                                      "GET /api/metrics/queries", "DELETE /api/metrics/queries/q1",
                                      "GET /api/metrics/queries"}));

  // A chip loads its query into the input.
  s.click_region(key_id("saved-query", std::string("mine")));
  EXPECT_EQ(s.app().sql_text, "select 2");
}

TEST(MetricsConsole, SaveDialogSurvivesTabsAndCloses) {
  FakeOrvex server;
  PageScreen s(120, 50, &server);
  open_metrics(s, server);
  s.click_region(key_id("metrics-sql"));
  s.type("select 3");
  s.click_region(key_id("metrics-save"));
  s.type("   ");
  // Enter takes a path of its own past the disabled "save" button, so the name is checked again
  // there and the refusal is reported.
  s.key(gfx::input::Key::Enter);  // a blank name: the toast, the dialog stays
  EXPECT_EQ(last_toast(s.app()),
            std::make_pair(ToastLevel::Error, std::string("a name and a query are required")));
  EXPECT_TRUE(s.shows("save query")) << s.screen();
  // The refused name was kept, so these letters follow the three blanks and the field holds "
  // ab".
  s.type("ab");

  // The dialog holds the keyboard: the tabs change by message.
  s.app().update({Msg::SelectTopTab{app::TopTab::Alerts}});
  s.refresh();
  EXPECT_FALSE(s.shows("save query")) << s.screen();
  s.app().update({Msg::SelectTopTab{app::TopTab::Metrics}});
  s.refresh();
  EXPECT_TRUE(s.shows("save query")) << s.screen();
  EXPECT_EQ(s.app().save_query_name, "   ab");

  // A press on the scrim does nothing; the click it ends outside the panel closes.
  s.frame({gfx::input::InputEvent::MouseDown{{1.5f, 48.5f}}});
  EXPECT_TRUE(s.shows("save query")) << s.screen();
  s.frame({gfx::input::InputEvent::MouseUp{{1.5f, 48.5f}}});
  EXPECT_FALSE(s.shows("save query")) << s.screen();
  // Closing, unlike changing tabs, throws the typed name away.
  EXPECT_EQ(s.app().save_query_name, "");

  s.click_region(key_id("metrics-save"));
  s.type("x");
  s.click_word("cancel");
  EXPECT_FALSE(s.shows("save query")) << s.screen();
  // Opens the dialog again after "x" was typed and cancelled: the empty field shows that "cancel"
  // clears the name too.
  s.click_region(key_id("metrics-save"));
  EXPECT_TRUE(s.shows("save query")) << s.screen();
  EXPECT_EQ(s.app().save_query_name, "");
  s.key(gfx::input::Key::Escape);
  EXPECT_FALSE(s.shows("save query")) << s.screen();
  // Nothing was saved.
  for (const std::string& request : console_requests(server))
    EXPECT_FALSE(request.starts_with("POST /api/metrics/queries")) << request;
}

TEST(MetricsPageFlow, DisabledSummaryTakesThePage) {
  FakeOrvex server;
  // Set before the tab is opened, so that the first summary request already meets the disabled
  // server.
  server.set("GET /api/metrics/summary", R"({"status":"error","error":"disabled"})", 503);
  PageScreen s(120, 50, &server);
  // open_metrics would not do here, because it waits for a summary that this server does not give.
  s.app().update({Msg::SelectTopTab{app::TopTab::Metrics}});
  s.until([](const app::App& a) { return a.metrics_disabled; });
  EXPECT_TRUE(s.shows("Metrics disabled")) << s.screen();
  EXPECT_FALSE(s.shows("sql console")) << s.screen();

  server.set(
      "GET /api/metrics/summary",
      R"({"status":"success","data":{"columns":["service","samples","metrics","last_ts"],"rows":[]}})");
  // The refresh key has to work while the notice covers the page, as it is how the page finds out
  // that metrics were turned on. The answer has no rows, so the page comes back with the
  // empty-summary text.
  s.ctrl(U'r');
  s.until([](const app::App& a) { return !a.metrics_disabled; });
  EXPECT_TRUE(s.shows("no samples yet")) << s.screen();
  EXPECT_TRUE(s.shows("sql console")) << s.screen();
}

}  // namespace
