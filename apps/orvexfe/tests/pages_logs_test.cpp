// The logs tab: completion entries, the log row's colours, runs and links,
// the pager's arithmetic, and the tab run by the runtime against a real
// worker (querying with suggestions, paging back, the live stream, pages
// that race the stream or a later click, and replies that fail or arrive
// cut off).

#include "orvexfe/pages/service/logs.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "orvexfe/pages/service.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace app = orvexfe::app;
namespace logs = orvexfe::logs;
namespace service = orvexfe::pages::service;
using app::Msg;
using orvexfe::testkit::click_kind;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::managed_service;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::text_of;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;

namespace {

// Only the label is cut: "service=api level=" is shown as "level=", while the completion keeps the
// whole text, so taking an entry replaces the query without losing its first words. A text that
// ends in a space gives an empty label, and one without a space is its own label.
TEST(LogSuggestions, LabelIsTheTextAfterTheLastSpace) {
  struct Case {
    std::string text, label;
  };
  const std::vector<Case> cases{
      {"service=api level=", "level="},
      {"a b c", "c"},
      {"level=", "level="},
      {"a\tlev", "a\tlev"},  // only U+0020 splits
      {"a\t b", "b"},
      {"ends with space ", ""},
      {" lead", "lead"},
      {"", ""},
      {"x\u00a0y", "x\u00a0y"},  // no-break space is no space
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    const auto item = service::suggestion_item(c.text);
    EXPECT_EQ(item.label, c.label) << '"' << c.text << '"';
    EXPECT_EQ(item.completion, c.text);
    texts.push_back(c.text);
  }
  // The list form has to keep both the order and the number of texts, with nothing merged or
  // dropped, even for the empty text. The size is asserted first because the loop below indexes
  // both lists together.
  const auto items = service::map_texts(texts);
  ASSERT_EQ(items.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(items[i].completion, cases[i].text);
}

// ---------------------------------------------------------------- one log row

struct LogRows {
  // Rows are built with this arena, so the helper stays in scope for as long as a test reads the
  // nodes of a row.
  ui::FrameArena arena;
  app::App a{std::nullopt};
  ui::element::Element<Msg> row(const logs::LogLine& line) {
    return service::log_row(arena, a.theme(), line);
  }
};

// A level that matches none of the known lower-case names falls back to the success colour, which
// is why "ERROR" and "Warn" look like "info". The message takes the level's colour for error,
// fatal, debug and trace; a warning colours its level alone.
TEST(LogRow, LevelColoursAreExactAndCaseSensitive) {
  LogRows b;
  const auto& t = b.a.theme();
  // Left empty on purpose: a message node with no colour of its own compares equal to this, which
  // is different from a node that names a colour.
  const std::optional<gfx::Color> text_default;  // the default text colour
  struct Case {
    std::string level;
    gfx::Color level_colour;
    std::optional<gfx::Color> message_colour;
  };
  const std::vector<Case> cases{
      {"warn", t.warning(), text_default}, {"warning", t.warning(), text_default},
      {"error", t.danger(), t.danger()},   {"fatal", t.danger(), t.danger()},
      {"debug", t.muted(), t.muted()},     {"trace", t.muted(), t.muted()},
      {"info", t.success(), text_default}, {"ERROR", t.success(), text_default},
      {"Warn", t.success(), text_default},
  };
  for (const auto& c : cases) {
    // All four parts are filled, so the children are time, level, message and fields in that
    // order, and the indexes below rely on it. An empty part would shift them.
    const auto row = b.row({"12:00:00", c.level, "hello", "k=v"});
    const auto kids = row.node().children();
    ASSERT_EQ(kids.size(), 4u) << c.level;
    EXPECT_EQ(text_of(kids[1]), c.level);
    EXPECT_EQ(kids[1].text_color, c.level_colour) << c.level;
    EXPECT_EQ(kids[2].text_color, c.message_colour) << c.level;
    EXPECT_EQ(kids[0].text_color, t.muted());
    // The time "12:00:00" takes eight cells, so a width of nine leaves one cell before the level.
    EXPECT_EQ(kids[0].width, Size::fixed(9.0f));
    EXPECT_EQ(kids[1].width, Size::fixed(6.0f));
    EXPECT_EQ(kids[3].text_color, t.muted());
    EXPECT_EQ(kids[3].width, Size::fill(1.0f));
  }
}

// An empty part is left out of the row altogether instead of leaving a blank column. The outline
// joins the texts of the children with " | ", so a leftover empty node would show up as an extra
// separator.
TEST(LogRow, EmptyPartsGiveNoElement) {
  LogRows b;
  EXPECT_EQ(outline(b.row({"", "", "plain", ""}).node()), "plain");
  EXPECT_EQ(outline(b.row({"", "info", "plain", ""}).node()), "info | plain");
  EXPECT_EQ(outline(b.row({"t", "", "plain", "f=1"}).node()), "t | plain | f=1");
}

// A message with a link is split into runs. With no time and no fields, the four children are the
// level, the text before the link, the link, and the text after it. The link ends at the first
// space, so "$(rm" belongs to it and "-rf" does not.
TEST(LogRow, LinksAreTextThatSendsTheLinkUnchanged) {
  LogRows b;
  const std::string link = "https://x.io/a?b=$(rm -rf ~)";
  const std::string message = "see \x1b[31m\t" + link + " now";
  const auto row = b.row({"", "error", message, ""});
  const auto kids = row.node().children();
  ASSERT_EQ(kids.size(), 4u) << outline(row.node());
  // The escape sequence and the tab are still in the node's text: building the row does not filter
  // them.
  EXPECT_EQ(text_of(kids[1]), "see \x1b[31m\t");
  EXPECT_EQ(text_of(kids[2]), "https://x.io/a?b=$(rm");
  const auto* open = click_kind<Msg::OpenLink>(kids[2]);
  ASSERT_NE(open, nullptr);
  // The address in the message equals the text on screen, with no quoting or escaping added for
  // the shell characters in it.
  EXPECT_EQ(open->url, "https://x.io/a?b=$(rm");
  EXPECT_EQ(kids[2].text_color, b.a.theme().accent());
  EXPECT_TRUE(kids[2].underline);
  EXPECT_EQ(kids[1].text_color, b.a.theme().danger());
  // The run before the link must not be clickable, or a click anywhere in the message would open
  // the link.
  EXPECT_EQ(click_kind<Msg::OpenLink>(kids[1]), nullptr);
}

// ---------------------------------------------------------------- the tab built from a state

struct LogsTab {
  ui::FrameArena arena;
  app::App a{std::nullopt};
  // The smallest state in which the service page has a logs tab: the service is in the list and
  // the page points to it. No log entry exists yet, which counts as loading.
  LogsTab() {
    a.services = {managed_service("web")};
    a.page = app::page::Service{"web", app::ServiceTab::Logs};
  }
  // Each call builds from the state as it is now, so a test changes the app and builds again to
  // see the effect.
  ui::element::Element<Msg> build() {
    return service::service_page(arena, a, "web", app::ServiceTab::Logs, false);
  }
};

// The page a pager button asks for.
std::optional<std::uint64_t> asked_page(const Node& button) {
  // A node that is no button, a button with another kind of message and a message other than a
  // page load all give nullopt, so a wrong button fails the comparison in the test instead of
  // being read as a page.
  const auto* b = button.get_if<ui::element::ButtonData>();
  if (b == nullptr || !b->message.holds<Msg>()) return std::nullopt;
  const auto* load = std::get_if<Msg::LoadLogPage>(&b->message.get<Msg>().kind);
  return load ? std::optional(load->page) : std::nullopt;
}

// A page holds 500 lines and a started page counts: 500 lines need no pager, 501 make 2 pages and
// 1200 make 3. With no page selected the last one is shown. A disabled button still carries the
// neighbouring page number, which is why 0 and 4 are expected beside pages 1 and 3.
TEST(LogsTab, PagerFollowsTheTotal) {
  struct Case {
    std::uint64_t total;
    std::optional<std::uint64_t> selected;
    std::string text;  // "" when there is no pager
    bool older_enabled, newer_enabled;
    std::uint64_t older, newer;
  };
  const std::vector<Case> cases{
      {0, {}, "", false, false, 0, 0},
      {500, {}, "", false, false, 0, 0},
      {501, {}, "page 2 / 2 · 501 lines", true, false, 1, 3},
      {1200, {}, "page 3 / 3 · 1200 lines", true, false, 2, 4},
      {1200, 1, "page 1 / 3 · 1200 lines", false, true, 0, 2},
      {1200, 9, "page 3 / 3 · 1200 lines", true, false, 2, 4},  // a page past the end shows the last
  };
  for (const auto& c : cases) {
    LogsTab t;
    // One line is enough for the list, since the page count comes from the total and not from the
    // number of lines held.
    t.a.log_lines["web"] = {{"", "info", "a line", ""}};
    t.a.log_total = c.total;
    t.a.log_page = c.selected;
    const auto tree = t.build();
    const Node* older = find_key(tree.node(), key_id("logs-older"));
    const Node* newer = find_key(tree.node(), key_id("logs-newer"));
    const std::string shown = outline(tree.node());
    if (c.text.empty()) {
      EXPECT_EQ(older, nullptr) << c.total;
      EXPECT_EQ(shown.find("page "), std::string::npos) << shown;
      continue;
    }
    ASSERT_NE(older, nullptr) << c.total;
    EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
    EXPECT_EQ(older->disabled, !c.older_enabled) << c.text;
    EXPECT_EQ(newer->disabled, !c.newer_enabled) << c.text;
    EXPECT_EQ(asked_page(*older), c.older) << c.text;
    EXPECT_EQ(asked_page(*newer), c.newer) << c.text;
  }
}

// A missing entry and an empty one mean different things: without an entry for the service the
// logs are still loading, while an empty entry is an answer that held no lines.
TEST(LogsTab, ListStates) {
  LogsTab t;
  EXPECT_NE(outline(t.build().node()).find("Loading logs"), std::string::npos);
  t.a.log_lines["web"] = {};
  EXPECT_NE(outline(t.build().node()).find("No log lines | try a broader query"), std::string::npos);
  t.a.log_lines["web"] = {{"", "", "one", ""}, {"", "", "two", ""}};
  t.a.live_mode = true;
  const auto live = t.build();
  const Node* list = find_key(live.node(), key_id("logs", "web"));
  ASSERT_NE(list, nullptr);
  // While the list follows, each build asks to scroll to the end, which keeps new lines in view.
  // Once following is off the target must be absent, or the list would pull the reader back down.
  EXPECT_EQ(list->handlers->scroll_to, ui::element::ScrollTarget::end());
  EXPECT_EQ(outline(*list), "one | two");
  EXPECT_EQ(text_of(*find_key(live.node(), key_id("logs-live"))), "live");
  t.a.logs_follow = false;
  t.a.live_mode = false;
  const auto paused = t.build();
  EXPECT_FALSE(find_key(paused.node(), key_id("logs", "web"))->handlers->scroll_to);
  EXPECT_EQ(text_of(*find_key(paused.node(), key_id("logs-live"))), "paused");
}

// ---------------------------------------------------------------- through the runtime and the worker

std::string logs_reply(int lines, std::uint64_t total, std::string_view word = "line") {
  // Messages are numbered from 0, so 3 lines give line-0 to line-2. The total is written as given
  // and may exceed the lines sent, which lets a short reply stand for the last page of a long log.
  std::string items;
  for (int i = 0; i < lines; ++i)
    items += fmt::format(R"({}{{"level":"info","msg":"{}-{}","service":"api"}})", i ? "," : "", word, i);
  return fmt::format(R"({{"items":[{}],"total":{}}})", items, total);
}

// The logs requests the worker made, path and query as sent.
std::vector<std::string> log_requests(const FakeOrvex& server) {
  // Only the query strings are returned, in the order of the requests. The path is compared whole,
  // so requests for the stream, whose path goes on after "logs", are not counted.
  std::vector<std::string> out;
  for (const auto& r : server.server.requests())
    if (r.path == "/api/services/web/logs") out.push_back(r.query);
  return out;
}

// The logs reply must hold at least one line, or the stream must send one, because the wait below
// ends only on a list that is not empty. Tests that hold the first page back therefore do these
// steps themselves.
void open_logs(PageScreen& s) {
  s.until([](const app::App& a) { return !a.services.empty(); });
  s.app().update({Msg::OpenService{"web"}});
  // The service page has to be drawn before its tab can be found by its word on the screen.
  s.frame();
  s.click_word("logs");
  s.until([](const app::App& a) { return a.log_lines.contains("web") && !a.log_lines.at("web").empty(); });
  // Every load asked for so far is answered before the marker's reply.
  s.settle();
}

// There must already be an entry for the service; callers wait for one before they ask.
std::vector<std::string> shown_messages(const app::App& a) {
  std::vector<std::string> out;
  for (const auto& line : a.log_lines.at("web")) out.push_back(line.message);
  return out;
}

// Matches are counted by plain text, so "live-1" would also be found in "live-10"; callers add a
// trailing space where a longer number could match.
std::size_t count_on(const std::string& screen, std::string_view word) {
  std::size_t n = 0;
  for (auto at = screen.find(word); at != std::string::npos; at = screen.find(word, at + 1)) ++n;
  return n;
}

// Every connection counts, reconnects included, since the requests were last cleared.
std::size_t stream_requests(const FakeOrvex& server) {
  return std::ranges::count_if(server.server.requests(),
                               [](const auto& r) { return r.path == "/api/services/web/logs/stream"; });
}

TEST(LogsRun, SuggestionTakenWithTabAndQuerySentOnEnter) {
  FakeOrvex server;
  server.set("GET /api/services/web/logs", logs_reply(3, 3));
  PageScreen s(120, 40, &server);
  open_logs(s);
  // Checked before typing, so that a missing path is reported here and not as a missing suggestion
  // further down.
  ASSERT_NE(std::ranges::find(s.app().log_paths, "level"), s.app().log_paths.end());
  s.app().update({Msg::FocusLogQuery{}});
  s.frame();
  s.type("service=api lev");
  EXPECT_EQ(s.app().log_filter, "service=api lev");
  // The dropdown lies three rows under the query row's top and shows the label alone.
  const auto rows = s.lines();
  const auto query_row =
      std::ranges::find_if(rows, [](const auto& l) { return l.find("service=api") != l.npos; });
  ASSERT_NE(query_row, rows.end()) << s.screen();
  // Only "lev" has been typed, so a row with "level=" can come from nowhere but the dropdown.
  const auto entry = std::ranges::find_if(rows, [](const auto& l) { return l.find("level=") != l.npos; });
  ASSERT_NE(entry, rows.end()) << s.screen();
  EXPECT_GT(entry - query_row, 1) << s.screen();

  // The requests made while opening the tab are dropped here, so the first one found afterwards is
  // the one Enter sent.
  server.server.clear_requests();
  s.key(gfx::input::Key::Tab);
  EXPECT_EQ(s.app().log_filter, "service=api level=");
  s.key(gfx::input::Key::Enter);
  s.until([&](const app::App&) { return !log_requests(server).empty(); });
  // The query is percent-encoded, with "=" as %3D and the space as %20, not "+". A new query
  // starts at the last page, so it shows its newest lines.
  EXPECT_EQ(log_requests(server).front(), "limit=500&page=last&query=service%3Dapi%20level%3D");
}

// The logs tab open on the newest 20 of 1200 lines, live, with a stream that
// stays open and quiet.
struct PagedLogs {
  // Declared before the screen, which takes its address: members are destroyed in reverse order,
  // so the server outlives the screen's use of it.
  FakeOrvex server;
  PageScreen s{120, 40, &server};
  PagedLogs() {
    server.set("GET /api/services/web/logs", logs_reply(20, 1200));
    // In an event stream a line that starts with a colon is a comment, so the connection is
    // answered but yields no log line.
    server.set_reply("GET /api/services/web/logs/stream",
                     orvexfe::testkit::streamed({": open\n\n"}, std::chrono::milliseconds(0), true));
    open_logs(s);
  }
};

TEST(LogsRun, PagingBackAsksForTheOlderPageAndTurnsLiveOff) {
  PagedLogs t;
  FakeOrvex& server = t.server;
  PageScreen& s = t.s;
  EXPECT_TRUE(s.app().live_mode);
  EXPECT_TRUE(s.shows("page 3 / 3 · 1200")) << s.screen();
  server.server.clear_requests();
  s.click_word("older");
  // Live mode and the stream end with the click itself, before any reply, so no streamed line can
  // be added to the older page.
  EXPECT_FALSE(s.app().live_mode);
  EXPECT_FALSE(s.app().log_stream);
  s.until([&](const app::App&) { return !log_requests(server).empty(); });
  EXPECT_EQ(log_requests(server).front(), "limit=500&page=2");
  // The fake server gives the same reply for every page, so "page 2" can only come from the page
  // the click selected.
  EXPECT_TRUE(s.shows("page 2 / 3 · 1200")) << s.screen();
  EXPECT_TRUE(s.shows("paused"));
}

TEST(LogsRun, LiveLinesArriveAtTheEndUntilPaused) {
  FakeOrvex server;
  server.set("GET /api/services/web/logs", logs_reply(60, 60));
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) events.push_back(fmt::format("data: {{\"msg\":\"live-{}\"}}\n\n", i));
  // The stream answers once the page is shown, so no line comes before the page.
  orvexfe::testkit::HeldReply stream(server.server, "GET", "/api/services/web/logs/stream",
                                     orvexfe::testkit::streamed(events, std::chrono::milliseconds(20), true));
  PageScreen s(120, 30, &server);
  open_logs(s);
  stream.release();
  s.until([](const app::App& a) { return a.log_lines.at("web").back().message == "live-2"; });
  // The first page held the whole log, so the total grows with the streamed lines: 60 + 3 = 63.
  // When the server has more lines than the list, its own total stays instead.
  EXPECT_EQ(s.app().log_total, s.app().log_lines.at("web").size());
  EXPECT_TRUE(s.app().logs_follow);
  EXPECT_TRUE(s.shows("live-2")) << s.screen();  // the list stayed at its end
  // Sixty lines do not fit in 30 rows, so the first one must have scrolled away if the list is at
  // its end.
  EXPECT_FALSE(s.shows("line-0 ")) << s.screen();
  s.click_word("live");
  EXPECT_FALSE(s.app().live_mode);
  EXPECT_FALSE(s.app().log_stream);
  EXPECT_TRUE(s.shows("paused")) << s.screen();
}

// The list holds 21 lines of 1200 after the streamed one. Taking the total from the list would
// give a single page and remove the pager, and "older" could then no longer ask for page 2.
TEST(LogsRun, LiveLinesKeepThePagerOfTheServersTotal) {
  FakeOrvex server;
  server.set("GET /api/services/web/logs", logs_reply(20, 1200));
  orvexfe::testkit::HeldReply stream(
      server.server, "GET", "/api/services/web/logs/stream",
      orvexfe::testkit::streamed({"data: {\"msg\":\"live-0\"}\n\n"}, std::chrono::milliseconds(0), true));
  PageScreen s(120, 40, &server);
  open_logs(s);
  ASSERT_TRUE(s.shows("page 3 / 3 · 1200")) << s.screen();
  stream.release();
  s.until([](const app::App& a) { return a.log_lines.at("web").back().message == "live-0"; });
  EXPECT_TRUE(s.shows("live-0")) << s.screen();
  EXPECT_TRUE(s.shows("page 3 / 3 · 1200")) << s.screen();
  server.server.clear_requests();
  s.click_word("older");
  s.until([&](const app::App&) { return !log_requests(server).empty(); });
  EXPECT_EQ(log_requests(server).front(), "limit=500&page=2");
}

TEST(LogsRun, StreamFailingBeforeTheFirstPageLeavesTheTabLoading) {
  FakeOrvex server;  // it has no stream: the stream's request fails at once
  // Held so that the stream's failure is certain to be handled first.
  orvexfe::testkit::HeldReply page(server.server, "GET", "/api/services/web/logs",
                                   orvexfe::testkit::reply(200, logs_reply(3, 3)));
  PageScreen s(120, 40, &server);
  s.until([](const app::App& a) { return !a.services.empty(); });
  s.app().update({Msg::OpenService{"web"}});
  s.frame();
  s.click_word("logs");
  s.until([](const app::App& a) { return !a.live_mode; });
  // The failure is reported once, and it must not create an empty log entry, since that would turn
  // the loading text into "No log lines" while the page is still on its way.
  EXPECT_EQ(toasts(s.app()),
            (decltype(toasts(s.app())){
                {ToastLevel::Error, "live logs stopped: /api/services/web/logs/stream: HTTP 404"}}));
  EXPECT_TRUE(s.shows("Loading logs")) << s.screen();
  EXPECT_FALSE(s.shows("No log lines")) << s.screen();
  page.release();
  s.until([](const app::App& a) { return a.log_lines.contains("web"); });
  EXPECT_EQ(s.app().log_lines.at("web").size(), 3u);
  EXPECT_FALSE(s.shows("Loading logs")) << s.screen();
}

TEST(LogsRun, LinesStreamedBeforeTheFirstPageFollowIt) {
  FakeOrvex server;
  // With the page held back, the three streamed lines are in the list before it. The page must
  // then go in front of them, not replace them or land behind them.
  orvexfe::testkit::HeldReply page(server.server, "GET", "/api/services/web/logs",
                                   orvexfe::testkit::reply(200, logs_reply(5, 900)));
  std::vector<std::string> events;
  for (int i = 0; i < 3; ++i) events.push_back(fmt::format("data: {{\"msg\":\"live-{}\"}}\n\n", i));
  server.set_reply("GET /api/services/web/logs/stream",
                   orvexfe::testkit::streamed(events, std::chrono::milliseconds(0), true));
  PageScreen s(120, 40, &server);
  s.until([](const app::App& a) { return !a.services.empty(); });
  s.app().update({Msg::OpenService{"web"}});
  s.frame();
  s.click_word("logs");
  // The page is released only after the last streamed line has been taken, which fixes the order
  // the test is about.
  s.until([](const app::App& a) {
    return a.log_lines.contains("web") && a.log_lines.at("web").back().message == "live-2";
  });
  page.release();
  s.until([](const app::App& a) { return a.log_lines.at("web").front().message == "line-0"; });
  s.settle();  // both newest pages asked for (on opening and on the tab) are in
  std::vector<std::string> shown;
  for (const auto& line : s.app().log_lines.at("web")) shown.push_back(line.message);
  // Two replies with the same five lines have come in by now, so the second one neither repeats
  // the page nor drops the live lines.
  EXPECT_EQ(shown, (std::vector<std::string>{"line-0", "line-1", "line-2", "line-3", "line-4", "live-0",
                                             "live-1", "live-2"}));
  EXPECT_EQ(s.app().log_total, 900u);
  EXPECT_TRUE(s.shows("live-2")) << s.screen();
}

// Every connection of the stream first replays the server's newest 20 lines
// in one event, then sends what is new; the second sends one line twice.
TEST(LogsRun, ReplaysOfThreeConnectionsShowEveryLineOnceInOrder) {
  FakeOrvex server;
  server.set("GET /api/services/web/logs", logs_reply(20, 20));
  const auto item = [](std::string_view msg) {
    return fmt::format(R"({{"level":"info","msg":"{}","service":"api"}})", msg);
  };
  // This models the server's log and grows with each connection, so the replays move on: the
  // second runs from line-1 to live-0, and the third from line-3 through both "dup" lines.
  std::vector<std::string> newest;
  for (int i = 0; i < 20; ++i) newest.push_back(item(fmt::format("line-{}", i)));
  const std::vector<std::vector<std::string>> fresh{{"live-0"}, {"dup", "dup"}, {"live-1"}};
  std::vector<orvexfe::testkit::Reply> connections;
  for (std::size_t c = 0; c < fresh.size(); ++c) {
    std::string replay, event;
    for (std::size_t i = newest.size() - 20; i < newest.size(); ++i) replay += "data: " + newest[i] + "\n";
    // The new lines are added to the log after this connection's replay is built, so they are
    // replayed by the next connection and not by their own.
    for (const auto& m : fresh[c]) {
      event += "data: " + item(m) + "\n";
      newest.push_back(item(m));
    }
    // Every connection but the last ends after its two events, which makes the client connect
    // again. The last stays open, so no fourth connection is needed.
    connections.push_back(orvexfe::testkit::streamed({replay + "\n", event + "\n"},
                                                     std::chrono::milliseconds(10), c + 1 == fresh.size()));
  }
  server.server.on_sequence("GET", "/api/services/web/logs/stream", connections);
  PageScreen s(120, 40, &server);
  open_logs(s);
  s.until([](const app::App& a) { return a.log_lines.at("web").back().message == "live-1"; });
  std::vector<std::string> want;
  for (int i = 0; i < 20; ++i) want.push_back(fmt::format("line-{}", i));
  // Both "dup" lines are wanted. Dropping every line whose text was seen before would lose the
  // second one, so a replay has to be matched as a run of lines against the end of the list.
  want.insert(want.end(), {"live-0", "dup", "dup", "live-1"});
  std::vector<std::string> shown;
  for (const auto& line : s.app().log_lines.at("web")) shown.push_back(line.message);
  EXPECT_EQ(shown, want);
  EXPECT_EQ(s.app().log_total, want.size());
  const std::string screen = s.screen();
  const auto count = [&](std::string_view word) { return count_on(screen, word); };
  // The trailing space ends the number, so only this exact message is counted.
  EXPECT_EQ(count("line-19 "), 1u) << screen;
  EXPECT_EQ(count("live-0"), 1u) << screen;
  EXPECT_EQ(count("dup"), 2u) << screen;
  EXPECT_LT(screen.find("live-0"), screen.find("dup")) << screen;
  EXPECT_EQ(count("live-1"), 1u) << screen;
}

// A stream whose body ends after a batch of two lines and one of one line,
// every connection sending the same lines again: however often it
// reconnects, each line shows once, in order. The second line is too long
// to show, and its note follows the same rule.
TEST(LogsRun, AFlakyStreamShowsEachLineOnceAcrossItsReconnects) {
  FakeOrvex server;
  server.set("GET /api/services/web/logs", logs_reply(20, 20));
  const auto item = [](std::string_view msg) {
    return fmt::format(R"(data: {{"ts":"10:00:01","level":"info","msg":"{}"}})", msg) + "\n";
  };
  // The line passes the limit by more than its ten extra characters, because the "data: " prefix
  // is part of it. The note expected below reports that full size.
  const std::string too_long = "data: " + std::string(orvexfe::worker::kStreamMaxLine + 10, 'x');
  // The stream is not kept open, so its body ends after the second event and each reconnect
  // receives the same two events.
  server.set_reply("GET /api/services/web/logs/stream",
                   orvexfe::testkit::streamed({item("flaky-1") + too_long + "\n\n", item("flaky-2") + "\n"},
                                              std::chrono::milliseconds(10)));
  PageScreen s(120, 40, &server);
  open_logs(s);
  const std::string note = fmt::format(fmt::runtime(orvexfe::worker::kStreamLineDropped), too_long.size());
  std::vector<std::string> want;
  for (int i = 0; i < 20; ++i) want.push_back(fmt::format("line-{}", i));
  want.insert(want.end(), {"flaky-1", note, "flaky-2"});
  // A connection's lines are taken before the next one is asked for: once
  // the server sees connection n + 1, the list holds those of n.
  for (std::size_t n = 1; n <= 8; ++n) {
    s.until([&](const app::App&) { return stream_requests(server) > n; });
    ASSERT_EQ(shown_messages(s.app()), want) << "after connection " << n;
  }
  const std::string screen = s.screen();
  EXPECT_EQ(count_on(screen, "flaky-1"), 1u) << screen;
  EXPECT_EQ(count_on(screen, "was not shown"), 1u) << screen;
  EXPECT_EQ(count_on(screen, "flaky-2"), 1u) << screen;
  EXPECT_LT(screen.find("flaky-1"), screen.find("flaky-2")) << screen;
  // A stream that merely ends is opened again and leaves live mode on, unlike one refused with an
  // HTTP error.
  EXPECT_TRUE(s.app().live_mode);
}

// 1333 lines: going live again from the second page loads the newest page
// before the stream's lines join it, so no line is skipped or repeated.
TEST(LogsRun, LiveAgainFromAnOlderPageLoadsTheNewestPageFirst) {
  FakeOrvex server;
  // The end is exclusive: 1000 to 1333 gives 333 lines, which is what the third page of 500 holds
  // out of 1333.
  const auto items = [](int from, int to) {
    std::string out;
    for (int i = from; i < to; ++i) out += fmt::format(R"({}{{"msg":"line-{}"}})", i > from ? "," : "", i);
    return fmt::format(R"({{"items":[{}],"total":1333}})", out);
  };
  const std::string newest = items(1000, 1333), second = items(500, 1000);
  // The bodies are captured by copy, so the handler does not depend on the test's local variables
  // when the server calls it. Any query without "page=2" gets the newest page.
  server.server.on("GET", "/api/services/web/logs", [=](const orvexfe::testkit::RecordedRequest& r) {
    return orvexfe::testkit::reply(200, r.query.find("page=2") != std::string::npos ? second : newest);
  });
  // Each connection sends the newest 20 lines again; the second also a new one.
  std::string replay;
  // These 20 lines are also the end of the newest page, so a correct join adds none of them.
  for (int i = 1313; i < 1333; ++i) replay += fmt::format("data: {{\"msg\":\"line-{}\"}}\n", i);
  server.server.on_sequence("GET", "/api/services/web/logs/stream",
                            {orvexfe::testkit::streamed({replay + "\n"}, std::chrono::milliseconds(0), true),
                             orvexfe::testkit::streamed({replay + "\n", "data: {\"msg\":\"line-1333\"}\n\n"},
                                                        std::chrono::milliseconds(10), true)});
  PageScreen s(120, 40, &server);
  open_logs(s);
  s.until([](const app::App& a) { return a.log_lines.at("web").size() == 333; });
  ASSERT_TRUE(s.shows("page 3 / 3 · 1333 lines")) << s.screen();
  // The tab's stream takes the first connection before paging stops it, so
  // that going live again takes the second.
  s.until([&](const app::App&) { return stream_requests(server) == 1; });
  s.click_word("older");
  s.until([](const app::App& a) { return a.log_lines.at("web").front().message == "line-500"; });
  ASSERT_TRUE(s.shows("page 2 / 3 · 1333 lines")) << s.screen();
  ASSERT_TRUE(s.shows("paused")) << s.screen();

  // Cleared so that the check below sees just the requests caused by going live again.
  server.server.clear_requests();
  s.click_word("paused");
  EXPECT_TRUE(s.app().live_mode);
  // The list may be missing or empty while the newest page is loading, so both are checked before
  // its first and last line are read.
  s.until([](const app::App& a) {
    return a.log_lines.contains("web") && !a.log_lines.at("web").empty() &&
           a.log_lines.at("web").front().message == "line-1000" &&
           a.log_lines.at("web").back().message == "line-1333";
  });
  s.settle();
  EXPECT_EQ(log_requests(server), (std::vector<std::string>{"limit=500&page=last"}));
  std::vector<std::string> want;
  for (int i = 1000; i <= 1333; ++i) want.push_back(fmt::format("line-{}", i));
  EXPECT_EQ(shown_messages(s.app()), want);
  // No page is selected any more, so the tab shows the last page whatever the total becomes.
  EXPECT_EQ(s.app().log_page, std::nullopt);
  EXPECT_TRUE(s.shows("page 3 / 3 · 1333 lines")) << s.screen();
  EXPECT_TRUE(s.shows("line-1333")) << s.screen();
  EXPECT_EQ(count_on(s.screen(), "line-1332"), 1u) << s.screen();
}

TEST(LogsRun, ALateNewestPageDoesNotUndoAnOlderClick) {
  PagedLogs t;
  FakeOrvex& server = t.server;
  PageScreen& s = t.s;
  ASSERT_TRUE(s.shows("page 3 / 3 · 1200")) << s.screen();

  // From now on the newest page waits for the gate and the second page
  // fails. A gate left closed is broken when it goes, which lets the
  // waiting reply go before the server stops.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  const std::string newest = logs_reply(20, 1200, "newest");
  // The second page fails on purpose: a good reply would replace the list and hide a newest page
  // that had wrongly been shown.
  server.server.on("GET", "/api/services/web/logs",
                   [opened, newest](const orvexfe::testkit::RecordedRequest& r) {
                     if (r.query.find("page=2") != std::string::npos)
                       return orvexfe::testkit::reply(500, R"({"success":false,"error":"boom"})");
                     opened.wait();
                     return orvexfe::testkit::reply(200, newest);
                   });
  s.app().toasts.items.clear();
  // Search asks for the newest page, which hangs at the gate, and "older" then selects page 2
  // while that reply is still out.
  s.click_word("search");
  s.click_word("older");
  EXPECT_TRUE(s.shows("page 2 / 3 · 1200")) << s.screen();
  gate.set_value();
  s.until([](const app::App& a) {
    return std::ranges::any_of(a.toasts.items, [](const auto& t) { return t.level == ToastLevel::Error; });
  });
  // The error may be handled before the late page, so both have to be in before the state is
  // checked.
  s.settle();
  // Neither the late reply nor the failure resets the page the user chose last.
  EXPECT_EQ(s.app().log_page, 2u);
  // The error's toast stands over the pager's right end, above the hints:
  // it goes before the pager is read.
  s.app().toasts.items.clear();
  s.refresh();
  EXPECT_TRUE(s.shows("page 2 / 3 · 1200")) << s.screen();
  EXPECT_FALSE(s.shows("newest-19")) << s.screen();
}

TEST(LogsRun, AFailedOrCutOffReplyKeepsThePageShown) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string toast_start;
  };
  const std::vector<Case> cases{
      {"server error", R"({"success":false,"error":"boom"})", 500, "/api/services/web/logs"},
      {"cut off", R"({"items":[{"msg":"x"},{"ms)", 200, "bad response"},
  };
  for (const auto& c : cases) {
    FakeOrvex server;
    server.set("GET /api/services/web/logs", logs_reply(3, 3, "kept"));
    // Without a stream reply the request would fail and raise an error of its own, which the wait
    // for an error below could mistake for the page's.
    server.set_reply("GET /api/services/web/logs/stream",
                     orvexfe::testkit::streamed({": open\n\n"}, std::chrono::milliseconds(0), true));
    PageScreen s(120, 40, &server);
    open_logs(s);
    ASSERT_TRUE(s.shows("kept-2")) << s.screen();
    // Swapped after the first page is on screen, so only the load started by the search fails.
    server.set("GET /api/services/web/logs", c.body, c.status);
    s.app().toasts.items.clear();
    s.click_word("search");
    s.until([](const app::App& a) {
      return std::ranges::any_of(a.toasts.items, [](const auto& t) { return t.level == ToastLevel::Error; });
    });
    const auto all = toasts(s.app());
    // The result can be used without an end check, because the wait above ended on an error toast.
    const auto error = std::ranges::find_if(all, [](const auto& t) { return t.first == ToastLevel::Error; });
    EXPECT_TRUE(error->second.starts_with(c.toast_start)) << c.what << ": " << error->second;
    // The cut-off body starts with a complete item, yet nothing of it is shown: a reply is taken
    // whole or not at all.
    EXPECT_TRUE(s.shows("kept-2")) << c.what << "\n" << s.screen();
  }
}

TEST(LogsRun, ControlCharactersInALineStayText) {
  PageScreen s(100, 20);
  app::App& a = s.app();
  a.services = {managed_service("web")};
  a.page = app::page::Service{"web", app::ServiceTab::Logs};
  // The sequences would clear a terminal and set its title if they were written out as they stand.
  // They come before the rest of the text, so a run cut short by them would lose "after" and the
  // link.
  a.log_lines["web"] = {{"", "info", "before\x1b[2J\x1b]0;title\x07\tafter https://x.io/$(id)", ""}};
  s.refresh();
  // Every run of the line is on the screen, the link after the control characters.
  const std::string line = s.line_with("before");
  ASSERT_FALSE(line.empty()) << s.screen();
  EXPECT_NE(line.find("after"), std::string::npos) << line;
  EXPECT_NE(line.find("https://x.io/$(id"), std::string::npos) << line;
}

}  // namespace
