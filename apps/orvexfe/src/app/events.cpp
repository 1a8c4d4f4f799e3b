// Applying the worker's events to the state: caches, lists, flags, toasts
// and the few follow-up commands.

#include <algorithm>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "fmt/format.h"
#include "gfx-window/shell.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/apps.hpp"
#include "orvexfe/pages/metrics/result.hpp"

namespace orvexfe::app {

using ui_components::toast::ToastLevel;
using worker::WorkerCommand;
using worker::WorkerEvent;

ConnectivityRow connectivity_row(const api::ConnectivityTarget& target) {
  return ConnectivityRow{target.last_latency_ms ? target.last_latency_ms : target.avg_latency_ms, target.name,
                         target.uptime_pct, target.outages.size(), target.current_up.value_or(true)};
}

void App::report_connection_error(api::ApiError error) {
  std::string text = error.display();
  if (!connection_error || *connection_error != text) toasts.push(ToastLevel::Error, text);
  connection_error = std::move(text);
}

void App::apply_status(std::expected<api::StatusResponse, api::ApiError> result) {
  if (!result) {
    report_connection_error(std::move(result.error()));
    return;
  }
  const TextSet spared = std::exchange(acted_upon, {});
  std::vector<api::ServiceStatus>& fresh = result->services;
  if (!services.empty()) {
    // The first previous service of each id.
    std::unordered_map<std::string_view, const api::ServiceStatus*> previous;
    previous.reserve(services.size());
    for (const auto& service : services) previous.try_emplace(service.id, &service);
    std::vector<std::pair<ToastLevel, std::string>> raised;
    for (const auto& service : fresh) {
      if (!service.managed || pending_actions.contains(service.id) || spared.contains(service.id)) continue;
      const auto it = previous.find(service.id);
      if (it == previous.end()) continue;
      if (it->second->running && !service.running)
        raised.emplace_back(ToastLevel::Error, fmt::format("{} stopped", service.name));
      else if (!it->second->running && service.running)
        raised.emplace_back(ToastLevel::Success, fmt::format("{} is running again", service.name));
    }
    for (auto& [level, text] : raised) toasts.push(level, std::move(text));
  }
  // The replaced list goes back to the worker, whose next poll reads over
  // it; the worker needs it only then, so it is not woken for it.
  std::swap(services, fresh);
  if (fresh.capacity() > 0) send_command({WorkerCommand::ReturnStatus{std::move(*result)}}, true);
  connection_error.reset();
  if (metrics_disabled) return;
  // Those on screen first, then the others in list order.
  const std::size_t first = std::min(shown_first, services.size());
  const std::size_t end = std::clamp(shown_end, first, services.size());
  const auto load = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (!resource_stats.contains(services[i].id))
        send_background({WorkerCommand::LoadServiceStats{services[i].id}});
  };
  load(first, end);
  load(0, first);
  load(end, services.size());
}

void App::apply_connectivity(const api::ConnectivityResponse& report) {
  std::vector<ConnectivityRow> rows;
  rows.reserve(report.targets.size());
  for (const auto& target : report.targets) rows.push_back(connectivity_row(target));
  if (!connectivity.empty()) {
    std::unordered_map<std::string_view, const ConnectivityRow*> previous;
    previous.reserve(connectivity.size());
    for (const auto& row : connectivity) previous.try_emplace(row.name, &row);
    for (const auto& row : rows) {
      const auto it = previous.find(row.name);
      if (it == previous.end()) continue;
      if (it->second->up && !row.up)
        toasts.push(ToastLevel::Error, fmt::format("connectivity: {} is down", row.name));
      else if (!it->second->up && row.up)
        toasts.push(ToastLevel::Success, fmt::format("connectivity: {} recovered", row.name));
    }
  }
  connectivity = std::move(rows);
  for (const auto& row : connectivity) {
    if (!row.latency) continue;
    auto& history = latency_history[row.name];
    history.push_back(static_cast<float>(*row.latency));
    if (history.size() > kLatencyHistory) history.pop_front();
  }
}

void App::bindings_answered(std::uint64_t ticket) {
  if (ticket == 0) {  // a look-up of nobody's: the oldest one, as they answer in order
    if (!bindings_loads.empty()) bindings_loads.erase(bindings_loads.begin());
    return;
  }
  std::erase_if(bindings_loads, [&](std::uint64_t load) { return load <= ticket; });
}

void App::apply_new_alerts(std::vector<api::Alert> fresh) {
  std::size_t selected = 0;
  for (const auto& alert : fresh) {
    if (alert.priority == "report") continue;
    ++selected;
    if (selected > 3) continue;
    const bool urgent = alert.priority == "critical" || alert.priority == "high";
    toasts.push(urgent ? ToastLevel::Error : ToastLevel::Info,
                fmt::format("{}: {}", alert.topic, alert.message));
  }
  if (selected > 3) toasts.push(ToastLevel::Info, fmt::format("and {} more alerts", selected - 3));

  auto* list = std::get_if<std::vector<api::Alert>>(&alerts);
  if (!list) return;
  TextSet known;
  known.reserve(list->size() + fresh.size());
  for (const auto& alert : *list) known.insert(alert.id);
  // Walking from the last to the first and inserting each at the front puts
  // them at the head in the event's order: collect in order, then splice once.
  std::vector<api::Alert> head;
  std::vector<bool> take(fresh.size(), false);
  for (std::size_t i = fresh.size(); i-- > 0;) {
    const auto& alert = fresh[i];
    if (alert_topic_filter && alert.topic != *alert_topic_filter) continue;
    if (!known.insert(alert.id).second) continue;
    take[i] = true;
  }
  for (std::size_t i = 0; i < fresh.size(); ++i)
    if (take[i]) head.push_back(std::move(fresh[i]));
  alerts_total += head.size();
  list->insert(list->begin(), std::make_move_iterator(head.begin()), std::make_move_iterator(head.end()));
}

void App::apply_log_page(WorkerEvent::Logs reply) {
  if (reply.page != log_page) return;  // a later request replaced this one
  std::vector<logs::LogLine> lines;
  lines.reserve(reply.reply.items.size());
  for (const auto& item : reply.reply.items) lines.push_back(logs::parse_log_line(item));
  std::uint64_t total = reply.reply.total;
  const page::Service* shown = service_page();
  const auto before = log_lines.find(reply.service_id);
  const bool under_stream = !reply.page && shown && shown->id == reply.service_id;
  // The server may send a line on the stream before or after it answers for
  // the page that holds it: the stream's lines join the page as a
  // connection's do.
  if (under_stream) log_join.restart();
  if (under_stream && log_live_since_load > 0 && before != log_lines.end()) {
    const std::span<const logs::LogLine> kept = before->second;
    const auto streamed = kept.last(std::min(log_live_since_load, kept.size()));
    const auto fresh = streamed.subspan(log_join.take(lines, streamed));
    lines.insert(lines.end(), fresh.begin(), fresh.end());
    keep_newest_log_lines(lines);
    log_live_since_load = std::min(log_live_since_load, lines.size());
    total = std::max<std::uint64_t>(total, lines.size());
  }
  log_total = total;
  log_paths = logs::payload_paths(reply.reply.items);
  log_lines.insert_or_assign(std::move(reply.service_id), std::move(lines));
}

void App::handle_event(WorkerEvent event) {
  using E = WorkerEvent;
  std::visit(
      [this]<class T>(T& e) {
        if constexpr (std::is_same_v<T, E::Status>) {
          apply_status(std::move(e.result));
        } else if constexpr (std::is_same_v<T, E::Connectivity>) {
          if (e.report) apply_connectivity(*e.report);
        } else if constexpr (std::is_same_v<T, E::ServiceDetail>) {
          if (!e.detail) return;
          std::string id = e.detail->id;
          details.insert_or_assign(id, std::move(*e.detail));
          const page::Service* shown = service_page();
          if (shown && shown->id == id && shown->tab == ServiceTab::Env) init_env_editor(id);
        } else if constexpr (std::is_same_v<T, E::Logs>) {
          apply_log_page(std::move(e));
        } else if constexpr (std::is_same_v<T, E::ServiceActionDone>) {
          pending_actions.erase(e.service_id);
          acted_upon.insert(std::move(e.service_id));
          toasts.push(ToastLevel::Success, std::move(e.reply));
        } else if constexpr (std::is_same_v<T, E::Notice>) {
          config_reloading = false;
          toasts.push(ToastLevel::Success, std::move(e.reply));
        } else if constexpr (std::is_same_v<T, E::Artifacts>) {
          binaries.insert_or_assign(std::move(e.service_id), std::move(e.artifacts));
        } else if constexpr (std::is_same_v<T, E::ArtifactDeleted> ||
                             std::is_same_v<T, E::PackageVersionDeleted>) {
          toasts.push(ToastLevel::Success, std::move(e.reply));
        } else if constexpr (std::is_same_v<T, E::Releases>) {
          releases.insert_or_assign(std::move(e.service_id), std::move(e.releases));
        } else if constexpr (std::is_same_v<T, E::Processes>) {
          processes.insert_or_assign(std::move(e.service_id), std::move(e.processes));
        } else if constexpr (std::is_same_v<T, E::ServiceStats>) {
          resource_stats.insert_or_assign(std::move(e.service_id), std::move(e.resources));
        } else if constexpr (std::is_same_v<T, E::QueryResult>) {
          query_running = false;
          sql_cells = {};
          ++sql_generation;
          sql_reveal = true;
          if (e.table) {
            const auto& table = sql_result.emplace<api::MetricsTable>(std::move(*e.table));
            sql_cells = {sql_generation, pages::metrics::cell_texts(table)};
          } else {
            sql_result = SqlDisabled{};
          }
        } else if constexpr (std::is_same_v<T, E::Upstreams>) {
          upstreams = std::move(e.upstreams);
        } else if constexpr (std::is_same_v<T, E::Secrets>) {
          secrets = std::move(e.secrets);
        } else if constexpr (std::is_same_v<T, E::SecretBindings>) {
          bindings = std::move(e.bindings);
          bindings_failed = false;
          bindings_answered(e.ticket);
        } else if constexpr (std::is_same_v<T, E::ServiceSecretBindings>) {
          std::erase_if(bindings, [&](const api::SecretBinding& b) { return b.service_id == e.service_id; });
          bindings.insert(bindings.end(), std::make_move_iterator(e.bindings.begin()),
                          std::make_move_iterator(e.bindings.end()));
          send_command({WorkerCommand::LoadService{std::move(e.service_id)}});
        } else if constexpr (std::is_same_v<T, E::SecretSaved>) {
          secret_form = {};
          attach_form = {};
          rename_form = {};
          value_dialog = {};
          secret_dialog = SecretDialog::None;
          secret_pending_delete.reset();
          toasts.push(ToastLevel::Success, std::move(e.reply));
        } else if constexpr (std::is_same_v<T, E::SecretValue>) {
          if (secret_dialog != SecretDialog::Value || value_dialog.secret_id != e.secret_id) return;
          const bool hidden = value_dialog.hide_requested;
          value_dialog.loading = false;
          value_dialog.hide_requested = false;
          if (hidden) return;
          if (e.failed) {
            value_dialog.error = std::move(e.text);
          } else {
            value_dialog.revealed = std::move(e.text);
            value_dialog.error.reset();
          }
        } else if constexpr (std::is_same_v<T, E::Packages>) {
          packages = std::move(e.packages);
          if (std::holds_alternative<page::Apps>(page))
            for (const auto& package : packages)
              if (std::ranges::any_of(package.targets, pages::apps::is_android_target))
                send_command({WorkerCommand::LoadPackage{package.name}});
        } else if constexpr (std::is_same_v<T, E::PackageDetail>) {
          package_details.insert_or_assign(std::move(e.name), std::move(e.detail));
        } else if constexpr (std::is_same_v<T, E::ApkDownloaded>) {
          download_status.reset();
          auto installed = gfx::window::app::install_apk(e.download.path);
          std::error_code ignored;
          std::filesystem::remove(e.download.path, ignored);
          if (installed)
            toasts.push(ToastLevel::Success,
                        fmt::format("confirm the {} install in the system dialog", e.name));
          else
            toasts.push(ToastLevel::Error, fmt::format("install failed: {}", installed.error()));
        } else if constexpr (std::is_same_v<T, E::ServiceMetrics>) {
          if (!e.activity) metrics_disabled = true;
          activity.insert_or_assign(std::move(e.service_id), std::move(e.activity));
        } else if constexpr (std::is_same_v<T, E::EnvSaved>) {
          env_saving = false;
          // Rows of another service's editor are the user's unsaved edits: keep them.
          const page::Service* shown = service_page();
          if (shown && shown->id == e.service_id) env_rows.reset();
          pending_actions.erase(e.service_id);
          toasts.push(ToastLevel::Success, std::move(e.reply));
        } else if constexpr (std::is_same_v<T, E::MetricsSummary>) {
          metrics_disabled = !e.rows;
          metrics_summary = std::move(e.rows);
          if (e.activity) activity_series = std::move(*e.activity);
        } else if constexpr (std::is_same_v<T, E::BinaryUploaded>) {
          uploading = false;
          upload_path.clear();
          pending_actions.erase(e.service_id);
          toasts.push(ToastLevel::Success, std::move(e.reply));
        } else if constexpr (std::is_same_v<T, E::SavedQueries>) {
          saved_queries = std::move(e.queries);
        } else if constexpr (std::is_same_v<T, E::Alerts>) {
          if (!e.alerts) {
            alerts = AlertsError{std::move(e.alerts.error())};
          } else {
            alerts_total = e.alerts->total > 0 ? static_cast<std::uint64_t>(e.alerts->total) : 0;
            alerts = std::move(e.alerts->data);
          }
          topics = std::move(e.topics);
        } else if constexpr (std::is_same_v<T, E::Traffic>) {
          traffic_requests = std::move(e.requests);
          traffic_errors = std::move(e.errors);
          traffic_ips = std::move(e.ips);
        } else if constexpr (std::is_same_v<T, E::NewAlerts>) {
          apply_new_alerts(std::move(e.alerts));
        } else if constexpr (std::is_same_v<T, E::Error>) {
          pending_actions.clear();
          config_reloading = false;
          env_saving = false;
          uploading = false;
          query_running = false;
          download_status.reset();
          if (std::ranges::find(bindings_loads, e.ticket) != bindings_loads.end()) {
            bindings_failed = true;
            bindings_answered(e.ticket);
          }
          // The failed request's notice, where it is not on screen, would
          // show after the refusal: it goes.
          toasts.withdraw(e.ticket);
          // The refusal of the request an open dialog waits for is that dialog's.
          if (e.ticket != 0 && dialog_request && dialog_request->second == e.ticket) {
            const FormDialog dialog = dialog_request->first;
            dialog_request.reset();
            refuse(dialog, e.error.display());
          } else {
            toasts.push(ToastLevel::Error, e.error.display());
          }
        } else {
          static_assert(sizeof(T) == 0, "every event is applied");
        }
      },
      event.kind);
  forget_closed_dialogs();
}

}  // namespace orvexfe::app
