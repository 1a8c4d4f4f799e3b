// The service page's metrics, releases and binaries tabs: their value texts
// and layouts built from a state without a worker, then activation,
// rollback, upload and deletion through the real worker against the fake
// server, with its failures.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "orvexfe/pages/service.hpp"
#include "orvexfe/pages/service/binaries.hpp"
#include "orvexfe/pages/service/metrics.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace service = orvexfe::pages::service;
namespace fs = std::filesystem;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::find_node;
using orvexfe::testkit::HeldReply;
using orvexfe::testkit::last_toast;
using orvexfe::testkit::managed_service;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using ui::element::key_id;
using ui::element::Node;

namespace {

// ---------------------------------------------------------------- texts

TEST(ServiceMetricsText, Rates) {
  // A case without a sample stands for a rate that has not arrived yet, which must read
  // differently from a measured rate of zero: "--" against "0 B/min".
  struct Case {
    std::optional<double> sample;
    std::string want;
  };
  // Units step by 1024, and plain bytes are cut, not rounded: 1023.9 gives 1023. From KB upwards
  // one decimal is kept, so 1536 / 1024 gives 1.5 KB. Values that cannot be a rate, negative or
  // NaN, read as zero. The last case is capped at 2^64 bytes, and 2^64 / 2^30 is 17179869184 GB.
  const std::vector<Case> cases{
      {std::nullopt, "--"},
      {0.0, "0 B/min"},
      {1023.9, "1023 B/min"},
      {1536.0, "1.5 KB/min"},
      {3.2 * 1024 * 1024, "3.2 MB/min"},
      {std::ldexp(1.0, 40), "1024.0 GB/min"},  // GB is the largest unit
      {-5.0, "0 B/min"},
      {std::numeric_limits<double>::quiet_NaN(), "0 B/min"},
      {1e30, "17179869184.0 GB/min"},  // saturates at the largest integer
  };
  // A missing sample is printed as -1 when a case fails, a value no case uses, so it can be told
  // from the -5 case.
  for (const auto& c : cases)
    EXPECT_EQ(service::rate_text(c.sample), c.want) << (c.sample ? *c.sample : -1.0);
}

TEST(ServiceMetricsText, CpuAndMemoryAgainstLimits) {
  // The memory limit comes first, in megabytes, then the CPU limit in percent. Either may be
  // missing inside a present record, which is a different input from having no record at all; both
  // are tried below.
  const auto limits = [](std::optional<std::uint64_t> mb, std::optional<double> cpu) {
    return std::optional<api::ServiceLimits>(api::ServiceLimits{mb, cpu});
  };
  // The sample keeps one decimal, while the limit drops a zero one: 50.0 reads "50%" but 12.5
  // reads "12.5%". A missing sample still shows its limit. A record that holds only a memory limit
  // adds nothing to the CPU text, and 99.96 rounds up to 100.0.
  EXPECT_EQ(service::cpu_text(12.5, limits(std::nullopt, 50.0)), "12.5% / 50%");
  EXPECT_EQ(service::cpu_text(3.04, limits(std::nullopt, 12.5)), "3.0% / 12.5%");
  EXPECT_EQ(service::cpu_text(std::nullopt, limits(std::nullopt, 50.0)), "-- / 50%");
  EXPECT_EQ(service::cpu_text(99.96, limits(512, std::nullopt)), "100.0%");
  EXPECT_EQ(service::cpu_text(std::nullopt, std::nullopt), "--");

  // The sample is in bytes but the limit in megabytes, so both are brought to one scale before
  // formatting: 536870912 bytes is 512 × 1024², and a limit of 1024 is 1.0 GB.
  EXPECT_EQ(service::memory_text(536870912.0, limits(1024, std::nullopt)), "512.0 MB / 1.0 GB");
  EXPECT_EQ(service::memory_text(512.0, limits(std::nullopt, 50.0)), "512 B");
  EXPECT_EQ(service::memory_text(-1.0, std::nullopt), "0 B");
  EXPECT_EQ(service::memory_text(std::nullopt, limits(1, std::nullopt)), "-- / 1.0 MB");
  // Turning this limit into bytes multiplies it by 1024², which does not fit 64 bits. The result
  // must stop at the largest integer, about 2^64 bytes or 17179869184 GB, instead of wrapping
  // round to a small limit.
  EXPECT_EQ(service::memory_text(0.0, limits(std::numeric_limits<std::uint64_t>::max(), std::nullopt)),
            "0 B / 17179869184.0 GB");
}

TEST(ServiceBinariesText, DeletionName) {
  // The name is the part between the first and the second colon, or up to the end when there is
  // just one colon. An id without a colon is its own name. Empty parts stay empty, so "a::c"
  // yields an empty name and not "c".
  const std::vector<std::pair<std::string_view, std::string_view>> cases{
      {"a:b:c", "b"}, {"web:b1", "b1"}, {"plain", "plain"}, {"a::c", ""}, {":", ""}, {"", ""}};
  for (const auto& [id, want] : cases) EXPECT_EQ(service::deletion_name(id), want) << id;
}

// ---------------------------------------------------------------- views without a worker

// The body of one tab of "web", built from a state without a worker.
struct Tab {
  app::App a{std::nullopt};
  // Each page a Tab builds goes through this one arena, and nothing here resets it between builds.
  ui::FrameArena arena;

  // The second service lets a test put state on "db" and check that the page of "web" does not
  // pick it up, or the other way round.
  Tab() { a.services = {managed_service("web"), managed_service("db")}; }
  ui::element::Element<app::Msg> build(app::ServiceTab tab, bool compact = false,
                                       std::string_view id = "web") {
    return service::service_page(arena, a, id, tab, compact);
  }
  // The tab's body, keyed ("service-tab", name), wherever the page holds it.
  static const Node& body(const ui::element::Element<app::Msg>& page) {
    // The search goes by key because the body's place changes: it is a direct child of the page
    // normally, but moves into a scroll container when a deletion question is shown. Any tab's
    // name matches, so the caller need not say which tab was built.
    const Node* found = find_node(page.node(), [](const Node& n) {
      return std::ranges::any_of(service::tab_names(service::kTabs),
                                 [&](std::string_view name) { return n.key == key_id("service-tab", name); });
    });
    // The function returns a reference and so cannot report a missing body, and gtest's ASSERT
    // macros work only in functions returning void. Stopping the program with a message is what
    // remains.
    if (found == nullptr) {
      std::fputs("the service page holds no tab body\n", stderr);
      std::abort();
    }
    return *found;
  }
  // The metrics tab's first block (its resource cards or their notice).
  static const Node& resources(const ui::element::Element<app::Msg>& page) {
    // This needs a body whose first child is the scroll container; the metrics tab provides it,
    // other tabs need not. The cards or their notice come first inside it, the telemetry after
    // them.
    return body(page).children()[0].get_if<ui::element::ScrollData>()->child->children()[0];
  }
};

// Only the series are filled. The latest CPU and memory values stay unset, so a test that wants
// them in the cards must set them itself.
api::ServiceResources resources(api::Series cpu, api::Series memory, api::Series rx, api::Series tx) {
  api::ServiceResources r;
  r.cpu = std::move(cpu);
  r.memory = std::move(memory);
  r.net_rx = std::move(rx);
  r.net_tx = std::move(tx);
  return r;
}

// The first node of this kind under `n`, depth first (scroll contents too).
template <class Data>
const Node* find_kind(const Node& n) {
  return find_node(n, [](const Node& m) { return m.get_if<Data>() != nullptr; });
}

TEST(ServiceMetricsTab, DisabledAtAnyOfItsThreePlaces) {
  const std::string notice =
      "Metrics disabled | enable [server.metrics] on the orvex server to collect resource and service "
      "metrics";
  // Each round starts with both entries loaded, so the single mark set below is the only thing
  // that can bring up the notice.
  for (int place = 0; place < 3; ++place) {
    Tab t;
    t.a.resource_stats["web"] = resources({1}, {1}, {}, {});
    t.a.activity["web"] = api::ServiceActivity{};
    if (place == 0) t.a.metrics_disabled = true;
    // The map entry has three states: no entry means still loading, an entry holding nothing means
    // the server has metrics switched off, and a filled entry means loaded. Resetting the optional
    // therefore differs from erasing the key, which would show the busy line.
    if (place == 1) t.a.resource_stats["web"].reset();
    if (place == 2) t.a.activity["web"].reset();
    EXPECT_EQ(outline(Tab::body(t.build(app::ServiceTab::Metrics))), notice) << place;
  }
  Tab other;  // another service's disabled mark changes nothing here
  // The lookup creates the entry for "db" and leaves it empty, the disabled state. "web" has no
  // entry at all, so its page must still say that it is sampling.
  other.a.resource_stats["db"].reset();
  EXPECT_NE(outline(Tab::body(other.build(app::ServiceTab::Metrics))).find("sampling"), std::string::npos);
}

TEST(ServiceMetricsTab, BusyLinesAnimateUntilLoaded) {
  Tab t;
  // Neither map has an entry for "web", so both halves of the tab, resources and telemetry, show
  // their busy lines.
  const auto page = t.build(app::ServiceTab::Metrics);
  const Node& body = Tab::body(page);
  ASSERT_EQ(body.children().size(), 1u) << outline(page.node());
  EXPECT_EQ(body.children()[0].key, key_id("service-metrics-page", "web"));
  EXPECT_EQ(outline(body), "sampling resources… | loading service telemetry…");
  const Node* spinner = find_kind<ui::element::CanvasData>(body);
  ASSERT_NE(spinner, nullptr);
  // A canvas marked as static would not be expected to change between frames, so the busy line's
  // canvas must not carry that mark.
  EXPECT_FALSE(spinner->get_if<ui::element::CanvasData>()->static_paint);

  // Network samples alone do not count: with CPU and memory both empty the notice replaces all the
  // cards, even though the receive series holds two values.
  t.a.resource_stats["web"] = resources({}, {}, {5, 6}, {});
  t.a.activity["web"] = api::ServiceActivity{};
  EXPECT_EQ(outline(Tab::body(t.build(app::ServiceTab::Metrics))),
            "no resource samples in the last hour — is the service running? | "
            "the service has not pushed metrics in the last hour");
}

TEST(ServiceMetricsTab, CardsTheirValuesAndRows) {
  Tab t;
  t.a.services[0].limits = api::ServiceLimits{1024, 50.0};
  // One outgoing sample is enough to bring in both network cards. The incoming one then has
  // nothing to show and reads "--" with "no samples", while the outgoing one takes its text from
  // its last sample, 1536 or 1.5 KB/min.
  api::ServiceResources r = resources({10, 12.5}, {1, 2}, {}, {1536});
  // CPU and memory texts come from these separate latest values, not from the end of the series:
  // the memory series ends in 2, yet the card says 512.0 MB.
  r.latest_cpu = 12.5;
  r.latest_memory = 536870912.0;
  t.a.resource_stats["web"] = r;
  t.a.activity["web"] = api::ServiceActivity{};
  const auto page = t.build(app::ServiceTab::Metrics);
  const Node& cards = Tab::resources(page);
  EXPECT_EQ(outline(cards),
            "cpu · last hour | 12.5% / 50% | memory · last hour | 512.0 MB / 1.0 GB | "
            "network in · last hour | -- | no samples | network out · last hour | 1.5 KB/min");
  // The wide layout pairs the four cards in two rows. Rows have a fixed height and the cards in a
  // row share its width equally.
  ASSERT_EQ(cards.children().size(), 2u);
  for (const Node& row : cards.children()) {
    EXPECT_EQ(row.height, ui::element::Size::fixed(7.0f));
    ASSERT_EQ(row.children().size(), 2u);
    for (const Node& card : row.children()) EXPECT_EQ(card.width, ui::element::Size::fill(1.0f));
  }

  // The compact layout puts each card in its own row, so the same four cards give four rows.
  const auto compact = t.build(app::ServiceTab::Metrics, true);
  const Node& one_each = Tab::resources(compact);
  ASSERT_EQ(one_each.children().size(), 4u);
  for (const Node& row : one_each.children()) EXPECT_EQ(row.children().size(), 1u);

  // Without any network sample both network cards disappear. The latest values are unset here, so
  // the texts read "--" beside their limits although the series hold samples.
  t.a.resource_stats["web"] = resources({10, 12}, {1}, {}, {});
  const auto odd = t.build(app::ServiceTab::Metrics);
  const Node& no_network = Tab::resources(odd);
  EXPECT_EQ(outline(no_network), "cpu · last hour | -- / 50% | memory · last hour | -- / 1.0 GB");
  // One memory sample keeps the chart area (a canvas, drawn empty), not "no samples".
  const Node& memory_card = no_network.children()[0].children()[1];
  EXPECT_NE(memory_card.children()[1].get_if<ui::element::CanvasData>(), nullptr);
}

TEST(ServiceMetricsTab, TelemetryPanel) {
  Tab t;
  // The resources are loaded but empty, so the cards give way to a notice and the telemetry panel
  // is the only table in the body.
  t.a.resource_stats["web"] = resources({}, {}, {}, {});
  api::ServiceActivity activity;
  // The last value is printed with four decimals, and a metric that has none shows "--". The
  // activity series is still empty, so the "samples/min" chart must be left out.
  activity.top_metrics = {{"requests", 12, 0.5}, {"idle", 3, std::nullopt}};
  t.a.activity["web"] = activity;
  const auto rows_only = t.build(app::ServiceTab::Metrics);
  const std::string got = outline(Tab::body(rows_only));
  EXPECT_NE(
      got.find("service telemetry · last hour | metric | samples | last value | requests | 12 | 0.5000 | "
               "idle | 3 | --"),
      std::string::npos)
      << got;
  EXPECT_EQ(got.find("samples/min"), std::string::npos);
  EXPECT_NE(find_key(Tab::body(rows_only), key_id("service-metrics", "web")), nullptr);

  // Now the reverse: samples without named metrics. The chart appears, and the table keeps its
  // header even though it has no rows.
  activity.activity = {1, 4, 2};
  activity.top_metrics.clear();
  t.a.activity["web"] = activity;
  const auto samples_only = t.build(app::ServiceTab::Metrics);
  EXPECT_NE(outline(Tab::body(samples_only)).find("service telemetry · last hour | samples/min | metric"),
            std::string::npos);
}

TEST(ServiceReleasesTab, NoticesAndRollback) {
  Tab t;
  // No entry for the service means the list is still on its way. The empty list stored next is an
  // answer, and gets a different notice.
  EXPECT_EQ(outline(Tab::body(t.build(app::ServiceTab::Releases))), "Loading releases | …");
  t.a.releases["web"] = {};
  EXPECT_EQ(outline(Tab::body(t.build(app::ServiceTab::Releases))),
            "No releases | upload a binary on the binaries tab to create one");

  api::Release r1, r2;
  r1.id = "r1";
  r1.status = "active";
  r2.id = "r2";
  r2.status = "ready";
  struct Case {
    std::vector<api::Release> list;
    bool pending;
    std::string want;
  };
  // In the outline a "-" after a control marks it as disabled. Rollback needs a release other than
  // the active one, so a single release disables it. The active release can't be activated again,
  // and a pending action on the service disables every control. The blank cell is the creation
  // time, which these releases leave empty.
  const std::vector<Case> cases{
      {{r1},
       false,
       "releases | [rollback to previous]- | release | created | by | status | r1 |  | -- | active | "
       "activate-"},
      {{r1, r2},
       false,
       "releases | [rollback to previous] | release | created | by | status | r1 |  | -- | "
       "active | activate- | r2 |  | -- | ready | activate"},
      {{r1, r2},
       true,
       "releases | [rollback to previous]- | release | created | by | status | r1 |  | -- | "
       "active | activate- | r2 |  | -- | ready | activate-"},
  };
  for (const auto& c : cases) {
    t.a.releases["web"] = c.list;
    // The state is shared by all cases, so the mark from one case has to go before the next is
    // built.
    t.a.pending_actions.clear();
    if (c.pending) t.a.pending_actions.insert("web");
    EXPECT_EQ(outline(Tab::body(t.build(app::ServiceTab::Releases))), c.want);
  }
}

TEST(ServiceBinariesTab, UploadButtonNoticesAndQuestion) {
  Tab t;
  const std::string box = "<path to a binary to upload, e.g. target/release/myserver>";
  EXPECT_EQ(outline(Tab::body(t.build(app::ServiceTab::Binaries))),
            box + " | [upload]- | Loading binaries | …");
  struct Case {
    std::string path;
    bool uploading;
    std::string want;
  };
  // The path counts only after trimming: blanks and a tab leave the button disabled, while " ./a "
  // enables it. A running upload disables the button and changes its label even when a path is
  // present.
  const std::vector<Case> cases{
      {"  \t ", false, "[upload]-"},
      {" ./a ", false, "[upload]"},
      {"./a", true, "[uploading…]-"},
  };
  for (const auto& c : cases) {
    t.a.upload_path = c.path;
    t.a.uploading = c.uploading;
    const auto page = t.build(app::ServiceTab::Binaries);
    EXPECT_EQ(outline(*find_key(Tab::body(page), key_id("upload-go"))), c.want) << c.path;
  }

  // The question refers to a binary that the list does not hold. The tab's body must show its
  // plain empty notice all the same, as the question is not drawn inside it.
  t.a.binary_pending_delete = app::BinaryRef{"web", "web:b1:x86"};
  t.a.binaries["web"] = {};
  EXPECT_EQ(outline(Tab::body(t.build(app::ServiceTab::Binaries)).children()[1]),
            "No binaries | upload one above — it becomes the active release");

  api::Artifact b;
  b.id = "web:b1:x86";
  b.target = "x86";
  b.uploaded_at = "now";
  // Both services list the same artifact id, so the id alone cannot decide where the question
  // belongs; the service stored with it must.
  t.a.binaries["web"] = {b};
  t.a.binaries["db"] = {b};
  const std::string list = "uploaded | release | target | size | sha256 | now | -- | x86 | 0 B |  | delete";
  // The question stands below the part of the page that scrolls, on the
  // tab of the service it was asked on only.
  const auto asked = t.build(app::ServiceTab::Binaries);
  EXPECT_EQ(outline(Tab::body(asked).children()[1]), list);
  // While a question is open the page has two children: a scroll container holding the usual
  // content, and the question. The question shortens "web:b1:x86" to "b1", the middle part of the
  // id.
  ASSERT_EQ(asked.node().children().size(), 2u);
  EXPECT_TRUE(asked.node().children()[0].get_if<ui::element::ScrollData>());
  EXPECT_EQ(outline(asked.node().children()[1]), "! | delete binary b1? | [yes] | [no]");
  const auto other = t.build(app::ServiceTab::Binaries, false, "db");
  EXPECT_EQ(outline(Tab::body(other).children()[1]), list);
  EXPECT_EQ(find_key(other.node(), key_id("confirm-yes")), nullptr);
}

// ---------------------------------------------------------------- through the worker

void open_tab(PageScreen& s, const std::string& id, std::string_view tab) {
  // The service list must have arrived before a service can be opened. The frame afterwards draws
  // the page, so that the tab's word is on the screen when it is clicked.
  s.until([](const app::App& a) { return !a.services.empty(); });
  s.app().update({app::Msg::OpenService{id}});
  s.frame();
  s.click_word(tab);
}

std::vector<std::string> writes(const FakeOrvex& server) {
  std::vector<std::string> out;
  // Metrics queries are sent as POST although they only read, so the method alone would count them
  // as writes.
  for (const auto& r : server.server.requests())
    if (r.method != "GET" && !r.path.starts_with("/api/metrics")) out.push_back(r.method + " " + r.target);
  return out;
}

// Looks at the whole list, not just the newest toast, so toasts left from earlier steps count too.
// Tests clear the list first when that matters.
bool toasted(const app::App& a, ToastLevel level) {
  return std::ranges::any_of(a.toasts.items, [&](const auto& t) { return t.level == level; });
}

// One release is active and another is ready, the smallest list that enables both the rollback
// button and an activate button.
constexpr const char* kTwoReleases =
    R"({"success":true,"data":[{"id":"r2","version":"2","created_at":"now","status":"ready"},)"
    R"({"id":"r1","version":"1","created_at":"then","status":"active"}]})";

TEST(ServiceReleases, ActivateAndRollbackStayDisabledUntilTheReply) {
  struct Case {
    const char* path;
    const char* control;
    ui::element::ElementId key;
    const char* toast;
    const char* release;  // named in the request's body
  };
  const std::vector<Case> cases{
      {"/api/services/web/activate", "activate", key_id("release-activate", "r2"),
       "activate requested for web", "\"r2\""},
      {"/api/services/web/rollback", "rollback", key_id("release-rollback"), "rollback requested for web",
       nullptr},
  };
  for (const auto& c : cases) {
    FakeOrvex server;
    server.set("GET /api/services/web/releases", kTwoReleases);
    // The reply is held back before the click, so the time between request and answer lasts until
    // the test releases it. Without that, the pending state could be over before it is checked.
    HeldReply held(server.server, "POST", c.path,
                   orvexfe::testkit::reply(200, R"({"success":true,"data":{"message":"done"}})"));
    PageScreen s(120, 40, &server);
    open_tab(s, "web", "releases");
    s.until([](const app::App& a) { return a.releases.contains("web"); });
    s.frame();
    // Toasts from loading the page would otherwise stand first, and the check below reads the
    // first entry.
    s.app().toasts.items.clear();
    s.click_region(c.key);
    EXPECT_EQ(toasts(s.app()).at(0), std::make_pair(ToastLevel::Info, std::string(c.toast))) << c.control;
    // The toast appears at once, but the request travels through the worker. Waiting for its
    // arrival makes sure the checks run while it is unanswered.
    s.until([&](const app::App&) { return held.arrived(); });
    ui::FrameArena arena;
    const auto page = service::service_page(arena, s.app(), "web", app::ServiceTab::Releases, false);
    EXPECT_TRUE(find_key(page.node(), key_id("release-rollback"))->disabled) << c.control;
    EXPECT_TRUE(find_key(page.node(), key_id("release-activate", "r2"))->disabled) << c.control;
    s.click_region(c.key);  // disabled: nothing more is sent
    held.release();
    s.until([](const app::App& a) { return a.pending_actions.empty(); });
    // Exactly one request for the path shows that the second click, made while the button was
    // disabled, sent nothing.
    std::vector<std::string> posts;
    for (const auto& r : server.server.requests())
      if (r.method == "POST" && r.path == c.path) posts.push_back(r.body);
    EXPECT_EQ(posts.size(), 1u) << c.control;
    if (c.release && !posts.empty()) {
      EXPECT_NE(posts[0].find(c.release), std::string::npos) << posts[0];
    }
    EXPECT_EQ(last_toast(s.app()), std::make_pair(ToastLevel::Success, std::string("done"))) << c.control;
    ui::FrameArena after;
    const auto again = service::service_page(after, s.app(), "web", app::ServiceTab::Releases, false);
    EXPECT_FALSE(find_key(again.node(), key_id("release-rollback"))->disabled) << c.control;
  }
}

TEST(ServiceReleases, ACutOffListKeepsTheLastOne) {
  FakeOrvex server;
  server.set("GET /api/services/web/releases", kTwoReleases);
  PageScreen s(120, 40, &server);
  open_tab(s, "web", "releases");
  s.until([](const app::App& a) { return a.releases.contains("web"); });
  // The text breaks off inside a key, so it cannot be parsed although the request itself succeeds.
  server.set("GET /api/services/web/releases", R"({"success":true,"data":[{"id":"r3","crea)");
  s.app().toasts.items.clear();
  // The command is sent directly because opening the tab again would not reload a list that is
  // already there.
  s.app().send_command({orvexfe::worker::WorkerCommand::LoadReleases{"web"}});
  s.until([](const app::App& a) { return toasted(a, ToastLevel::Error); });
  EXPECT_TRUE(last_toast(s.app()).second.starts_with("bad response")) << last_toast(s.app()).second;
  // A failed load must leave the stored list alone: both earlier releases remain, and r3 from the
  // broken reply is not among them.
  EXPECT_EQ(s.app().releases.at("web").size(), 2u);
  EXPECT_TRUE(s.shows("r2")) << s.screen();
}

TEST(ServiceMetrics, AServerWithMetricsOffShowsTheNotice) {
  FakeOrvex server;
  server.set("POST /api/metrics/query", R"({"status":"error","error":"metrics disabled"})", 503);
  PageScreen s(120, 40, &server);
  open_tab(s, "web", "metrics");
  // Either outcome ends the wait: the global mark or an entry for "web". Waiting on the mark alone
  // would run on if the result were stored per service.
  s.until([](const app::App& a) { return a.metrics_disabled || a.resource_stats.contains("web"); });
  EXPECT_TRUE(s.shows("Metrics disabled")) << s.screen();
  EXPECT_FALSE(s.shows("sampling resources"));
}

// A file under the system's temporary directory, removed afterwards.
struct TempFile {
  // The name is built from the process id and the run's seed, which keeps parallel processes
  // apart. Within one run it is the same each time, so only one TempFile may exist at once.
  fs::path path = fs::temp_directory_path() / fmt::format("orvexfe-tabs-{}-{}", ::getpid(),
                                                          ::testing::UnitTest::GetInstance()->random_seed());
  explicit TempFile(std::string_view content) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before a test uses the path.
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  ~TempFile() { fs::remove(path); }
};

TEST(ServiceBinaries, EnterUploadsTheFileAsMultipart) {
  FakeOrvex server;
  // The reply waits until the screen was read while the upload runs.
  orvexfe::testkit::HeldReply held(
      server.server, "POST", "/api/services/web/binary",
      orvexfe::testkit::reply(200, R"({"success":true,"data":{"message":"uploaded r2"}})"));
  TempFile file("ELF-bytes\x01\x02");
  PageScreen s(140, 40, &server);
  open_tab(s, "web", "binaries");
  s.until([](const app::App& a) { return a.binaries.contains("web"); });
  s.click_word("path");
  // The blanks around the path must be trimmed before the file is opened; the toast below names
  // the path without them.
  s.type("  " + file.path.string() + " ");
  s.app().toasts.items.clear();
  s.key(gfx::input::Key::Enter);
  EXPECT_EQ(toasts(s.app()).at(0), std::make_pair(ToastLevel::Info, "uploading " + file.path.string()));
  EXPECT_TRUE(s.shows("uploading…")) << s.screen();
  held.release();
  s.until([](const app::App& a) { return !a.uploading; });
  EXPECT_EQ(last_toast(s.app()), std::make_pair(ToastLevel::Success, std::string("uploaded r2")));
  EXPECT_EQ(s.app().upload_path, "");
  // The requests are kept in a local because the iterator found next points into it.
  const auto requests = server.server.requests();
  const auto upload =
      std::ranges::find_if(requests, [](const auto& r) { return r.path.ends_with("/binary"); });
  ASSERT_NE(upload, requests.end());
  EXPECT_EQ(upload->path, "/api/services/web/binary");
  EXPECT_TRUE(upload->header("Content-Type").value_or("").starts_with("multipart/form-data; boundary="));
  // The two control bytes at the end show that the content goes out unchanged inside the multipart
  // body.
  EXPECT_NE(upload->body.find("ELF-bytes\x01\x02"), std::string::npos);
  EXPECT_TRUE(s.shows("path to a binary to upload")) << s.screen();
}

TEST(ServiceBinaries, AFailedUploadKeepsThePathAndEnablesUploadAgain) {
  TempFile file("bytes");
  struct Case {
    const char* what;
    int status;  // 0: the path does not exist
  };
  for (const Case c : {Case{"too large", 413}, Case{"server error", 500}, Case{"no such file", 0}}) {
    FakeOrvex server;
    // The case with status 0 leaves the server's route as it is and fails earlier, on a path that
    // does not exist.
    if (c.status) server.set("POST /api/services/web/binary", R"({"success":false,"error":"no"})", c.status);
    const std::string path = c.status ? file.path.string() : file.path.string() + ".missing";
    PageScreen s(140, 40, &server);
    open_tab(s, "web", "binaries");
    s.app().update({app::Msg::SetUploadPath{path}});
    s.frame();
    s.app().toasts.items.clear();
    s.click_word("upload");
    s.until([](const app::App& a) { return !a.uploading; });
    EXPECT_TRUE(toasted(s.app(), ToastLevel::Error)) << c.what;
    // A failed upload keeps the path so that it can be tried again without typing, whereas a
    // successful one clears it.
    EXPECT_EQ(s.app().upload_path, path) << c.what;
    ui::FrameArena arena;
    const auto page = service::service_page(arena, s.app(), "web", app::ServiceTab::Binaries, false);
    EXPECT_EQ(outline(*find_key(page.node(), key_id("upload-go"))), "[upload]") << c.what;
    // A missing file fails before anything is sent, so no write is seen. A refused upload is seen
    // exactly once, so it is not repeated on its own.
    EXPECT_EQ(writes(server).size(), c.status ? 1u : 0u) << c.what;
  }
}

TEST(ServiceBinaries, TheQuestionStaysWithTheServiceItWasAskedOn) {
  FakeOrvex server;
  server.set("GET /api/services/db/artifacts",
             R"({"success":true,"data":[{"id":"d1","sha256":"cd","target":"arm","size":1,)"
             R"("executable_name":"db","uploaded_at":"now"}]})");
  PageScreen s(140, 40, &server);
  open_tab(s, "web", "binaries");
  s.until([](const app::App& a) { return a.binaries.contains("web"); });
  s.click_word("delete");
  EXPECT_TRUE(s.shows("delete binary b1?")) << s.screen();

  // Moving to another service hides the question but does not drop it; it must be back when "web"
  // is opened again.
  open_tab(s, "db", "binaries");
  // db's other loads find no route here and fail: their errors are all in
  // before the deletion, whose answer is then the last word.
  s.settle();
  ASSERT_TRUE(s.app().binaries.contains("db"));
  EXPECT_FALSE(s.shows("delete binary")) << s.screen();

  open_tab(s, "web", "binaries");
  EXPECT_TRUE(s.shows("delete binary b1?")) << s.screen();
  s.click_region(key_id("confirm-no"));
  EXPECT_FALSE(s.shows("delete binary")) << s.screen();
  EXPECT_FALSE(s.app().binary_pending_delete);

  s.click_word("delete");
  s.click_region(key_id("confirm-yes"));
  s.until([](const app::App& a) { return toasted(a, ToastLevel::Success); });
  // The list holds a single write although the question was asked twice: answering "no" sent
  // nothing. The address names the service the question belonged to.
  EXPECT_EQ(writes(server), std::vector<std::string>{"DELETE /api/services/web/artifacts/b1"});
  EXPECT_EQ(last_toast(s.app()), std::make_pair(ToastLevel::Success, std::string("artifact deleted")));
}

}  // namespace
