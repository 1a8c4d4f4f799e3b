// The overview tab: the service's facts, its last hour of telemetry and, when
// wide, its most recent log lines with a way to the logs tab.

#include "orvexfe/pages/service/overview.hpp"

#include <algorithm>
#include <ranges>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/pages/service/logs.hpp"
#include "orvexfe/pages/service/rows.hpp"
#include "orvexfe/pages/service/tabs.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/form.hpp"

namespace orvexfe::pages::service {

namespace {

using ::ui::element::ScrollTarget;
using ::ui::element::Size;
using Msg = app::Msg;
using View = ::ui::View<Msg>;
using ui_components::form::caption;

constexpr std::size_t kRecentLines = 8;
// The recent-logs card never gets less than its padding, its header row and
// gap and three log lines: where the cards above take the height, the
// page scrolls instead.
constexpr float kRecentLogsMinHeight = 2.0f + 2.0f + 3.0f;
constexpr std::size_t kListedMetrics = 2;
// From this page width on the facts and activity cards stand side by side,
// where each fact of the two-column facts card keeps at least 16 cells of
// value: half the page less a gap, the card's padding, half the columns'
// gap and the 10-cell label with its gap.
constexpr float kFactValueKept = 16.0f;
constexpr float kSideBySideWidth = 2.0f * (2.0f * (kFactValueKept + 11.0f) + 2.0f + 2.0f) + 1.0f;

const api::Process* first_process(const app::App& app, std::string_view id) {
  const auto* list = lookup(app.processes, id);
  return list == nullptr || list->empty() ? nullptr : &list->front();
}

// An overview card: the children in a padded column on the panel colour.
template <class... C>
El overview_panel(View v, const Theme& theme, C&&... children) {
  return v.column(std::forward<C>(children)...)
      .padding(1.0f)
      .gap(1.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

El recent_logs(const TabContext& c) {
  const View v = c.v;
  const std::string& id = c.service.id;
  El header =
      v.row(caption<Msg>(v, c.theme, "recent logs"),
            v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)),
            orvexfe::ui::text_button(v, c.theme, "overview-open-logs", "open logs \u2192", c.theme.accent(),
                                     Msg{Msg::SelectServiceTab{app::ServiceTab::Logs}}))
          .height(Size::fixed(1.0f))
          .gap(1.0f);
  const auto* lines = lookup(c.app.log_lines, id);
  if (lines == nullptr || lines->empty())
    return overview_panel(v, c.theme, std::move(header), caption<Msg>(v, c.theme, "no recent log lines"))
        .height(Size::fill(1.0f));
  const auto recent = std::span(*lines).last(std::min(lines->size(), kRecentLines));
  return overview_panel(
             v, c.theme, std::move(header),
             v.scroll(
                  v.column_of(recent, [&](const logs::LogLine& line) { return log_row(v, c.theme, line); }))
                 .id("overview-logs", id)
                 .height(Size::fill(1.0f))
                 .scroll_to(ScrollTarget::end()))
      .height(Size::fill(1.0f))
      .min_height(kRecentLogsMinHeight);
}

}  // namespace

std::string release_text(const app::App& app, std::string_view service_id) {
  if (const auto* releases = lookup(app.releases, service_id)) {
    const auto active = std::ranges::find(*releases, std::string_view("active"), &api::Release::status);
    if (active != releases->end()) return active->id;
  }
  if (const api::Process* process = first_process(app, service_id); process && process->release_id)
    return *process->release_id;
  return std::string(kAbsent);
}

El facts_card(View v, const app::App& app, const api::ServiceStatus& service, bool wide) {
  const Theme& theme = app.theme();
  const auto fact = [&](std::string_view label, std::string_view value) {
    return fact_row(v, theme, label, value);
  };
  const api::Process* process = first_process(app, service.id);

  El id = fact("id", service.id);
  El pid = fact("pid", service.pid ? fmt::format("{}", *service.pid) : std::string(kAbsent));
  El uptime =
      fact("uptime", service.uptime_secs ? format_duration(*service.uptime_secs) : std::string(kAbsent));
  El port = fact("ports", join_or(port_texts(listened_ports(service)), "none"));
  El domains = fact("domains", join_or(service.domains, "none"));
  El release = fact("release", release_text(app, service.id));
  El restarts = fact("restarts", process ? fmt::format("{}", process->restart_count) : std::string(kAbsent));
  El last = upstream_or_args_fact({service, v, theme, lookup(app.details, service.id)});

  if (!wide)
    return overview_panel(v, theme, std::move(id), std::move(pid), std::move(uptime), std::move(port),
                          std::move(domains), std::move(release), std::move(restarts), std::move(last));
  return overview_panel(
      v, theme,
      v.row(v.column(std::move(id), std::move(pid), std::move(uptime), std::move(port), std::move(domains))
                .width(Size::fill(1.0f))
                .gap(1.0f),
            v.column(std::move(release), std::move(restarts), std::move(last))
                .width(Size::fill(1.0f))
                .gap(1.0f))
          .gap(2.0f));
}

El activity_card(View v, const app::App& app, std::string_view service_id, float chart_height) {
  const Theme& theme = app.theme();
  const auto card = [&](auto... body) {
    return overview_panel(v, theme,
                          caption<Msg>(v, theme, "samples/minute \u00b7 last hour").height(Size::fixed(1.0f)),
                          std::move(body)...);
  };
  const auto* telemetry = lookup(app.activity, service_id);
  if (telemetry == nullptr)
    return card(
        caption<Msg>(v, theme, app.metrics_disabled ? "metrics disabled on the server" : "loading\u2026"));
  if (!*telemetry) return card(caption<Msg>(v, theme, "metrics disabled on the server"));
  const api::ServiceActivity& data = **telemetry;
  if (data.activity.empty() && data.top_metrics.empty())
    return card(caption<Msg>(v, theme, "no samples in the last hour"));
  const auto metric_line = [&](const api::MetricRow& metric) {
    return v
        .row(v.text(metric.metric).width(Size::fill(1.0f)),
             caption<Msg>(
                 v, theme,
                 metric.last_value ? fmt::format("{:.4f}", *metric.last_value) : std::string(kAbsent)))
        .height(Size::fixed(1.0f))
        .gap(1.0f);
  };
  return card(orvexfe::ui::sparkline(v, data.activity, theme.accent()).height(Size::fixed(chart_height)))
      .children(data.top_metrics | std::views::take(kListedMetrics) | std::views::transform(metric_line));
}

El overview_tab(const TabContext& c) {
  const View v = c.v;
  const std::string& id = c.service.id;
  if (c.compact) {
    // The page keys the body itself, so the scroll keeps its own key one level down.
    return v.column(
        v.scroll(
             v.column(facts_card(v, c.app, c.service, false), activity_card(v, c.app, id, 5.0f)).gap(1.0f))
            .id("overview", id)
            .height(Size::fill(1.0f)));
  }
  El facts = facts_card(v, c.app, c.service, true).width(Size::fill(1.0f));
  El activity = activity_card(v, c.app, id, 7.0f).width(Size::fill(1.0f));
  if (c.width < kSideBySideWidth) {
    // Side by side the facts would keep too little of their values: the
    // cards go one under the other and the page scrolls.
    return v.column(std::move(facts), std::move(activity), recent_logs(c)).gap(1.0f);
  }
  // The row is as tall as the taller card, so neither runs into the logs.
  return v.column(v.row(std::move(facts), std::move(activity)).gap(1.0f), recent_logs(c)).gap(1.0f);
}

}  // namespace orvexfe::pages::service
