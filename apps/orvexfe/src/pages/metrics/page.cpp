// The metrics page: the activity card, the traffic card and the SQL console.

#include "orvexfe/pages/metrics/page.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "gfx/input.hpp"
#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/metrics/result.hpp"
#include "orvexfe/pages/service/metrics.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/form.hpp"
#include "ui_components/icons.hpp"

namespace orvexfe::pages::metrics {

namespace {

using app::Msg;
using gfx::input::Key;
using ::ui::element::Align;
using ::ui::element::Size;

constexpr std::size_t kSummaryRows = 12;
constexpr std::size_t kClientRows = 8;
constexpr std::int64_t kDaySeconds = 86400;
constexpr std::string_view kCrossIcon = ui_components::icons::close.path;

El caption(::ui::FrameArena& arena, const Theme& theme, std::string_view text) {
  return ui_components::form::caption<Msg>(arena, theme, text).height(Size::fixed(1.0f));
}

El card(::ui::FrameArena& arena, const Theme& theme, std::string_view title) {
  return El::column(arena)
      .padding(1.0f, 2.0f, 1.0f, 2.0f)
      .gap(1.0f)
      .background(theme.panel())
      .radius(theme.radius)
      .child(caption(arena, theme, title));
}

El table_row(::ui::FrameArena& arena) { return El::row(arena).height(Size::fixed(1.0f)).gap(1.0f); }

El sparkline(::ui::FrameArena& arena, std::vector<float> values, gfx::Color colour) {
  return orvexfe::ui::sparkline(arena, std::move(values), colour);
}

// ---- activity

El summary_table(::ui::FrameArena& arena, const Theme& theme, const std::vector<api::MetricsSummaryRow>& rows,
                 bool compact) {
  const Size last_seen = Size::fixed(compact ? 8.0f : 20.0f);
  El table = El::column(arena).child(table_row(arena)
                                         .child(caption(arena, theme, "service").width(Size::fill(1.0f)))
                                         .child(caption(arena, theme, "samples").width(Size::fixed(10.0f)))
                                         .child(caption(arena, theme, "metrics").width(Size::fixed(9.0f)))
                                         .child(caption(arena, theme, "last seen").width(last_seen)));
  const std::int64_t now = wall_clock_ms();
  for (const api::MetricsSummaryRow& row : std::span(rows).first(std::min(rows.size(), kSummaryRows))) {
    table.child(
        table_row(arena)
            .child(El::text(arena, row.service).width(Size::fill(1.0f)))
            .child(caption(arena, theme, fmt::format("{}", row.samples)).width(Size::fixed(10.0f)))
            .child(caption(arena, theme, fmt::format("{}", row.metrics)).width(Size::fixed(9.0f)))
            .child(caption(arena, theme, last_seen_text(row.last_ts, now, compact)).width(last_seen)));
  }
  return table;
}

El activity_card(::ui::FrameArena& arena, const app::App& app, const Theme& theme, bool compact) {
  El out = card(arena, theme, "activity \u00b7 last hour");
  if (!app.activity_series.empty())
    out.child(sparkline(arena, app.activity_series, theme.accent())
                  .width(Size::fill(1.0f))
                  .height(Size::fixed(5.0f)));
  if (!app.metrics_summary) {
    out.child(service::busy_line(arena, theme, "loading the last hour\u2026"));
  } else if (app.metrics_summary->empty()) {
    out.child(caption(arena, theme, "no samples yet \u2014 waiting for the first pushes"));
  } else {
    out.child(summary_table(arena, theme, *app.metrics_summary, compact));
  }
  return out;
}

// ---- traffic

std::string signed_count(std::int64_t n) { return fmt::format("{}", n); }

std::string byte_text(std::int64_t bytes) {
  return format_bytes(static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)));
}

El clients_table(::ui::FrameArena& arena, const Theme& theme, const std::vector<api::TrafficIp>& clients,
                 bool compact) {
  const Size address = Size::fixed(compact ? 16.0f : 24.0f);
  const Size number = Size::fixed(9.0f);
  El table = El::column(arena).child(table_row(arena)
                                         .child(caption(arena, theme, "top clients").width(address))
                                         .child(caption(arena, theme, "requests").width(number))
                                         .child(caption(arena, theme, "in").width(number))
                                         .child(caption(arena, theme, "out").width(number))
                                         .child(caption(arena, theme, "mostly to").width(Size::fill(1.0f))));
  for (const api::TrafficIp& c : std::span(clients).first(std::min(clients.size(), kClientRows))) {
    table.child(table_row(arena)
                    .child(El::text(arena, c.ip).width(address))
                    .child(caption(arena, theme, signed_count(c.requests)).width(number))
                    .child(caption(arena, theme, byte_text(c.rx_bytes)).width(number))
                    .child(caption(arena, theme, byte_text(c.tx_bytes)).width(number))
                    .child(caption(arena, theme, c.top_service).width(Size::fill(1.0f))));
  }
  return table;
}

std::optional<El> traffic_card(::ui::FrameArena& arena, const app::App& app, const Theme& theme,
                               bool compact) {
  const bool series = !app.traffic_requests.empty() || !app.traffic_errors.empty();
  if (!series && app.traffic_ips.empty()) return std::nullopt;
  El out = card(arena, theme, "traffic \u00b7 last hour");
  if (series) {
    out.child(
        El::row(arena)
            .gap(2.0f)
            .child(labelled_sparkline(arena, theme, "requests/min", app.traffic_requests, theme.accent()))
            .child(labelled_sparkline(arena, theme, "errors/min", app.traffic_errors, theme.danger())));
  }
  if (!app.traffic_ips.empty()) out.child(clients_table(arena, theme, app.traffic_ips, compact));
  return out;
}

// ---- console

El input_row(::ui::FrameArena& arena, const app::App& app, bool blank) {
  return El::row(arena)
      .height(Size::fixed(3.0f))
      .gap(1.0f)
      .cross_align(Align::Center)
      .child(El::text_input(arena, app.sql_text,
                            [](std::string text) { return Msg{Msg::SetSql{std::move(text)}}; })
                 .placeholder("SELECT \u2026 FROM samples \u2014 ctrl+enter or run")
                 .id("metrics-sql")
                 .width(Size::fill(1.0f))
                 .on_key(Key::Enter, Msg{Msg::RunQuery{}}))
      .child(El::button(arena, app.query_running ? "running\u2026" : "run", Msg{Msg::RunQuery{}})
                 .id("metrics-run")
                 .disabled(app.query_running || blank))
      .child(El::button(arena, "save", Msg{Msg::OpenSaveQuery{}}).id("metrics-save").disabled(blank));
}

El saved_queries(::ui::FrameArena& arena, const Theme& theme, const std::vector<api::SavedQuery>& queries) {
  El row = El::row(arena)
               .height(Size::fixed(3.0f))
               .gap(1.0f)
               .cross_align(Align::Center)
               .child(caption(arena, theme, "saved"));
  for (const api::SavedQuery& q : queries) {
    row.child(El::button(arena, q.name, Msg{Msg::UseSavedQuery{q.name}}).id("saved-query", q.name));
    row.child(orvexfe::ui::icon_button(arena, theme, "saved-query-del", kCrossIcon,
                                       Msg{Msg::DeleteSavedQuery{q.name}}, 1.5f)
                  .id("saved-query-del", q.name));
  }
  return El::scroll(arena, std::move(row)).horizontal().id("saved-queries").height(Size::fixed(3.0f));
}

El examples(::ui::FrameArena& arena) {
  El row = El::row(arena).height(Size::fixed(3.0f)).gap(1.0f).cross_align(Align::Center);
  for (std::size_t i = 0; i < kExamples.size(); ++i) {
    row.child(El::button(arena, kExamples[i].label, Msg{Msg::SetSql{std::string(kExamples[i].sql)}})
                  .id("metrics-example", i));
  }
  return row;
}

El result_area(::ui::FrameArena& arena, const app::App& app, const Theme& theme, float width) {
  return std::visit(
      [&](const auto& result) -> El {
        using R = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<R, app::SqlNotRun>)
          return caption(arena, theme, "run a query to see results");
        if constexpr (std::is_same_v<R, app::SqlDisabled>)
          return caption(arena, theme, "metrics disabled on the server");
        if constexpr (std::is_same_v<R, api::MetricsTable>) {
          const app::SqlCells& cells = app.sql_cells;
          if (cells.generation == app.sql_generation && cells.texts.size() == result.rows.size())
            return result_view(arena, result, cells.texts, theme, width);
          return result_view(arena, result, theme, width);
        }
      },
      app.sql_result);
}

El console_card(::ui::FrameArena& arena, const app::App& app, const Theme& theme, float width) {
  const bool blank = !filled(app.sql_text);
  El out = card(arena, theme, "sql console \u00b7 read-only over the hot store").height(Size::fill(1.0f));
  out.child(input_row(arena, app, blank));
  if (!app.saved_queries.empty()) out.child(saved_queries(arena, theme, app.saved_queries));
  if (blank) out.child(examples(arena));
  out.child(result_area(arena, app, theme, width));
  return out;
}

}  // namespace

std::string last_seen_text(std::int64_t last_ts, std::int64_t now_ms, bool compact) {
  const std::string age = format_duration(elapsed_seconds(now_ms, last_ts) / 1000);
  if (compact) return age + " ago";
  // Euclidean: a timestamp before the epoch still gives a time of day.
  std::int64_t t = (last_ts / 1000) % kDaySeconds;
  if (t < 0) t += kDaySeconds;
  return fmt::format("{:02}:{:02}:{:02} ({})", t / 3600, t % 3600 / 60, t % 60, age);
}

std::int64_t wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count(), 0);
}

El labelled_sparkline(::ui::FrameArena& arena, const Theme& theme, std::string_view label,
                      std::vector<float> values, gfx::Color colour) {
  return El::column(arena)
      .width(Size::fill(1.0f))
      .gap(0.5f)
      .child(caption(arena, theme, label))
      .child(sparkline(arena, std::move(values), colour).height(Size::fixed(4.0f)));
}

El view(::ui::FrameArena& arena, const app::App& app, float width, float /*height*/, bool compact) {
  const Theme& theme = app.theme();
  if (app.metrics_disabled) {
    return orvexfe::ui::empty_state(
        arena, theme, "Metrics disabled",
        "enable [server.metrics] on the orvex server to collect and query metrics");
  }
  return El::column(arena)
      .gap(1.0f)
      .child(activity_card(arena, app, theme, compact))
      .child(traffic_card(arena, app, theme, compact))
      .child(console_card(arena, app, theme, width));
}

}  // namespace orvexfe::pages::metrics
