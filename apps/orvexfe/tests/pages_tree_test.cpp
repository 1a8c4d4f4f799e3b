// The element tree of every page, tab and overlay, built from one fixed
// state at three terminal sizes (the compact layouts, 80x24 and a wide
// screen), measured in whole cells as the terminal builds it, against
// golden dumps under golden/:
// kinds, keys, sizes, boxes, colours, texts and messages stay as they are
// unless a change means them to move (then rewrite the files with
// ORVEX_UPDATE_GOLDEN=1 and read the difference). No two focusable
// elements of a tree share an id.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/root.hpp"
#include "service_support.hpp"
#include "test_support/tree_dump.hpp"
#include "ui/terminal_mode.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace pages = orvexfe::pages;
using app::Msg;

namespace page_trees {

using orvexfe::testkit::message_name;

// Reads the wall clock, so a value built on it differs from run to run. It may enter the fixed
// state only where the page shows it coarsely, as an age in days and hours, or the golden files
// would stop matching.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Two days and a half hour ago: ages read "2d 0h" whatever the second.
std::int64_t two_days_ago() { return now_ms() - (2 * 86400 + 1800) * 1000; }

// Starts from the test kit's managed service and overwrites what the dumps depend on. Only the pid
// and the uptime follow `running`; a stopped service keeps its ports and its domain, so both kinds
// of row have them.
api::ServiceStatus service(std::string id, bool running) {
  api::ServiceStatus s = orvexfe::testkit::managed_service(std::move(id));
  s.running = running;
  // The optional is spelled out because a plain number and std::nullopt have no common type for
  // the conditional to take.
  s.pid = running ? std::optional<std::uint32_t>(4242) : std::nullopt;
  s.assigned_ports = {8080};
  s.configured_ports = {8080};
  // 93784 seconds is 1 day, 2 hours, 3 minutes and 4 seconds, so every unit of the uptime has a
  // different number.
  s.uptime_secs = running ? std::optional<std::uint64_t>(93784) : std::nullopt;
  // Built from s.id, since the parameter `id` was moved from above and may be empty by now.
  s.domains = {s.id + ".example.test"};
  return s;
}

// Fills the state by plain assignment, with no server behind it. The records refer to each other
// by id ("web", "r2", "b1", "db-password", "tools"), and the cases below use the same ids, so
// renaming one means following it through both functions. Apart from the two times taken from
// two_days_ago(), the values set here are literals.
app::App fixed_app() {
  app::App a;
  a.install_theme(false);
  a.services = {service("web", true), service("worker", false), service("cache", true)};
  // Index 2 is "cache" in the list above; the "service-unmanaged" case opens it, so reordering the
  // services would change what that case shows.
  a.services[2].managed = false;
  a.services[2].upstream_target = "127.0.0.1:6379";
  // One entry with a latency and one with none, so both forms are in the dump. Only "gateway" gets
  // a history below, and it ends on the same 12.5.
  a.connectivity = {{12.5, "gateway", 99.5, 1, true}, {std::nullopt, "dns", 80.0, 3, false}};
  a.latency_history["gateway"] = {10.0f, 12.0f, 12.5f};

  api::ServiceDetail detail;
  detail.id = detail.name = "web";
  detail.enabled = detail.running = true;
  detail.pid = 4242;
  detail.domains = {"web.example.test"};
  detail.args = {"--port", "8080"};
  detail.env_vars = {{"PATH", "/usr/bin"}, {"PORT", "8080"}};
  // PORT is also in env_vars above while MODE is only here, so the two lists overlap without being
  // equal.
  detail.service_env = {{"PORT", "8080"}, {"MODE", "production"}};
  detail.env_secret_vars = {{"DB_PASSWORD", "db-password"}};
  a.details["web"] = detail;

  a.log_lines["web"] = {{"10:00:01", "info", "listening on 8080", "service=web  port=8080"},
                        {"10:00:02", "warn", "slow request", "path=/api  ms=812"},
                        {"10:00:03", "error", "upstream refused", ""}};
  // Kept by hand equal to the number of lines above; adding a line means raising it.
  a.log_total = 3;

  api::Artifact binary;
  binary.id = "b1";
  binary.sha256 = "ab12cd34";
  // Ties the binary to "r2", the active release below, which is also the release the process runs.
  binary.release_id = "r2";
  binary.target = "x86_64-linux";
  binary.executable_name = "web";
  binary.uploaded_at = "2026-12-01T10:00:00Z";
  a.binaries["web"] = {binary};

  // Takes the fields both releases share; created_by stays out, so that "r2" has a creator and
  // "r1" is left without one.
  const auto release = [](std::string id, std::string version, std::string created_at, std::string status) {
    api::Release r;
    r.id = std::move(id);
    r.version = std::move(version);
    r.created_at = std::move(created_at);
    r.status = std::move(status);
    return r;
  };
  api::Release r1 = release("r1", "1.0.0", "2026-11-01T10:00:00Z", "inactive");
  api::Release r2 = release("r2", "1.1.0", "2026-12-01T10:00:00Z", "active");
  r2.created_by = "admin";
  a.releases["web"] = {r2, r1};

  api::Process process;
  process.instance_id = "web-1";
  process.pid = 4242;
  process.release_id = "r2";
  process.state = "running";
  process.assigned_ports = {8080};
  process.restart_count = 2;
  a.processes["web"] = {process};

  api::ServiceResources resources;
  resources.cpu = {1.0f, 2.5f, 3.0f};
  resources.memory = {100.0f, 120.0f, 110.0f};
  resources.net_rx = {5.0f, 6.0f};
  resources.net_tx = {1.0f, 2.0f};
  // The latest values repeat the last points of their series, 3.0 and 110.0; nothing here derives
  // one from the other.
  resources.latest_cpu = 3.0;
  resources.latest_memory = 110.0;
  a.resource_stats["web"] = resources;
  // "worker" has an entry that holds no value, which is not the same as "cache", which has no
  // entry at all.
  a.resource_stats["worker"] = std::nullopt;
  api::ServiceActivity activity;
  activity.activity = {4.0f, 8.0f, 6.0f};
  activity.top_metrics = {{"http_requests", 120, 7.5}, {"queue_depth", 30, std::nullopt}};
  a.activity["web"] = activity;

  api::PackageSummary package;
  package.name = "tools";
  package.description = "command line tools";
  package.latest_version = "2.0";
  package.targets = {"x86_64-linux", "aarch64-linux"};
  // The package is copied into the list, so its targets can still be read for the detail below.
  a.packages = {package};
  api::PackageArtifact artifact;
  artifact.version = "2.0";
  artifact.target = "x86_64-linux";
  artifact.executable_name = "tool";
  artifact.uploaded_at = "2026-12-02T08:00:00Z";
  api::PackageDetail package_detail;
  package_detail.name = "tools";
  package_detail.latest_version = "2.0";
  package_detail.targets = package.targets;
  // One artifact for two targets: the package lists aarch64-linux but has no file for it.
  package_detail.artifacts = {artifact};
  a.package_details["tools"] = package_detail;

  api::ExternalUpstream upstream;
  upstream.id = "legacy";
  upstream.domains = {"legacy.example.test"};
  upstream.target = "10.0.0.5:80";
  upstream.protocol = "http";
  upstream.enabled = true;
  a.upstreams = {upstream};

  api::SecretMeta secret;
  secret.id = "db-password";
  secret.group = "database";
  secret.auto_inject = true;
  secret.tags = {"prod"};
  a.secrets = {secret};
  // The same pairing as env_secret_vars in the detail of "web": DB_PASSWORD comes from
  // "db-password".
  a.bindings = {{"web", "db-password", "DB_PASSWORD"}};

  a.metrics_summary = std::vector<api::MetricsSummaryRow>{{"web", 1200, 14, two_days_ago()}};
  a.activity_series = {3.0f, 5.0f, 4.0f};
  a.saved_queries = {{"errors", "SELECT * FROM samples WHERE metric = 'errors'"}};
  a.sql_text = "SELECT service, count(*) AS n FROM samples GROUP BY service";
  api::MetricsTable table;
  table.columns = {"service", "n"};
  // Cells are found by column name, so the keys must match `columns`. The null in the second row
  // puts an empty result beside a number.
  table.rows = {{{"service", json::Value("web")}, {"n", json::Value(1200)}},
                {{"service", json::Value("worker")}, {"n", json::Value(nullptr)}}};
  a.sql_result = table;
  a.sql_generation = 1;

  api::Alert alert;
  alert.id = "a1";
  alert.timestamp = two_days_ago();
  alert.topic = "deploy";
  alert.message = "release r2 activated";
  alert.priority = "high";
  alert.source = "web";
  a.alerts = std::vector<api::Alert>{alert};
  // The count here and alerts_total below both agree with the single alert above.
  a.topics = {{"deploy", 1}};
  a.alerts_total = 1;
  a.traffic_requests = {10.0f, 20.0f};
  a.traffic_errors = {0.0f, 1.0f};
  api::TrafficIp ip;
  ip.ip = "192.0.2.7";
  ip.requests = 30;
  ip.rx_bytes = 1024;
  ip.tx_bytes = 4096;
  ip.top_service = "web";
  a.traffic_ips = {ip};
  return a;
}

// `name` becomes part of the golden file's name, and `set` turns a fresh fixed state into the one
// to show.
struct Case {
  std::string name;
  std::function<void(app::App&)> set;
};

// Each case changes only what its page or overlay needs; "services" changes nothing and so shows
// the page the app starts on. Names must be unique, or two cases would be held against the same
// file. Renaming one also means renaming its three golden files.
std::vector<Case> cases() {
  const auto service_tab = [](app::ServiceTab tab) {
    return [tab](app::App& a) { a.page = app::page::Service{"web", tab}; };
  };
  return {
      {"services", [](app::App&) {}},
      {"service-overview", service_tab(app::ServiceTab::Overview)},
      {"service-logs", service_tab(app::ServiceTab::Logs)},
      {"service-env",
       [](app::App& a) {
         a.page = app::page::Service{"web", app::ServiceTab::Env};
         // The page is assigned directly, so the editor has to be set up by hand here.
         a.init_env_editor("web");
       }},
      {"service-metrics", service_tab(app::ServiceTab::Metrics)},
      {"service-releases", service_tab(app::ServiceTab::Releases)},
      {"service-binaries", service_tab(app::ServiceTab::Binaries)},
      {"service-unmanaged",
       [](app::App& a) {
         a.page = app::page::Service{"cache", {}};
       }},
      {"upstreams", [](app::App& a) { a.page = app::page::Upstreams{}; }},
      {"packages", [](app::App& a) { a.page = app::page::Packages{}; }},
      {"package", [](app::App& a) { a.page = app::page::Package{"tools"}; }},
      {"apps", [](app::App& a) { a.page = app::page::Apps{}; }},
      {"secrets", [](app::App& a) { a.page = app::page::Secrets{}; }},
      {"secret-add",
       [](app::App& a) {
         a.page = app::page::Secrets{};
         a.secret_dialog = app::SecretDialog::Add;
         a.secret_form = {"api-key", "s3cret", "api", "prod,web", true};
       }},
      {"secret-attach",
       [](app::App& a) {
         a.page = app::page::Secrets{};
         a.secret_dialog = app::SecretDialog::Attach;
         // The same values as the binding already in the fixed state.
         a.attach_form = {"web", "db-password", "DB_PASSWORD"};
       }},
      {"secret-rename",
       [](app::App& a) {
         a.page = app::page::Secrets{};
         a.secret_dialog = app::SecretDialog::Rename;
         a.rename_form = {"db-password", "database-password"};
       }},
      {"secret-value",
       [](app::App& a) {
         a.page = app::page::Secrets{};
         a.secret_dialog = app::SecretDialog::Value;
         a.value_dialog.secret_id = "db-password";
         a.value_dialog.revealed = "hunter2";
         a.bindings.push_back({"web", "db-password", "DB_PASS"});  // one service, two names
       }},
      {"alerts", [](app::App& a) { a.page = app::page::Alerts{}; }},
      {"metrics", [](app::App& a) { a.page = app::page::Metrics{}; }},
      {"metrics-save-query",
       [](app::App& a) {
         a.page = app::page::Metrics{};
         a.save_query_open = true;
         a.save_query_name = "per service";
       }},
      {"palette",
       [](app::App& a) {
         a.palette.open = true;
         a.palette.query = "w";
       }},
      {"confirm-binary",
       [](app::App& a) {
         a.page = app::page::Service{"web", app::ServiceTab::Binaries};
         // Refers to the binary "b1" that fixed_app() lists under "web".
         a.binary_pending_delete = app::BinaryRef{"web", "b1"};
       }},
      {"confirm-upstream",
       [](app::App& a) {
         a.page = app::page::Upstreams{};
         a.upstream_pending_remove = "legacy";
       }},
      {"confirm-secret",
       [](app::App& a) {
         a.page = app::page::Secrets{};
         a.secret_pending_delete = "db-password";
       }},
      {"confirm-package-version",
       [](app::App& a) {
         a.page = app::page::Package{"tools"};
         // Name, version and target together match the one artifact in the details of "tools".
         a.package_version_pending_delete = app::PackageVersionRef{"tools", "2.0", "x86_64-linux"};
       }},
      {"offline", [](app::App& a) { a.connection_error = "connection refused"; }},
      {"login", [](app::App& a) { a.login_form = pages::login::LoginForm::make(); }},
      {"login-error",
       [](app::App& a) {
         a.login_form = pages::login::LoginForm::make();
         // The form is reached through `->`, so it has to be made first.
         a.login_form->username = "admin";
         a.login_form->status = std::string("wrong user name or password");
       }},
  };
}

// Times of day from the clock (the metrics page's last sample) read alike.
std::string steady(std::string dump) {
  // The pattern ends in a space and a bracket, so "14:03:27 (" becomes "hh:mm:ss (", while a log
  // line's "10:00:01" without a bracket after it is still compared digit by digit. Being static,
  // it is compiled once for all dumps.
  static const std::regex time_of_day("[0-9]{2}:[0-9]{2}:[0-9]{2} \\(");
  return std::regex_replace(dump, time_of_day, "hh:mm:ss (");
}

// Each case is built at each size from a state of its own, so nothing one build changes in the app
// can reach the next.
TEST(PageTrees, EveryPageBuildsItsGoldenTree) {
  for (const Case& c : cases()) {
    // The first pair gives the list its type. The sizes are floats, yet whole ones print without a
    // fraction, as in "services-80x24.txt".
    for (const auto& [width, height] : {std::pair{56.0f, 20.0f}, {80.0f, 24.0f}, {160.0f, 48.0f}}) {
      app::App a = fixed_app();
      c.set(a);
      ui::FrameArena arena;
      // The guard needs a name: an unnamed one would end with its own statement, before the tree
      // is built. It lasts to the end of the loop body, so the dump is covered too.
      const ui::CellMeasuring in_cells(true);
      const auto root = pages::root_view_untimed({arena, a, width, height, a.theme()});
      const std::string name = fmt::format("{}-{}x{}.txt", c.name, width, height);
      SCOPED_TRACE(name);
      orvexfe::testkit::expect_own_focus_ids(root.node());
      // The dump goes through steady() before it is compared, so the golden files must hold
      // "hh:mm:ss (" as well. A difference fails by EXPECT, and the loop goes on to report the
      // other trees in the same run.
      const std::string diff =
          test_support::golden_check(std::string(ORVEXFE_GOLDEN_DIR) + "/" + name,
                                     steady(test_support::dump_tree(root.node(), message_name)));
      EXPECT_TRUE(diff.empty()) << diff;
    }
  }
}

}  // namespace page_trees
