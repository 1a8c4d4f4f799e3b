/*
 * Builds the dashboard from the app state: count tiles, optional metrics and connectivity panels,
 * then the services as a table in compact mode or as a grid of cards. card_grid builds only the
 * rows in the viewport: card_rows derives a window from the kept scroll report, and blank room
 * stands for the rest, so the scrolled length stays that of the full list. Each card carries a
 * hash of its content as cache key. Building a frame also writes to the app, although it is passed
 * as const: the range of cards shown and the table's prepared rows are kept there.
 */
#include "orvexfe/pages/dashboard.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "gfx/num.hpp"
#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/pages/root.hpp"
#include "orvexfe/pages/service/metrics.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui/hash.hpp"
#include "ui_components/form.hpp"
#include "ui_components/table/table.hpp"

namespace orvexfe::pages::dashboard {

namespace {

using ::ui::element::Size;
namespace table = ui_components::table;

El tiles(::ui::View<app::Msg> v, const Theme& theme, const app::App& app, float width) {
  const std::size_t total = app.services.size();
  const auto running =
      static_cast<std::size_t>(std::ranges::count_if(app.services, &api::ServiceStatus::running));
  std::vector<El> cells;
  cells.reserve(3);
  cells.push_back(orvexfe::ui::tile(v, theme, "total services", fmt::format("{}", total)));
  cells.push_back(orvexfe::ui::tile(v, theme, "running", fmt::format("{}", running)));
  cells.push_back(orvexfe::ui::tile(v, theme, "stopped", fmt::format("{}", total - running)));
  return grid(v, std::move(cells), slots_per_row(width, kTileSlot), kGridGap);
}

std::optional<El> activity_panel(::ui::View<app::Msg> v, const Theme& theme, const app::App& app,
                                 float height, bool compact) {
  // One of the two sources is enough for the panel; it is left out when both are missing or
  // metrics are disabled.
  if (app.metrics_disabled || (!app.metrics_summary && app.activity_series.empty())) return std::nullopt;
  // Written as a negated >= so that a NaN height also leaves the panel out.
  if (compact || !(height >= kActivityMinHeight)) return std::nullopt;
  std::optional<El> series;
  if (!app.activity_series.empty())
    series = orvexfe::ui::sparkline(v, app.activity_series, theme.accent()).width(Size::fill(1.0f));
  std::optional<El> summary;
  if (app.metrics_summary) {
    summary = v.column_of(*app.metrics_summary | std::views::take(kSummaryRowsShown),
                          [&](const api::MetricsSummaryRow& row) { return activity_row(v, theme, row); })
                  .width(Size::fixed(38.0f));
  }
  return v
      .column(
          ui_components::form::caption<app::Msg>(v, theme, "metrics · last hour").height(Size::fixed(1.0f)),
          v.row(std::move(series), std::move(summary)).height(Size::fill(1.0f)).gap(2.0f))
      .height(Size::fixed(7.0f))
      .padding(1.0f, 2.0f, 1.0f, 2.0f)
      .gap(1.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

std::optional<El> connectivity_panel(::ui::View<app::Msg> v, const Theme& theme, const app::App& app,
                                     float height, bool compact) {
  if (compact || !(height >= kConnectivityMinHeight) || app.connectivity.empty()) return std::nullopt;
  return v
      .row_of(app.connectivity,
              [&](const app::ConnectivityRow& target) { return connectivity_row(v, theme, app, target); })
      .height(Size::fixed(6.0f))
      .gap(1.0f);
}

El card_grid(::ui::View<app::Msg> v, const Theme& theme, const app::App& app, float width, float height) {
  // The height choice is made once for the whole grid: a single service with a CPU series makes
  // all cards tall, which keeps the row pitch uniform for card_rows.
  const CardContext context{app, v, theme, any_cpu_series(app)};
  const std::size_t slots = slots_per_row(width - kCardMargin, kCardSlot);
  const std::size_t count = app.services.size();
  // Rounds up so that a part-filled last row counts: 7 services in 3 slots are 3 rows.
  const std::size_t rows = count / slots + (count % slots != 0 ? 1 : 0);
  const float pitch = (context.tall ? kTallCardHeight : kCardHeight) + kGridGap;
  const RowWindow shown = card_rows(app.cards_scroll, rows, pitch, height);
  // The height of k rows not built, less the gap the Column puts after their stand-in.
  const auto room = [&](std::size_t k) { return k == 0 ? 0.0f : static_cast<float>(k) * pitch - kGridGap; };
  const std::size_t end = std::min(count, shown.end * slots);
  // With 7 services in 3 slots a window starting at row 3 would begin at index 9; the cut to end
  // makes the range empty instead of reversed.
  app.shown_first = std::min(end, shown.first * slots);
  app.shown_end = end;
  std::vector<El> cards;
  cards.reserve(end - app.shown_first);
  for (std::size_t i = shown.first * slots; i < end; ++i)
    cards.push_back(service_card(context, app.services[i]));
  // The two room values stand for the rows above and below the window. Without them the content
  // would shrink to the built cards and the scroll offset would no longer match the rows.
  return v.scroll(grid(v, std::move(cards), slots, kGridGap, room(shown.first), room(rows - shown.end)))
      .id("services-cards")
      .on_scroll([](::ui::element::ScrollInfo report) { return app::Msg{app::Msg::CardsScrolled{report}}; });
}

El services_table(::ui::View<app::Msg> v, const Theme& theme, const app::App& app) {
  // Built once on first use. The three columns are in the order of the compact cells of
  // service_row.
  static const table::Table kTable{{{"name", Size::fill(1.0f)},
                                    {"status", Size::fixed(10.0f)},
                                    {"uptime", Size::fixed(9.0f), quantity_value}},
                                   "services",
                                   true,
                                   true};
  app::ServicesTableRows& kept = app.services_rows;
  // The rows are rebuilt only when the service list differs from the kept copy. The prepared rows
  // are made from kept.rows and so come second; the copy is stored last, so that a rebuild cut
  // short by an exception is tried again.
  if (kept.services != app.services) {
    kept.rows = services::table_rows(app.services, true);
    kept.prepared = table::PreparedRows(kept.rows);
    kept.services = app.services;
  }
  return kTable.view(::ui::View<table::TableMsg>(v), theme, app.services_table, kept.rows, kept.prepared)
      .map([](table::TableMsg m) { return app::Msg{app::Msg::ServicesTable{std::move(m)}}; });
}

std::string state_text(const api::ServiceStatus& service) {
  if (service.managed) return service.running ? "running" : "stopped";
  return service.enabled ? "routed" : "disabled";
}

std::string uptime_text(const api::ServiceStatus& service) {
  return service.uptime_secs ? format_duration(*service.uptime_secs) : "--";
}

std::string resource_line(const api::ServiceResources& stats) {
  std::string line = fmt::format("cpu {} · mem {}", service::cpu_text(stats.latest_cpu, std::nullopt),
                                 service::memory_text(stats.latest_memory, std::nullopt));
  // Adds the newest sample of each direction, taking 0 for an empty series. The sum must be above
  // 0 for the net part to appear.
  const double net = static_cast<double>(stats.net_rx.empty() ? 0.0f : stats.net_rx.back()) +
                     static_cast<double>(stats.net_tx.empty() ? 0.0f : stats.net_tx.back());
  if (net > 0) line += fmt::format(" · net {}", service::rate_text(net));
  return line;
}

void hash_number(::ui::hash::SipHasher13& h, std::optional<double> value) {
  // The presence byte keeps a missing value apart from a real 0.0, which would otherwise hash the
  // same.
  h.write_u8(value ? 1 : 0);
  h.write_u64(std::bit_cast<std::uint64_t>(value.value_or(0.0)));
}

// Everything a card shows and does, as one number: the key under which its
// layout and its lowered subtree are kept between frames.
std::uint64_t card_key(const CardContext& context, const api::ServiceStatus& service, bool pending,
                       const api::ServiceResources* stats) {
  ::ui::hash::SipHasher13 h;
  // Whatever service_card draws or sends has to be fed in here; a value left out can change while
  // the kept card goes on showing the old one.
  h.write_str("service-card");
  h.write_str(service.id);
  h.write_str(service.name);
  // Eight flags fill the byte, one bit each: managed, enabled and running alone give 1 + 2 + 4 =
  // 7. A ninth would be cut off by the cast and needs a write of its own.
  h.write_u8(static_cast<std::uint8_t>(service.managed | service.enabled << 1 | service.running << 2 |
                                       service.limit_breached << 3 | pending << 4 | context.tall << 5 |
                                       context.app.light << 6 | service.uptime_secs.has_value() << 7));
  h.write_u64(service.uptime_secs.value_or(0));
  for (const auto* ports : {&service.assigned_ports, &service.configured_ports}) {
    // The size goes in before the items, so port 80 as assigned and port 80 as configured give
    // different input although the port numbers are the same.
    h.write_u64(ports->size());
    for (const std::uint16_t port : *ports) h.write_u16(port);
  }
  h.write_u64(service.domains.size());
  for (const auto& domain : service.domains) h.write_str(domain);
  h.write_u8(service.upstream_target ? 1 : 0);
  h.write_str(service.upstream_target.value_or(""));
  h.write_u8(stats != nullptr ? 1 : 0);
  if (stats != nullptr) {
    hash_number(h, stats->latest_cpu);
    hash_number(h, stats->latest_memory);
    for (const auto* series : {&stats->net_rx, &stats->net_tx, &stats->cpu}) {
      h.write_u64(series->size());
      for (const float v : *series) h.write_f32(v);
    }
  }
  return h.finish();
}

}  // namespace

std::size_t slots_per_row(float width, float slot) {
  // A width of 100 with slots of 30 gives 3. The lower bound of 1 also matters to card_grid, which
  // divides by the result.
  const auto n = gfx::num::sat_cast<std::uint64_t>(width / slot);
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(n, 1, kMaxSlots));
}

RowWindow card_rows(const std::optional<::ui::element::ScrollInfo>& scroll, std::size_t rows, float pitch,
                    float height) {
  // Until there is a scroll report the list is taken to be at the top and as high as the page.
  const float top = scroll ? scroll->offset.y : 0.0f;
  const float span = scroll ? scroll->viewport.y : height;
  const auto total = static_cast<std::uint64_t>(rows);
  // With top 25, span 40 and pitch 10 this gives first 2 and end ceil(65 / 10) = 7, so rows 2 to 6
  // are built. Limiting first to total also keeps the bounds of the clamp below in order, which
  // std::clamp requires.
  const std::uint64_t first = std::min(gfx::num::sat_cast<std::uint64_t>(top / pitch), total);
  // A negative offset counts as 0 here, so pulling past the top does not shorten the window.
  const std::uint64_t end = std::clamp(
      gfx::num::sat_cast<std::uint64_t>(std::ceil((gfx::num::max(top, 0.0f) + span) / pitch)), first, total);
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(end)};
}

bool any_cpu_series(const app::App& app) {
  return std::ranges::any_of(app.services, [&](const api::ServiceStatus& service) {
    const auto* stats = lookup(app.resource_stats, service.id);
    return stats != nullptr && *stats && !(*stats)->cpu.empty();
  });
}

El view(::ui::View<app::Msg> v, const app::App& app, float width, float height, bool compact) {
  const Theme& theme = app.theme();
  El tile_grid = tiles(v, theme, app, width);
  std::optional<El> activity = activity_panel(v, theme, app, height, compact);
  std::optional<El> connectivity = connectivity_panel(v, theme, app, height, compact);
  // An empty list has two readings: with a connection error its text is shown, otherwise the page
  // says it is still waiting.
  El services =
      app.services.empty()
          ? (app.connection_error
                 ? orvexfe::ui::empty_state(v, theme, "Cannot reach the server", *app.connection_error)
                 : orvexfe::ui::empty_state(
                       v, theme, "No services",
                       "Waiting for /api/status — check the connection and credentials."))
      : compact ? services_table(v, theme, app)
                : card_grid(v, theme, app, width, height);
  return v
      .column(std::move(tile_grid), std::move(activity), std::move(connectivity),
              std::move(services).height(Size::fill(1.0f)))
      .gap(1.0f);
}

El service_card(const CardContext& context, const api::ServiceStatus& service) {
  const ::ui::View<app::Msg> v = context.v;
  const Theme& theme = context.theme;
  const bool pending = context.app.pending_actions.contains(service.id);

  std::string detail;
  if (service.managed) {
    const auto ports = port_list(service);
    detail = fmt::format(
        "{} · {}", ports ? fmt::format("port {}", *ports) : "no port",
        service.uptime_secs ? fmt::format("up {}", format_duration(*service.uptime_secs)) : "down");
  } else {
    detail = fmt::format("routes to {}", service.upstream_target ? *service.upstream_target : "--");
  }

  std::optional<El> over_limit;
  if (service.limit_breached) over_limit = status_chip(v, theme, "over limit", ChipTone::Warning);
  std::optional<El> action_button;
  // The button is held back while an action is pending, so a second one cannot be sent from the
  // card meanwhile; an unmanaged service has none.
  if (service.managed && !pending) {
    const auto action = service.running ? api::ServiceAction::Stop : api::ServiceAction::Start;
    action_button =
        orvexfe::ui::text_button(v, theme, {"card-action", service.id}, service.running ? "stop" : "start",
                                 theme.accent(), app::Msg{app::Msg::ServiceAction{service.id, action}});
  }

  const auto* found = lookup(context.app.resource_stats, service.id);
  // Null when there is no entry or an empty one; both the resource line and the graph are then
  // left out.
  const api::ServiceResources* stats = found != nullptr && *found ? &**found : nullptr;
  std::optional<El> resources;
  std::optional<El> cpu;
  if (stats != nullptr) {
    resources = v.text(resource_line(*stats)).height(Size::fixed(1.0f)).text_color(theme.muted());
    if (!stats->cpu.empty())
      cpu = orvexfe::ui::sparkline(v, stats->cpu, theme.accent()).height(Size::fill(1.0f));
  }
  // The fixed height has to agree with the pitch in card_grid, which computes the visible rows
  // without measuring them. The key is made from the same service, pending state and stats as used
  // above.
  return v
      .column(
          v.row(v.text(service.name).width(Size::fill(1.0f)).bold(), std::move(over_limit),
                service_state_chip(v, theme, service, pending))
              .height(Size::fixed(1.0f))
              .gap(1.0f),
          v.text(join_or(service.domains, "no domains")).height(Size::fixed(1.0f)).text_color(theme.muted()),
          v.row(v.text(detail).width(Size::fill(1.0f)).text_color(theme.muted()), std::move(action_button))
              .height(Size::fixed(1.0f))
              .gap(1.0f),
          std::move(resources), std::move(cpu))
      .cache_key(card_key(context, service, pending, stats))
      .width(Size::fill(1.0f))
      .height(Size::fixed(context.tall ? kTallCardHeight : kCardHeight))
      .padding(1.0f)
      .gap(0.5f)
      .background(theme.panel())
      .radius(theme.radius)
      .id("service-card", service.id)
      .on_click(app::Msg{app::Msg::OpenService{service.id}});
}

std::vector<std::string> service_row(const api::ServiceStatus& service, bool compact) {
  if (compact) return {service.name, state_text(service), uptime_text(service)};
  // Ports win over the upstream target, and "--" stands in when there is neither.
  std::string target = port_list(service).value_or(service.upstream_target.value_or("--"));
  return {service.name,      state_text(service),  service.pid ? fmt::format("{}", *service.pid) : "--",
          std::move(target), uptime_text(service), join_or(service.domains, "")};
}

El activity_row(::ui::View<app::Msg> v, const Theme& theme, const api::MetricsSummaryRow& row) {
  return v
      .row(v.text(row.service).width(Size::fill(1.0f)),
           v.text(fmt::format("{} samples · {} metrics", format_count(row.samples), row.metrics))
               .text_color(theme.muted()))
      .height(Size::fixed(1.0f))
      .gap(1.0f);
}

El connectivity_row(::ui::View<app::Msg> v, const Theme& theme, const app::App& app,
                    const app::ConnectivityRow& row) {
  const std::string latency = row.latency ? fmt::format("{:.1f} ms", *row.latency) : "--";
  // Stays empty for a target without recorded latencies; the sparkline is still built and keeps
  // its place.
  std::vector<float> history;
  if (const auto* found = lookup(app.latency_history, row.name)) {
    history.assign(found->begin(), found->end());
  }
  return v
      .column(v.row(v.text(row.name), row.up ? status_chip(v, theme, "up", ChipTone::Success)
                                             : status_chip(v, theme, "down", ChipTone::Danger))
                  .height(Size::fixed(1.0f))
                  .gap(1.0f),
              v.text(fmt::format("{} · {:.2f}% · {} outages", latency, row.uptime, row.outages))
                  .height(Size::fixed(1.0f))
                  .text_color(theme.muted()),
              orvexfe::ui::sparkline(v, std::move(history), theme.accent()).height(Size::fill(1.0f)))
      .width(Size::fill(1.0f))
      .padding(1.0f, 2.0f, 1.0f, 2.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

}  // namespace orvexfe::pages::dashboard
