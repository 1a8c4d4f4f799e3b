// The alerts page: ages, priority badges, topic labels, the page's states
// (loading bars, unavailable, empty kinds, the "newest" line, the topic
// strip), the row's acknowledgement control, and the page with the real
// worker against the fake server (topic filter, ack, failures, the poll).

#include "orvexfe/pages/alerts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "int64_ends.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace pages = orvexfe::pages;
namespace alerts = orvexfe::pages::alerts;
using orvexfe::testkit::click_kind;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::find_node;
using orvexfe::testkit::last_toast;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::text_of;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using orvexfe::theme::Theme;
using pages::Tone;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;

namespace {

// Ages are whole seconds rounded down, never below zero, and the text keeps at most the two
// largest units: 3,661,000 ms is 3661 s, so "1h 1m ago" with the last second dropped. The kMax and
// kMin case spans 2^64 - 1 ms, more than a signed 64-bit difference can hold. That is
// 18446744073709551 s, or 213503982334 days and 51951 s, and 51951 s gives the 14 hours. Clamping
// to the signed maximum would give about half as many days.
TEST(AlertAge, WholeSecondsSaturated) {
  struct Case {
    std::int64_t now, then;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {5000, 1000, "4s ago"},
           {2999, 1000, "1s ago"},  // rounded down
           {1000, 1000, "0s ago"},
           {1000, 9000, "0s ago"},  // in the future
           {0, kMax, "0s ago"},
           {kMax, kMin, "213503982334d 14h ago"},  // the whole range, no overflow
           {kMin, kMax, "0s ago"},
           {3'600'000 + 61'000, 0, "1h 1m ago"},
       })
    EXPECT_EQ(alerts::age_text(c.now, c.then), c.want) << c.now << " - " << c.then;
  // The clock must count milliseconds since the Unix epoch, the unit of the alerts' timestamps. A
  // clock in seconds would give about 1.6 thousand million and fail here.
  EXPECT_GT(alerts::now_ms(), 1'600'000'000'000);
}

// Priorities are matched by exact case. "high" is Danger, while "High" falls through to Warning
// like any unknown word and keeps its own spelling as the label. An empty priority is the one
// whose label changes: it reads "info" and takes that tone.
TEST(AlertBadge, PriorityTable) {
  struct Case {
    std::string priority, label;
    Tone tone;
  };
  for (const Case& c : std::vector<Case>{{"high", "high", Tone::Danger},
                                         {"critical", "critical", Tone::Danger},
                                         {"low", "low", Tone::Muted},
                                         {"info", "info", Tone::Muted},
                                         {"", "info", Tone::Muted},
                                         {"report", "report", Tone::Accent},
                                         {"High", "High", Tone::Warning},
                                         {"Report", "Report", Tone::Warning},
                                         {"warn", "warn", Tone::Warning}}) {
    EXPECT_EQ(alerts::priority_label(c.priority), c.label) << c.priority;
    EXPECT_EQ(alerts::priority_tone(c.priority), c.tone) << c.priority;
  }
}

// The count is shown only when it is above zero, so a zero or negative count from the server
// leaves the bare topic name.
TEST(AlertTopics, ChipLabels) {
  EXPECT_EQ(alerts::topic_label({"deploy", 3}), "deploy (3)");
  EXPECT_EQ(alerts::topic_label({"deploy", 0}), "deploy");
  EXPECT_EQ(alerts::topic_label({"deploy", -2}), "deploy");
}

// Builds an alert whose topic and message are derived from the id, so an outline tells which alert
// a row came from. The fixed timestamp of 10,000 ms goes with kViewedAt below, and source stays
// unset, which leaves the "from ..." text out of the row.
api::Alert alert(std::string id, std::string priority, std::int64_t acknowledged = 0) {
  api::Alert a;
  a.id = id;
  a.timestamp = 10'000;
  a.topic = "topic-" + id;
  a.message = "message " + id;
  a.priority = std::move(priority);
  a.acknowledged = acknowledged;
  return a;
}

// The views take the time as a parameter, so the tests pass this instead of reading the clock, and
// these alerts read "1m 5s ago" on every run.
constexpr std::int64_t kViewedAt = 75'000;  // 65 seconds after every alert above

// Builds the page in an arena of its own and returns its texts joined with " | ". The result is a
// string of its own, so it may outlive the arena and the nodes built there.
std::string page_outline(const app::App& a, bool compact = false) {
  ui::FrameArena arena;
  return outline(alerts::view(arena, a, compact, kViewedAt).node());
}

// A new application state has no alert list yet, which is a state of its own, apart from an empty
// list or an error. The page then draws placeholder bars, and the outline holds nothing but the
// two kind pills because the bars carry no text.
TEST(AlertsPage, LoadingBars) {
  ui::FrameArena arena;
  const app::App a{std::nullopt};
  const auto page = alerts::view(arena, a, false, kViewedAt);
  ASSERT_EQ(page.node().children().size(), 2u);  // no topics: no strip
  EXPECT_EQ(outline(page.node()), "alerts | reports");
  // The body is the second child because the topic strip is left out when there are no topics.
  // With topics loaded this index would name the strip.
  const Node& bars = page.node().children()[1];
  EXPECT_EQ(bars.height, Size::fill(1.0f));
  std::vector<Size> widths;
  // Each placeholder row is a bar of fixed width followed by a filler that takes up the rest, so
  // the bars end at different columns whatever the page's width.
  for (const Node& row : bars.children()) {
    EXPECT_EQ(row.children()[1].width, Size::fill(1.0f));
    widths.push_back(row.children()[0].width);
  }
  EXPECT_EQ(widths, (std::vector<Size>{Size::fixed(30), Size::fixed(48), Size::fixed(18), Size::fixed(42)}));
}

// The outlines are compared whole, so text that should not appear fails as surely as text that is
// missing. The same state goes through error, empty and no-reports in turn, and each step must
// replace what the step before left behind.
TEST(AlertsPage, NoticesByState) {
  app::App a{std::nullopt};
  // The error's own text, "no route", is not on the page. The notice is fixed and tells how to
  // enable alerts, and the topic strip stays because topics are held apart from the alert list.
  a.alerts = app::AlertsError{"no route"};
  a.topics = {{"deploy", 3}};
  EXPECT_EQ(page_outline(a),
            "alerts | reports | all | deploy (3) | Alerts unavailable | enable embedded alerts "
            "([server.alerts] embedded = true) on the orvex server");

  a.topics.clear();
  a.alerts = std::vector<api::Alert>{};
  EXPECT_EQ(page_outline(a),
            "alerts | reports | No alerts | services POST to the injected ALERT_URL; everything they send "
            "lands here");
  // Only alerts loaded, the server's total non-zero: still no reports.
  a.alerts = std::vector<api::Alert>{alert("1", "high")};
  a.alerts_total = 40;
  a.reports_shown = true;
  EXPECT_EQ(
      page_outline(a),
      "alerts | reports | No reports | services POST priority \"report\" through the injected ALERT_URL; "
      "the daily ops report lands here too");
}

// Of the 100 loaded alerts, numbers 0, 40 and 80 are reports, which leaves 97 of the other kind.
// The first number in the line counts the loaded alerts of the kind on show, while the second is
// the server's total over both kinds and stays at 250 when the kind changes.
TEST(AlertsPage, NewestLineCountsTheShownKind) {
  app::App a{std::nullopt};
  std::vector<api::Alert> loaded;
  for (int i = 0; i < 100; ++i) loaded.push_back(alert(std::to_string(i), i % 40 == 0 ? "report" : "low"));
  a.alerts = std::move(loaded);
  a.alerts_total = 250;
  // The comparison stops after the first row's topic, since the other rows follow in the same
  // text. Number 0 is a report, so the alerts begin at topic-1: filtering by kind keeps the loaded
  // order.
  EXPECT_TRUE(page_outline(a).starts_with("alerts | reports | newest 97 of 250 | low | topic-1 | "));
  a.reports_shown = true;
  EXPECT_TRUE(page_outline(a).starts_with("alerts | reports | newest 3 of 250 | report | topic-0 | "));
  a.alerts_total = 3;  // all shown: no line
  EXPECT_TRUE(page_outline(a).starts_with("alerts | reports | report | topic-0 | ")) << page_outline(a);
}

// The two rows of pills are independent selections. The kind follows reports_shown, which starts
// out false, and the topic follows alert_topic_filter, where no value means "all". A selected
// label has the accent colour and the others are muted.
TEST(AlertsPage, PillsAndTopicStrip) {
  ui::FrameArena arena;
  app::App a{std::nullopt};
  a.alerts = std::vector<api::Alert>{};
  a.topics = {{"deploy", 3}, {"db", 0}};
  a.alert_topic_filter = "db";
  const auto page = alerts::view(arena, a, false, kViewedAt);
  // A pill keeps its colour and weight on the label, its first child, while the background and the
  // click belong to the pill itself.
  const auto pill_text = [&](const Node* pill) -> const Node& {
    EXPECT_NE(pill, nullptr);
    return pill->children()[0];
  };
  const Theme& theme = a.theme();
  const Node* kind_alerts = find_key(page.node(), key_id("alert-kind-alerts"));
  const Node* kind_reports = find_key(page.node(), key_id("alert-kind-reports"));
  const Node* all = find_key(page.node(), key_id("alert-topic-all"));
  const Node* deploy = find_key(page.node(), key_id("alert-topic", "deploy"));
  const Node* db = find_key(page.node(), key_id("alert-topic", "db"));
  EXPECT_EQ(pill_text(kind_alerts).text_color, theme.accent());
  EXPECT_TRUE(pill_text(kind_alerts).bold);
  EXPECT_EQ(kind_alerts->background, theme.inactive());
  EXPECT_EQ(pill_text(kind_reports).text_color, theme.muted());
  EXPECT_FALSE(kind_reports->background);
  EXPECT_EQ(pill_text(all).text_color, theme.muted());
  EXPECT_EQ(pill_text(deploy).text_color, theme.muted());
  EXPECT_EQ(text_of(pill_text(deploy)), "deploy (3)");
  EXPECT_EQ(pill_text(db).text_color, theme.accent());

  // The message carries the wanted value rather than a toggle, so a click on the kind already
  // selected changes nothing. The check for null comes first because the next line reads through
  // the pointer.
  ASSERT_NE(click_kind<app::Msg::SetReportsShown>(*kind_reports), nullptr);
  EXPECT_TRUE(click_kind<app::Msg::SetReportsShown>(*kind_reports)->shown);
  EXPECT_FALSE(click_kind<app::Msg::SetReportsShown>(*kind_alerts)->shown);
  // "all" sends an empty optional, which clears the filter. A chip sends the plain topic,
  // "deploy", and not its label "deploy (3)", since the count is for display alone.
  EXPECT_EQ(click_kind<app::Msg::FilterAlertTopic>(*all)->topic, std::nullopt);
  EXPECT_EQ(click_kind<app::Msg::FilterAlertTopic>(*deploy)->topic, "deploy");
  const Node* strip = find_key(page.node(), key_id("alert-topics"));
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->get_if<ui::element::ScrollData>()->horizontal);

  // A topic that only starts like a chip's name selects nothing but itself.
  a.alert_topic_filter = "de";
  // The changed state is built into a second arena, so the nodes of the first page are left as
  // they were.
  ui::FrameArena again;
  const auto other = alerts::view(again, a, false, kViewedAt);
  EXPECT_EQ(find_key(other.node(), key_id("alert-topic", "deploy"))->children()[0].text_color, theme.muted());
  // A filter that matches no chip is still a filter, so "all" must not light up in its place.
  EXPECT_EQ(find_key(other.node(), key_id("alert-topic-all"))->children()[0].text_color, theme.muted());
}

// Whether a row has an ack button depends on both kind and state: an open alert has one, an
// acknowledged row shows the text "acked" instead, and an open report shows neither. Any non-zero
// acknowledged value counts, even -7. An empty source is treated like a missing one, and a compact
// row carries its message a second time after the control.
TEST(AlertRow, AcknowledgementAndTexts) {
  struct Case {
    const char* what;
    api::Alert alert;
    bool compact;
    std::string want;
    bool ack_button;
  };
  api::Alert sourced = alert("s", "High");
  sourced.source = "web";
  api::Alert empty_source = alert("e", "");
  empty_source.source = "";
  const std::vector<Case> cases{
      {"open alert", alert("1", "high"), false, "high | topic-1 | message 1 | 1m 5s ago | ack", true},
      {"acked alert", alert("2", "critical", 1), false, "critical | topic-2 | message 2 | 1m 5s ago | acked",
       false},
      {"open report", alert("3", "report"), false, "report | topic-3 | message 3 | 1m 5s ago", false},
      {"acked report", alert("4", "report", -7), false, "report | topic-4 | message 4 | 1m 5s ago | acked",
       false},
      {"source", sourced, false, "High | topic-s | from web | message s | 1m 5s ago | ack", true},
      {"empty source", empty_source, false, "info | topic-e | message e | 1m 5s ago | ack", true},
      {"compact", alert("5", "low"), true, "low | topic-5 | message 5 | 1m 5s ago | ack | message 5", true},
  };
  for (const Case& c : cases) {
    ui::FrameArena arena;
    const app::App a{std::nullopt};
    const auto row = alerts::alert_row(arena, a, c.alert, c.compact, kViewedAt);
    EXPECT_EQ(outline(row.node()), c.want) << c.what;
    // The key is made from the alert's id, which keeps the buttons of different rows apart.
    // Looking it up by key proves there is a real control, where the outline shows just the word.
    const Node* ack = find_key(row.node(), key_id("alert-ack", c.alert.id));
    EXPECT_EQ(ack != nullptr, c.ack_button) << c.what;
    if (ack != nullptr) {
      EXPECT_EQ(click_kind<app::Msg::AckAlert>(*ack)->alert_id, c.alert.id);
    }
    // The topic is found by its exact text. Bold marks a row that still waits for acknowledgement,
    // and this holds for reports too, although they have no button.
    const Node* topic = find_node(row.node(), [&](const Node& n) { return text_of(n) == c.alert.topic; });
    ASSERT_NE(topic, nullptr);
    EXPECT_EQ(topic->bold, c.alert.acknowledged == 0) << c.what;
  }
}

// ---- the page with the real worker

// What a screen line shows at its end: "acked", the "ack" button or nothing.
std::string ack_state(std::string_view line) {
  // "acked" contains "ack", so the longer word has to be tested first. The whole line is searched,
  // so a test's topics and messages must not contain "ack" themselves.
  if (line.find("acked") != std::string_view::npos) return "acked";
  return line.find("ack") != std::string_view::npos ? "ack" : "";
}

// Selects the tab through the same message the application handles, then runs frames until the
// list is no longer in its not-loaded state. A failed load ends the wait as well, so callers that
// expect a list must check for one.
void open_alerts(PageScreen& s) {
  s.app().update({app::Msg::SelectTopTab{app::TopTab::Alerts}});
  s.until([](const app::App& a) { return !std::holds_alternative<app::AlertsNotLoaded>(a.alerts); });
}

// open_alerts, and then every request of opening is answered (the topics
// may come after the alerts): what the server sees next is the test's.
void open_alerts_settled(PageScreen& s) {
  open_alerts(s);
  // The marker goes out behind the commands that opening the page has sent, so its answer means
  // those have been answered too.
  s.settle();
}

// A screen whose first poll is over, with two topics and two alerts on the server.
struct AlertsScreen {
  // The server is declared before the screen because the screen's initializer takes its address.
  // Members are destroyed in reverse order, so the screen and its worker are gone before the
  // server they talk to.
  FakeOrvex server;
  PageScreen s{120, 40, &server};
  AlertsScreen() {
    // The first poll has to finish before the replies below are set. Otherwise it could pick up
    // the two alerts itself, and the tests could not tell a load from a poll.
    s.settle();
    // The total of 5 is larger than the two alerts sent, which is what brings up the "newest 2 of
    // 5" line. The first alert has no acknowledged field and so counts as open.
    server.set("GET /api/alerts",
               R"({"success":true,"data":{"data":[)"
               R"({"id":"a1","timestamp":1000,"topic":"a b","message":"disk full","priority":"high"},)"
               R"({"id":"a2","timestamp":1000,"topic":"db","message":"slow","acknowledged":1}],"total":5}})");
    server.set("GET /api/alerts/topics",
               R"({"success":true,"data":[{"topic":"a b","count":3},{"topic":"db"}]})");
    // Resetting forgets the requests recorded so far and keeps the replies just set. The tests
    // rely on this each time they reset before an action and then compare what was seen.
    server.reset();
  }
};

TEST(AlertsFlow, TopicChipFiltersThroughTheServer) {
  AlertsScreen t;
  PageScreen& s = t.s;
  open_alerts_settled(s);
  EXPECT_TRUE(s.shows("newest 2 of 5")) << s.screen();
  EXPECT_TRUE(s.shows("a b (3)")) << s.screen();

  t.server.reset();
  // The space in the topic must be percent-encoded in the query, as "a%20b". A click on a chip
  // reloads the topics as well as the alerts, in that order.
  s.click_region(key_id("alert-topic", "a b"));
  EXPECT_EQ(s.app().alert_topic_filter, "a b");
  ASSERT_TRUE(t.server.wait_for([](const auto& rs) { return rs.size() >= 2; }));
  EXPECT_EQ(t.server.seen(),
            (std::vector<std::string>{"GET /api/alerts?limit=100&topic=a%20b", "GET /api/alerts/topics"}));

  // The kind switch filters what is loaded and asks the server nothing.
  s.settle();
  // The settle before this reset lets the filter's requests finish, so none of them can land in
  // the list checked next.
  t.server.reset();
  s.click_region(key_id("alert-kind-reports"));
  EXPECT_TRUE(s.shows("No reports")) << s.screen();
  // A request made by the kind switch would be queued ahead of settle's marker. Seeing nothing but
  // the marker therefore proves that none was sent, without waiting for some length of time.
  s.settle();
  EXPECT_EQ(t.server.seen(), (std::vector<std::string>{"GET /api/packages/p"}));  // the marker alone

  t.server.reset();
  s.click_region(key_id("alert-topic-all"));
  // Waiting for one request is enough, as just the first is compared. The topics request may or
  // may not have arrived by then.
  ASSERT_TRUE(t.server.wait_for([](const auto& rs) { return !rs.empty(); }));
  EXPECT_EQ(t.server.seen().front(), "GET /api/alerts?limit=100");
  EXPECT_EQ(s.app().alert_topic_filter, std::nullopt);
}

TEST(AlertsFlow, AckPostsAndReloads) {
  AlertsScreen t;
  PageScreen& s = t.s;
  // The filter is set before the page opens, so the reload after the acknowledgement has a filter
  // it could lose. The expected requests below check that it is kept.
  t.s.app().update({app::Msg::FilterAlertTopic{"a b"}});
  open_alerts_settled(s);
  EXPECT_EQ(ack_state(s.line_with("disk full")), "ack") << s.screen();
  // This row's topic is "db" although the filter is "a b". The fake server answers by path and
  // ignores the query, and the client shows what it is given without filtering by topic itself.
  EXPECT_EQ(ack_state(s.line_with("slow")), "acked") << s.screen();

  t.server.set("POST /api/alerts/a1/ack", orvexfe::testkit::text_reply("acknowledged"));
  // The changed list is in place before the click, so the reload that follows the POST already
  // finds the alert acknowledged.
  t.server.set(
      "GET /api/alerts",
      R"({"success":true,"data":{"data":[)"
      R"({"id":"a1","timestamp":1000,"topic":"a b","message":"disk full","acknowledged":1}],"total":1}})");
  t.server.reset();
  s.click_region(key_id("alert-ack", "a1"));
  ASSERT_TRUE(t.server.wait_for([](const auto& rs) { return rs.size() >= 3; }));
  EXPECT_EQ(t.server.seen(),
            (std::vector<std::string>{"POST /api/alerts/a1/ack", "GET /api/alerts?limit=100&topic=a%20b",
                                      "GET /api/alerts/topics"}));
  // The server having seen the requests does not mean the client has applied the answers, so the
  // screen is read after settling. The new list holds one alert of a total of one, and the
  // "newest" line goes away.
  s.settle();
  EXPECT_EQ(ack_state(s.line_with("disk full")), "acked") << s.screen();
  EXPECT_FALSE(s.shows("newest")) << s.screen();
}

TEST(AlertsFlow, FailedAckKeepsTheRowOpen) {
  AlertsScreen t;
  PageScreen& s = t.s;
  open_alerts(s);
  t.server.set("POST /api/alerts/a1/ack", R"({"success":false,"error":"alert store is read-only"})", 500);
  s.click_region(key_id("alert-ack", "a1"));
  // The failure reaches the user as an error toast. Waiting for its level, and not just for some
  // toast, keeps another message from ending the wait early.
  s.until([](const app::App& a) { return !toasts(a).empty() && last_toast(a).first == ToastLevel::Error; });
  // Read before settling: every frame of the wait below moves the clock a
  // quarter second, and on a loaded machine the toast's five seconds end.
  const std::string message = last_toast(s.app()).second;
  s.settle();
  EXPECT_NE(message.find("/api/alerts/a1/ack: HTTP 500"), std::string::npos) << message;
  EXPECT_EQ(ack_state(s.line_with("disk full")), "ack") << s.screen();
  const auto* loaded = std::get_if<std::vector<api::Alert>>(&s.app().alerts);
  ASSERT_TRUE(loaded && !loaded->empty()) << s.screen();
  // The row on screen and the alert in the state must both stay open: a refused acknowledgement
  // leaves no trace in the loaded list.
  EXPECT_EQ(loaded->front().acknowledged, 0);
}

// Three ways a load can fail: an error status, JSON that breaks off inside a key, and well-formed
// JSON whose data is a plain array where the page object belongs. The last two arrive with status
// 200, so the status alone cannot decide.
TEST(AlertsFlow, UnusableListsShowUnavailableAndPillsStillWork) {
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"404", "no route", 404},
           {"cut off", R"({"success":true,"data":{"data":[{"id":"a1","timest)", 200},
           {"not a page", R"({"success":true,"data":[1,2]})", 200},
       }) {
    AlertsScreen t;
    PageScreen& s = t.s;
    t.server.set("GET /api/alerts", c.body, c.status);
    open_alerts(s);
    EXPECT_TRUE(std::holds_alternative<app::AlertsError>(s.app().alerts)) << c.what;
    EXPECT_TRUE(s.shows("Alerts unavailable")) << c.what << "\n" << s.screen();
    EXPECT_TRUE(s.shows("a b (3)")) << c.what;  // the topics came in all the same
    s.click_region(key_id("alert-kind-reports"));
    EXPECT_TRUE(s.app().reports_shown) << c.what;
    // With reports selected the page still says unavailable and not "No reports", because a failed
    // load takes precedence over an empty kind.
    EXPECT_TRUE(s.shows("Alerts unavailable")) << c.what;
  }
}

TEST(AlertsFlow, PolledAlertsGoToTheFront) {
  AlertsScreen t;
  PageScreen& s = t.s;
  open_alerts(s);
  // The poll's page: one new alert of the shown kind, one already listed.
  t.server.set(
      "GET /api/alerts",
      R"({"success":true,"data":{"data":[)"
      R"({"id":"a9","timestamp":2000,"topic":"cache","message":"evicting"},)"
      R"({"id":"a1","timestamp":1000,"topic":"a b","message":"disk full","priority":"high"}],"total":2}})");
  // The marker goes once the poll asks for its alerts, its last request: a
  // poll takes the commands waiting between two of its requests.
  const size_t polls = orvexfe::testkit::polls_seen(t.server);
  s.app().send_command({orvexfe::worker::WorkerCommand::PollNow{}});
  // The number of polls was taken before the command was sent, so a higher number means a later
  // poll has reached the server. Settling after that waits for its alerts to be applied.
  s.until([&](const app::App&) { return orvexfe::testkit::polls_seen(t.server) > polls; });
  s.settle();
  const auto& loaded = std::get<std::vector<api::Alert>>(s.app().alerts);
  // The two loaded alerts and the two polled ones share a1, so the merged list has three. The
  // total grows by the one new alert, from 5 to 6, and the poll's own total of 2 does not replace
  // it.
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded.front().id, "a9");
  EXPECT_EQ(s.app().alerts_total, 6u);
  EXPECT_TRUE(s.shows("newest 3 of 6")) << s.screen();
  const auto lines = s.lines();
  // The line count stands for "not found yet", and the comparison with it below keeps the topmost
  // match. Rows run from top to bottom, so the smaller index is the alert nearer the front.
  std::size_t first = lines.size(), second = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("evicting") != std::string::npos && first == lines.size()) first = i;
    if (lines[i].find("disk full") != std::string::npos && second == lines.size()) second = i;
  }
  EXPECT_LT(first, second) << s.screen();
}

}  // namespace
