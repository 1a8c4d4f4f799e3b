// Every list whose lines end in an action, at each width a page is laid out
// at: terminals of 64, 80 and 120 columns and windows 640, 800 and 1280
// pixels wide at the default zoom. Long texts crowd the lines; the first
// line's action is still drawn whole inside the window, and a click on it
// sends its message (to the state, or through the real worker to the fake
// server). The columns give way instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "page_screen.hpp"
#include "ui/element/id.hpp"

namespace app = orvexfe::app;
using app::Msg;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::RecordedRequest;
using orvexfe::testkit::Viewport;
using ui::element::key_id;

namespace {

// One kind of line with an action at its end.
struct RowAction {
  // Printed in the failure trace, so that a failed check names its row as well as its size.
  const char* what;
  std::function<void(app::App&)> open;  // from the dashboard to the list
  // Polled after open until it holds. The lists come from the worker, so the action has no region
  // to look for before then.
  std::function<bool(const app::App&)> listed;
  // The key of the clickable region, made from the widget's name and the row's id. The id must be
  // spelled as in the crowded replies, or the region is not found.
  std::uint64_t action;                   // the first line's
  // The label gives the least width the region may have, and must be the one text drawn inside it.
  // An icon is held to a width of 1 and its text is not checked.
  std::optional<std::string_view> label;  // none: an icon
  // The click's effect: in the state, or a request the server saw.
  std::function<bool(const app::App&)> taken;
  // Needed wherever taken is empty: the test then dereferences it without asking. A row sets one
  // of the two.
  std::optional<std::string> request;
};

// Counts the recorded requests that equal "METHOD target". A count is needed, not a yes or no,
// because one server serves all sizes and the same request comes back at the next one.
std::size_t seen(const FakeOrvex& server, std::string_view request) {
  return static_cast<std::size_t>(
      std::ranges::count_if(server.server.requests(),
                            [&](const RecordedRequest& r) { return r.method + " " + r.target == request; }));
}

// Sets one reply per list, with ids, targets or names long enough to press the action against the
// right edge. The ids are repeated in row_actions(), so a change here needs the same change there.
void crowd_the_lists(FakeOrvex& server) {
  server.set("GET /api/services/web/artifacts",
             R"({"success":true,"data":[{"id":"web:r2:x86","release_id":"r2-with-a-long-name",)"
             R"("sha256":"ab12cd34ef56ab12cd34ef56","target":"x86_64-unknown-linux-gnu-with-extras",)"
             R"("size":123456789,"executable_name":"web","uploaded_at":"2026-12-01T10:00:00Z"}]})");
  // The inactive release comes first, because its line is the one the test clicks to activate. The
  // active r1 stands below it.
  server.set(
      "GET /api/services/web/releases",
      R"({"success":true,"data":[{"id":"r2-with-a-long-name","version":"2.0","created_at":"2026-12-01T10:00:00Z",)"
      R"("created_by":"continuous-integration","status":"inactive"},)"
      R"({"id":"r1","version":"1.0","created_at":"2026-11-30T09:00:00Z","status":"active"}]})");
  server.set("GET /api/secrets",
             R"({"success":true,"data":[{"id":"database-password-of-production","group":"database",)"
             R"("tags":["prod","db"],"auto_inject":true,"latest_version":123}]})");
  server.set("GET /api/external-upstreams",
             R"({"success":true,"data":[{"id":"grafana-dashboards-of-ops","domains":["grafana.example.com"],)"
             R"("target":"http://127.0.0.1:3000","protocol":"https","enabled":false}]})");
  // Package, version and target together make the key of this line's action:
  // "p:1.0:x86_64-unknown-linux-gnu-with-extras".
  server.set(
      "GET /api/packages/p",
      R"({"success":true,"data":{"name":"p","latest_version":"1.0","artifacts":[{"version":"1.0",)"
      R"("target":"x86_64-unknown-linux-gnu-with-extras","kind":"apk","size":123456789,"executable_name":"p",)"
      R"("sha256":"abcdef0123456789","uploaded_at":"2026-12-01T10:00:00Z"}]}})");
  server.set(
      "GET /api/metrics/queries",
      R"({"success":true,"data":[{"name":"cpu-of-every-service-over-the-last-hour","sql":"select 1"}]})");
}

// Not part of crowd_the_lists(): the test sets it again for each screen, once that screen has been
// built. The list sits one level deeper than in the other replies, in data.data beside a total.
const char* kCrowdedAlerts =
    R"({"success":true,"data":{"data":[{"id":"a1","timestamp":1000,"topic":"disk-space-on-the-primary",)"
    R"("source":"monitoring-agent-number-seven","priority":"critical",)"
    R"("message":"the disk of the primary database host is 95% full"}],"total":1}})";

// Four of the actions open a confirmation and the attach one a dialog, which shows in the state at
// once; these send nothing that would have to be awaited. Activate, ack and the deletion of a
// saved query go straight to the server and are proved by their request.
std::vector<RowAction> row_actions() {
  using app::ServiceTab;
  using app::TopTab;
  return {
      {"binaries: delete",
       [](app::App& a) {
         a.update(Msg{Msg::OpenService{"web"}});
         a.update(Msg{Msg::SelectServiceTab{ServiceTab::Binaries}});
       },
       [](const app::App& a) { return a.binaries.contains("web"); },
       key_id("artifact-delete", std::string("web:r2:x86")), "delete",
       [](const app::App& a) { return a.binary_pending_delete.has_value(); }, std::nullopt},
      {"releases: activate",
       [](app::App& a) {
         a.update(Msg{Msg::OpenService{"web"}});
         a.update(Msg{Msg::SelectServiceTab{ServiceTab::Releases}});
       },
       [](const app::App& a) { return a.releases.contains("web"); },
       key_id("release-activate", std::string("r2-with-a-long-name")),
       "activate",
       {},
       "POST /api/services/web/activate"},
      {"secrets: attach", [](app::App& a) { a.update(Msg{Msg::SelectTopTab{TopTab::Secrets}}); },
       [](const app::App& a) { return !a.secrets.empty(); },
       key_id("sec-attach", std::string("database-password-of-production")), "attach",
       [](const app::App& a) { return a.secret_dialog == app::SecretDialog::Attach; }, std::nullopt},
      {"upstreams: remove", [](app::App& a) { a.update(Msg{Msg::SelectTopTab{TopTab::Upstreams}}); },
       [](const app::App& a) { return !a.upstreams.empty(); },
       key_id("upstream-remove", std::string("grafana-dashboards-of-ops")), "remove",
       [](const app::App& a) { return a.upstream_pending_remove.has_value(); }, std::nullopt},
      {"package: remove", [](app::App& a) { a.update(Msg{Msg::OpenPackage{"p"}}); },
       [](const app::App& a) { return a.package_details.contains("p"); },
       key_id("package-artifact-remove", std::string("p:1.0:x86_64-unknown-linux-gnu-with-extras")), "remove",
       [](const app::App& a) { return a.package_version_pending_delete.has_value(); }, std::nullopt},
      {"alerts: ack",
       [](app::App& a) { a.update(Msg{Msg::SelectTopTab{TopTab::Alerts}}); },
       [](const app::App& a) { return std::holds_alternative<std::vector<orvexfe::api::Alert>>(a.alerts); },
       key_id("alert-ack", std::string("a1")),
       "ack",
       {},
       "POST /api/alerts/a1/ack"},
      {"saved queries: delete",
       [](app::App& a) { a.update(Msg{Msg::SelectTopTab{TopTab::Metrics}}); },
       [](const app::App& a) { return !a.saved_queries.empty(); },
       key_id("saved-query-del", std::string("cpu-of-every-service-over-the-last-hour")),
       std::nullopt,
       {},
       "DELETE /api/metrics/queries/cpu-of-every-service-over-the-last-hour"},
  };
}

}  // namespace

// Six sizes times seven rows make 42 cases, each on a new PageScreen, so no open dialog or scroll
// position carries over. The server is shared, and so is its record of requests.
TEST(RowActions, WholeAndClickableAtEveryWidth) {
  // Width and height count cells in both kinds; the flag is true for a terminal. The windows of
  // 640, 800 and 1280 pixels are 64, 80 and 128 columns, at ten pixels a column.
  const Viewport sizes[] = {{64, 20, true},  {80, 24, true},  {120, 32, true},
                            {64, 24, false}, {80, 30, false}, {128, 40, false}};
  FakeOrvex server;
  crowd_the_lists(server);
  for (const Viewport& size : sizes) {
    for (const RowAction& row : row_actions()) {
      SCOPED_TRACE(
          fmt::format("{} at {}x{} {}", row.what, size.width, size.height, size.cells ? "cells" : "pixels"));
      PageScreen s(size.width, size.height, &server);
      server.set("GET /api/alerts", kCrowdedAlerts);
      // Switches to window cells before the page is opened, so that the list is laid out with them
      // from the start.
      if (!size.cells) s.in_window(orvexfe::testkit::kWindowCell);
      row.open(s.app());
      s.until(row.listed);
      // Toasts raised while loading would still be on the screen when the region is measured and
      // clicked. The refresh then draws the list without them.
      s.app().toasts.items.clear();
      s.refresh();
      // A line below the fold of a short window comes into view with the wheel.
      for (int i = 0; i < 20 && !(s.region(row.action) && s.region(row.action)->h >= 1.0f); ++i)
        s.frame({gfx::input::InputEvent::Wheel{false, {size.width / 2, size.height / 2}, {0.0f, 3.0f}}});

      // Looked up again, since scrolling moves the region. The loop above stops once it is a full
      // line high or after 20 turns, so it may still be absent here. The assertion ends the whole
      // test, not just this case.
      const auto region = s.region(row.action);
      ASSERT_TRUE(region) << s.screen();
      EXPECT_GE(region->x, 0.0f);
      // A line cut by the fold can have a region less than one cell high, which is not enough to
      // count as whole.
      EXPECT_GE(region->h, 1.0f) << s.screen();
      EXPECT_LE(region->x + region->w, size.width) << s.screen();
      // The region may not be narrower than its label: "activate" needs 8 cells and "delete" 6,
      // while an icon needs 1.
      EXPECT_GE(region->w, row.label ? static_cast<float>(row.label->size()) : 1.0f) << s.screen();
      if (row.label) {
        // Equality with a list of one text also catches a label cut short or a neighbour's text
        // running into the region.
        EXPECT_EQ(s.texts_in(*region), std::vector<std::string>{std::string(*row.label)}) << s.screen();
      }
      // The count before the click is the base: at the second size the "activate" request has
      // already been seen once, so only a rise shows that this click sent it.
      const std::size_t before = row.request ? seen(server, *row.request) : 0;
      s.click_region(row.action);
      // A change of state is there as soon as the click returns, so it is checked without waiting.
      if (row.taken) {
        EXPECT_TRUE(row.taken(s.app())) << s.screen();
      } else {
        // The request travels through the worker and arrives some time after the click, hence the
        // wait. The count is taken afresh at each look.
        EXPECT_TRUE(server.wait_for([&](const auto&) { return seen(server, *row.request) > before; }))
            << *row.request;
      }
    }
  }
}
