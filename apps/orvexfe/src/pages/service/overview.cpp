// The overview tab: the service's facts, its last hour of telemetry and, when
// wide, its most recent log lines with a way to the logs tab.

#include "orvexfe/pages/service/overview.hpp"

#include <algorithm>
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
using ui_components::form::caption;

constexpr std::size_t kRecentLines = 8;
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

El overview_panel(::ui::FrameArena& arena, const Theme& theme) {
  return El::column(arena).padding(1.0f).gap(1.0f).background(theme.panel()).radius(theme.radius);
}

El recent_logs(const TabContext& c) {
  const std::string& id = c.service.id;
  El header = El::row(c.arena)
                  .height(Size::fixed(1.0f))
                  .gap(1.0f)
                  .child(caption<Msg>(c.arena, c.theme, "recent logs"))
                  .child(El::spacer(c.arena).width(Size::fill(1.0f)).height(Size::fill(1.0f)))
                  .child(orvexfe::ui::text_button(c.arena, c.theme, "overview-open-logs", "open logs \u2192",
                                                  c.theme.accent(),
                                                  Msg{Msg::SelectServiceTab{app::ServiceTab::Logs}}));
  El out = overview_panel(c.arena, c.theme).height(Size::fill(1.0f)).child(std::move(header));
  const auto* lines = lookup(c.app.log_lines, id);
  if (lines == nullptr || lines->empty())
    return std::move(out).child(caption<Msg>(c.arena, c.theme, "no recent log lines"));
  El rows = El::column(c.arena);
  for (auto it = lines->end() - static_cast<std::ptrdiff_t>(std::min(lines->size(), kRecentLines));
       it != lines->end(); ++it)
    rows.child(log_row(c.arena, c.theme, *it));
  return std::move(out).child(El::scroll(c.arena, std::move(rows))
                                  .id("overview-logs", id)
                                  .height(Size::fill(1.0f))
                                  .scroll_to(ScrollTarget::end()));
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

El facts_card(::ui::FrameArena& arena, const app::App& app, const api::ServiceStatus& service, bool wide) {
  const Theme& theme = app.theme();
  const auto fact = [&](std::string_view label, std::string_view value) {
    return fact_row(arena, theme, label, value);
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
  El last = upstream_or_args_fact({service, arena, theme, lookup(app.details, service.id)});

  El card = overview_panel(arena, theme);
  if (!wide) {
    for (El* e : {&id, &pid, &uptime, &port, &domains, &release, &restarts, &last}) card.child(std::move(*e));
    return card;
  }
  El left = El::column(arena).width(Size::fill(1.0f)).gap(1.0f);
  for (El* e : {&id, &pid, &uptime, &port, &domains}) left.child(std::move(*e));
  El right = El::column(arena).width(Size::fill(1.0f)).gap(1.0f);
  for (El* e : {&release, &restarts, &last}) right.child(std::move(*e));
  return std::move(card).child(El::row(arena).gap(2.0f).child(std::move(left)).child(std::move(right)));
}

El activity_card(::ui::FrameArena& arena, const app::App& app, std::string_view service_id,
                 float chart_height) {
  const Theme& theme = app.theme();
  El card =
      overview_panel(arena, theme)
          .child(caption<Msg>(arena, theme, "samples/minute \u00b7 last hour").height(Size::fixed(1.0f)));
  const auto* telemetry = lookup(app.activity, service_id);
  if (telemetry == nullptr)
    return std::move(card).child(caption<Msg>(
        arena, theme, app.metrics_disabled ? "metrics disabled on the server" : "loading\u2026"));
  if (!*telemetry) return std::move(card).child(caption<Msg>(arena, theme, "metrics disabled on the server"));
  const api::ServiceActivity& data = **telemetry;
  if (data.activity.empty() && data.top_metrics.empty())
    return std::move(card).child(caption<Msg>(arena, theme, "no samples in the last hour"));
  card.child(orvexfe::ui::sparkline(arena, data.activity, theme.accent()).height(Size::fixed(chart_height)));
  for (std::size_t i = 0; i < std::min(data.top_metrics.size(), kListedMetrics); ++i) {
    const api::MetricRow& metric = data.top_metrics[i];
    card.child(El::row(arena)
                   .height(Size::fixed(1.0f))
                   .gap(1.0f)
                   .child(El::text(arena, metric.metric).width(Size::fill(1.0f)))
                   .child(caption<Msg>(arena, theme,
                                       metric.last_value ? fmt::format("{:.4f}", *metric.last_value)
                                                         : std::string(kAbsent))));
  }
  return card;
}

El overview_tab(const TabContext& c) {
  const std::string& id = c.service.id;
  if (c.compact) {
    El column = El::column(c.arena)
                    .gap(1.0f)
                    .child(facts_card(c.arena, c.app, c.service, false))
                    .child(activity_card(c.arena, c.app, id, 5.0f));
    // The page keys the body itself, so the scroll keeps its own key one level down.
    return El::column(c.arena).child(
        El::scroll(c.arena, std::move(column)).id("overview", id).height(Size::fill(1.0f)));
  }
  El facts = facts_card(c.arena, c.app, c.service, true).width(Size::fill(1.0f));
  El activity = activity_card(c.arena, c.app, id, 7.0f).width(Size::fill(1.0f));
  El out = El::column(c.arena).gap(1.0f);
  if (c.width < kSideBySideWidth) {
    // Side by side the facts would keep too little of their values: the
    // cards go one under the other and the page scrolls.
    return std::move(out).child(std::move(facts)).child(std::move(activity)).child(recent_logs(c));
  }
  // The row is as tall as the taller card, so neither runs into the logs.
  El cards = El::row(c.arena).gap(1.0f).child(std::move(facts)).child(std::move(activity));
  return std::move(out).child(std::move(cards)).child(recent_logs(c));
}

}  // namespace orvexfe::pages::service
