// The pages' list helpers against the cases that tell their rules apart.

#include "orvexfe/pages/lists.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace api = orvexfe::api;
namespace pages = orvexfe::pages;
using orvexfe::app::App;

namespace {

// Checks the helpers that turn service, alert, package and metrics records into what the pages
// list. Inputs are built by hand, with near misses beside the matches, so each rule is told apart
// from a looser one. Several results point into their input instead of copying it, and the tests
// compare addresses to hold the helpers to that. The palette test also updates one list in place
// and compares it with a list built afresh.
api::Alert priority_alert(std::string id, std::string priority) {
  api::Alert a;
  a.id = std::move(id);
  a.priority = std::move(priority);
  return a;
}

// The alerts are reached through pointers, so the vector they were filtered from must still exist
// when this is called.
std::vector<std::string> ids(const std::vector<const api::Alert*>& alerts) {
  std::vector<std::string> out;
  for (const auto* a : alerts) out.push_back(a->id);
  return out;
}

TEST(FilterReports, ReportsOrEverythingElseInOrder) {
  App app;
  // "Report" with a capital is not a report: the match is exact. It therefore lands with b and d
  // when reports are hidden, and an empty priority does too.
  const std::vector<api::Alert> alerts = {priority_alert("a", "report"), priority_alert("b", ""),
                                          priority_alert("c", "Report"), priority_alert("d", "critical"),
                                          priority_alert("e", "report")};
  app.reports_shown = false;
  EXPECT_EQ(ids(pages::alerts::filter_reports(alerts, app)), (std::vector<std::string>{"b", "c", "d"}));
  app.reports_shown = true;
  EXPECT_EQ(ids(pages::alerts::filter_reports(alerts, app)), (std::vector<std::string>{"a", "e"}));
  EXPECT_TRUE(pages::alerts::filter_reports({}, app).empty());
  const std::vector<api::Alert> none = {priority_alert("x", "info")};
  EXPECT_TRUE(pages::alerts::filter_reports(none, app).empty());
}

TEST(AndroidPackages, OncePerPackageWithItsDetail) {
  App app;
  const auto package = [](std::string name, std::vector<std::string> targets) {
    api::PackageSummary p;
    p.name = std::move(name);
    p.targets = std::move(targets);
    return p;
  };
  const std::vector<api::PackageSummary> packages = {
      package("both", {"linux-x64", "android-arm64", "android-x86"}),
      package("short", {"androi"}),
      package("capital", {"Android-arm64"}),
      package("bare", {"android"}),  // seven bytes: longer than six
      package("none", {}),
  };
  // Only this package has a detail loaded, so the result must pair it with that entry and give the
  // other match a null pointer.
  app.package_details["both"].name = "both";
  const auto got = pages::apps::android_packages(packages, app);
  // "both" names two Android targets but is listed once. "androi" is too short and "Android-arm64"
  // differs in case, so neither counts.
  ASSERT_EQ(got.size(), 2u);
  // Addresses are compared: the result refers to the caller's packages and the app's details, and
  // both must outlive it.
  EXPECT_EQ(got[0].first, &packages[0]);
  EXPECT_EQ(got[0].second, &app.package_details.at("both"));
  EXPECT_EQ(got[1].first, &packages[3]);
  EXPECT_EQ(got[1].second, nullptr);
}

TEST(PortTextsAndSeries, CopiedInOrder) {
  const std::vector<std::uint16_t> ports = {0, 8080, 65535};
  // Port 0 is printed like any other and not treated as unset.
  EXPECT_EQ(pages::port_texts(ports), (std::vector<std::string>{"0", "8080", "65535"}));
  const std::vector<float> three = {1, 2, 3};
  EXPECT_EQ(pages::concat_series({}, three), three);
  EXPECT_EQ(pages::concat_series(three, std::vector<float>{4}), (std::vector<float>{1, 2, 3, 4}));
}

TEST(ServicePalette, EntryPerServiceInOrder) {
  api::ServiceStatus web, db;
  web.id = "web";
  web.name = "Web front";
  web.running = true;
  db.id = "db";
  db.name = "Database";
  const std::vector<api::ServiceStatus> services = {web, db};
  const auto items = pages::service_palette_items(services);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "Web front");
  EXPECT_EQ(items[0].subtitle, "web  ·  running");
  EXPECT_EQ(items[1].title, "Database");
  EXPECT_EQ(items[1].subtitle, "db  ·  stopped");
}

// Kept entries end up as a fresh list would read after each change, and an
// entry whose service did not change keeps its very texts.
TEST(ServicePalette, KeptEntriesFollowEveryChangeAndKeepTheUnchanged) {
  std::vector<api::ServiceStatus> services(3);
  for (std::size_t i = 0; i < services.size(); ++i) {
    services[i].id = "svc-" + std::to_string(i);
    // Longer than a string keeps inside itself, so its text stays put when the list grows.
    services[i].name = "Service number " + std::to_string(i) + " of the list";
  }
  struct Case {
    const char* what;
    void (*change)(std::vector<api::ServiceStatus>&);
  };
  // Two cases aim at shortcuts in comparing the old subtitle. The id "running" with a stopped
  // service must read as stopped, and the id "svc-1  ·  stopped" equals the whole old subtitle, so
  // a check of the beginning alone would miss the change.
  const Case cases[] = {
      {"nothing", [](auto&) {}},
      {"started", [](auto& s) { s[1].running = true; }},
      {"renamed", [](auto& s) { s[1].name = "Other"; }},
      {"new id", [](auto& s) { s[1].id = "svc-x"; }},
      {"id ending like the state", [](auto& s) { s[1].id = "running"; }},
      {"name in the id's place", [](auto& s) { s[1].id = "svc-1  ·  stopped"; }},
      {"one more", [](auto& s) { s.push_back(s[0]); }},
      {"one fewer", [](auto& s) { s.pop_back(); }},
      {"none", [](auto& s) { s.clear(); }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the three services, so unlike a running app no change
    // carries over to the next.
    std::vector<api::ServiceStatus> changed = services;
    std::vector<ui_components::palette::PaletteItem> kept;
    pages::keep_service_palette_items(services, kept);
    // Remembers where the first title's characters lie; equal text at another address would mean
    // the entry was rebuilt.
    const char* first_title = kept[0].title.data();
    c.change(changed);
    pages::keep_service_palette_items(changed, kept);
    const auto fresh = pages::service_palette_items(changed);
    ASSERT_EQ(kept.size(), fresh.size()) << c.what;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      EXPECT_EQ(kept[i].title, fresh[i].title) << c.what;
      EXPECT_EQ(kept[i].subtitle, fresh[i].subtitle) << c.what;
    }
    // No case alters the first service except the one that clears the list, where there is no
    // entry to look at.
    if (!changed.empty()) {
      EXPECT_EQ(kept[0].title.data(), first_title) << c.what;
    }
  }
}

TEST(ServiceTableRows, OneRowPerServiceCompactOrFull) {
  api::ServiceStatus web;
  web.id = "web";
  web.name = "Web front";
  web.running = true;
  web.pid = 42;
  web.domains = {"a.example", "b.example"};
  api::ServiceStatus db;
  db.id = "db";
  db.name = "Database";
  const std::vector<api::ServiceStatus> services = {web, db};
  const auto compact = pages::services::table_rows(services, true);
  ASSERT_EQ(compact.size(), 2u);
  EXPECT_EQ(compact[0].size(), 3u);
  EXPECT_EQ(compact[0][0], "Web front");
  EXPECT_EQ(compact[1][0], "Database");
  const auto full = pages::services::table_rows(services, false);
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full[0].size(), 6u);
  // The third column of the full table is the process id, with "--" for a service that has none.
  EXPECT_EQ(full[0][2], "42");
  EXPECT_EQ(full[1][2], "--");
  EXPECT_TRUE(pages::services::table_rows({}, true).empty());
}

TEST(MetricsColumnWidths, NameAndCellsWithinTheirLimits) {
  using Row = std::vector<std::optional<std::string>>;
  const std::vector<std::string> columns = {"abc", "value", "n", std::string(50, 'x')};
  const std::vector<Row> rows = {
      {"12", std::string(50, 'v'), std::nullopt},  // short row: no value for the last columns
      {"1", "short", std::string(100, 'n')},
  };
  // Name 3, cells 2: 8. A 50-byte cell: 40. A missing cell counts nothing; a 50-byte name: 40.
  EXPECT_EQ(pages::metrics::column_widths(columns, rows, 200), (std::vector<float>{8, 40, 40, 40}));
  // A page 46 cells wide passes 40: nothing wider than 20.
  EXPECT_EQ(pages::metrics::column_widths(columns, rows, 40), (std::vector<float>{8, 20, 20, 20}));
  // A narrow page can go below 8; a NaN width limits nothing.
  EXPECT_EQ(pages::metrics::column_widths(columns, rows, 10), (std::vector<float>{5, 5, 5, 5}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Without rows the names alone decide: three short ones take the minimum of 8 and the 50-byte
  // one stops at 40.
  EXPECT_EQ(pages::metrics::column_widths(columns, {}, nan), (std::vector<float>{8, 8, 8, 40}));
}

}  // namespace
