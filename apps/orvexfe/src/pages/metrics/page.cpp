// The metrics page: the activity card, the traffic card and the SQL console.

#include "orvexfe/pages/metrics/page.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ranges>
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

// The tables show the first rows in the order they arrive; nothing here sorts them, so that order
// decides which ones are cut off.
constexpr std::size_t kSummaryRows = 12;
constexpr std::size_t kClientRows = 8;
constexpr std::int64_t kDaySeconds = 86400;
constexpr std::string_view kCrossIcon = ui_components::icons::close.path;

El caption(::ui::View<Msg> v, const Theme& theme, std::string_view text) {
  return ui_components::form::caption<Msg>(v, theme, text).height(Size::fixed(1.0f));
}

// A panel: its title, then the children.
template <class... C>
El card(::ui::View<Msg> v, const Theme& theme, std::string_view title, C&&... children) {
  // A child may be an empty optional: the cards below pass std::nullopt for a part that has
  // nothing to show.
  return v.column(caption(v, theme, title), std::forward<C>(children)...)
      .padding(1.0f, 2.0f, 1.0f, 2.0f)
      .gap(1.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

template <class... C>
El table_row(::ui::View<Msg> v, C&&... cells) {
  // Header and body rows both go through here with the same gap, so their columns line up as long
  // as matching cells use the same widths.
  return v.row(std::forward<C>(cells)...).height(Size::fixed(1.0f)).gap(1.0f);
}

El sparkline(::ui::View<Msg> v, std::vector<float> values, gfx::Color colour) {
  return orvexfe::ui::sparkline(v, std::move(values), colour);
}

// ---- activity

El summary_table(::ui::View<Msg> v, const Theme& theme, const std::vector<api::MetricsSummaryRow>& rows,
                 bool compact) {
  const Size last_seen = Size::fixed(compact ? 8.0f : 20.0f);
  // The clock is read once, so the ages in all rows are measured against the same instant.
  const std::int64_t now = wall_clock_ms();
  const auto summary_row = [&](const api::MetricsSummaryRow& row) {
    return table_row(v, v.text(row.service).width(Size::fill(1.0f)),
                     caption(v, theme, fmt::format("{}", row.samples)).width(Size::fixed(10.0f)),
                     caption(v, theme, fmt::format("{}", row.metrics)).width(Size::fixed(9.0f)),
                     caption(v, theme, last_seen_text(row.last_ts, now, compact)).width(last_seen));
  };
  return v
      .column(table_row(v, caption(v, theme, "service").width(Size::fill(1.0f)),
                        caption(v, theme, "samples").width(Size::fixed(10.0f)),
                        caption(v, theme, "metrics").width(Size::fixed(9.0f)),
                        caption(v, theme, "last seen").width(last_seen)))
      .children(rows | std::views::take(kSummaryRows) | std::views::transform(summary_row));
}

El summary(::ui::View<Msg> v, const app::App& app, const Theme& theme, bool compact) {
  // An unset summary means the data has not arrived, while an empty one means it arrived without
  // samples. Testing for unset first also guards the dereferences below.
  if (!app.metrics_summary) return service::busy_line(v, theme, "loading the last hour\u2026");
  if (app.metrics_summary->empty())
    return caption(v, theme, "no samples yet \u2014 waiting for the first pushes");
  return summary_table(v, theme, *app.metrics_summary, compact);
}

// The graph is left out while the series is empty, but the summary part stays, since it has its
// own loading and empty texts. The series is copied into the sparkline, so `app` keeps its own.
El activity_card(::ui::View<Msg> v, const app::App& app, const Theme& theme, bool compact) {
  return card(v, theme, "activity \u00b7 last hour",
              app.activity_series.empty() ? std::nullopt
                                          : std::optional(sparkline(v, app.activity_series, theme.accent())
                                                              .width(Size::fill(1.0f))
                                                              .height(Size::fixed(5.0f))),
              summary(v, app, theme, compact));
}

// ---- traffic

std::string signed_count(std::int64_t n) { return fmt::format("{}", n); }

// Negative counts are raised to 0 before the cast. Without that, -1 would wrap to the largest
// unsigned value and print as about 17 billion GB.
std::string byte_text(std::int64_t bytes) {
  return format_bytes(static_cast<std::uint64_t>(std::max<std::int64_t>(bytes, 0)));
}

El clients_table(::ui::View<Msg> v, const Theme& theme, const std::vector<api::TrafficIp>& clients,
                 bool compact) {
  const Size address = Size::fixed(compact ? 16.0f : 24.0f);
  const Size number = Size::fixed(9.0f);
  const auto client_row = [&](const api::TrafficIp& c) {
    return table_row(v, v.text(c.ip).width(address),
                     caption(v, theme, signed_count(c.requests)).width(number),
                     caption(v, theme, byte_text(c.rx_bytes)).width(number),
                     caption(v, theme, byte_text(c.tx_bytes)).width(number),
                     caption(v, theme, c.top_service).width(Size::fill(1.0f)));
  };
  return v
      .column(table_row(v, caption(v, theme, "top clients").width(address),
                        caption(v, theme, "requests").width(number), caption(v, theme, "in").width(number),
                        caption(v, theme, "out").width(number),
                        caption(v, theme, "mostly to").width(Size::fill(1.0f))))
      .children(clients | std::views::take(kClientRows) | std::views::transform(client_row));
}

// Returns nullopt when there are neither series nor clients, so view() shows no traffic card at
// all.
std::optional<El> traffic_card(::ui::View<Msg> v, const app::App& app, const Theme& theme, bool compact) {
  // One non-empty series is enough to draw both graphs, which keeps requests and errors side by
  // side even when one of them has no points.
  const bool series = !app.traffic_requests.empty() || !app.traffic_errors.empty();
  if (!series && app.traffic_ips.empty()) return std::nullopt;
  return card(
      v, theme, "traffic \u00b7 last hour",
      series ? std::optional(
                   v.row(labelled_sparkline(v, theme, "requests/min", app.traffic_requests, theme.accent()),
                         labelled_sparkline(v, theme, "errors/min", app.traffic_errors, theme.danger()))
                       .gap(2.0f))
             : std::nullopt,
      app.traffic_ips.empty() ? std::nullopt
                              : std::optional(clients_table(v, theme, app.traffic_ips, compact)));
}

// ---- console

El input_row(::ui::View<Msg> v, const app::App& app, bool blank) {
  // Typing sends the whole text as SetSql, while Enter and the run button send the same RunQuery.
  // The run button is disabled while a query runs or the text is blank; saving needs just some
  // text, so it stays possible during a run.
  return v
      .row(v.text_input(app.sql_text, [](std::string text) { return Msg{Msg::SetSql{std::move(text)}}; })
               .placeholder("SELECT \u2026 FROM samples \u2014 ctrl+enter or run")
               .id("metrics-sql")
               .width(Size::fill(1.0f))
               .on_key(Key::Enter, Msg{Msg::RunQuery{}})
               .blur_on_escape(),
           v.button(app.query_running ? "running\u2026" : "run", Msg{Msg::RunQuery{}})
               .id("metrics-run")
               .disabled(app.query_running || blank),
           v.button("save", Msg{Msg::OpenSaveQuery{}}).id("metrics-save").disabled(blank))
      .height(Size::fixed(3.0f))
      .gap(1.0f)
      .cross_align(Align::Center);
}

// Both messages carry the query's name, not its SQL or position, so two entries with the same name
// send identical messages. The row scrolls sideways when the chips do not fit.
El saved_queries(::ui::View<Msg> v, const Theme& theme, const std::vector<api::SavedQuery>& queries) {
  El row = v.row(caption(v, theme, "saved")).height(Size::fixed(3.0f)).gap(1.0f).cross_align(Align::Center);
  // Two children a query: its chip and the cross that deletes it, a Tab
  // stop too. A name is the query's identity, but a list may hold it twice.
  ::ui::element::Repeats repeats;
  for (const api::SavedQuery& q : queries) {
    // Taken once per query and used for both children, so a chip and its cross share a key and
    // differ in their id prefix.
    const auto key = repeats.key(q.name);
    row.child(v.button(q.name, Msg{Msg::UseSavedQuery{q.name}}).id("saved-query", key))
        .child(orvexfe::ui::icon_button(v, theme, "saved-query-del", kCrossIcon,
                                        Msg{Msg::DeleteSavedQuery{q.name}}, 1.5f)
                   .id("saved-query-del", key)
                   .tab_stop());
  }
  // As tall as its row; in the terminal the scrollbar takes a row below the
  // chips while they overflow.
  return v.scroll(std::move(row)).horizontal().id("saved-queries");
}

El examples(::ui::View<Msg> v) {
  return v
      .row_of(std::views::iota(std::size_t{0}, kExamples.size()),
              [&](std::size_t i) {
                // Pressing an example replaces the console text but does not run it. The SQL is
                // copied into a string because the message owns its text.
                return v.button(kExamples[i].label, Msg{Msg::SetSql{std::string(kExamples[i].sql)}})
                    .id("metrics-example", i);
              })
      .height(Size::fixed(3.0f))
      .gap(1.0f)
      .cross_align(Align::Center);
}

// Picks the view by the type held in app.sql_result. Each alternative needs its own branch: a new
// one without a branch would reach the end of the lambda with no value to return.
El result_area(::ui::View<Msg> v, const app::App& app, const Theme& theme, float width) {
  return std::visit(
      [&](const auto& result) -> El {
        using R = std::decay_t<decltype(result)>;
        if constexpr (std::is_same_v<R, app::SqlNotRun>)
          return caption(v, theme, "run a query to see results");
        if constexpr (std::is_same_v<R, app::SqlDisabled>)
          return caption(v, theme, "metrics disabled on the server");
        if constexpr (std::is_same_v<R, api::MetricsTable>) {
          const app::SqlCells& cells = app.sql_cells;
          // The prepared texts are used when they carry the current generation and have one entry
          // per result row. Otherwise they belong to another result, and the overload below
          // formats the cells afresh on each draw.
          if (cells.generation == app.sql_generation && cells.texts.size() == result.rows.size())
            return result_view(v, result, cells.texts, theme, width);
          return result_view(v, result, theme, width);
        }
      },
      app.sql_result);
}

// The example buttons appear while the console text is blank and go away once something is typed.
// Filling the height gives this card the space that the cards above it leave.
El console_card(::ui::View<Msg> v, const app::App& app, const Theme& theme, float width) {
  const bool blank = !filled(app.sql_text);
  return card(v, theme, "sql console \u00b7 read-only over the hot store", input_row(v, app, blank),
              app.saved_queries.empty() ? std::nullopt
                                        : std::optional(saved_queries(v, theme, app.saved_queries)),
              blank ? std::optional(examples(v)) : std::nullopt, result_area(v, app, theme, width))
      .height(Size::fill(1.0f));
}

}  // namespace

// Both times are in milliseconds since the epoch, and the time of day is UTC. With last_ts 3723000
// and now_ms 3783000 the long form is "01:02:03 (1m 0s)" and the compact one "1m 0s ago". A
// timestamp in the future shows an age of 0s.
std::string last_seen_text(std::int64_t last_ts, std::int64_t now_ms, bool compact) {
  const std::string age = format_duration(elapsed_seconds(now_ms, last_ts) / 1000);
  if (compact) return age + " ago";
  // Euclidean: a timestamp before the epoch still gives a time of day.
  std::int64_t t = (last_ts / 1000) % kDaySeconds;
  // The remainder takes the sign of the dividend: -1000 ms gives -1, which becomes 86399, or
  // 23:59:59. Without this step the fields would print negative.
  if (t < 0) t += kDaySeconds;
  return fmt::format("{:02}:{:02}:{:02} ({})", t / 3600, t % 3600 / 60, t % 60, age);
}

// Milliseconds since the epoch, the unit last_seen_text() expects. A system clock set before 1970
// gives 0.
std::int64_t wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count(), 0);
}

// The column fills its share of the width, so two of these in one row, as in traffic_card(), split
// it evenly.
El labelled_sparkline(::ui::View<Msg> v, const Theme& theme, std::string_view label,
                      std::vector<float> values, gfx::Color colour) {
  return v.column(caption(v, theme, label), sparkline(v, std::move(values), colour).height(Size::fixed(4.0f)))
      .width(Size::fill(1.0f))
      .gap(0.5f);
}

// Disabled metrics replace the whole page, console included. Otherwise the cards are stacked, with
// the traffic card absent when it has no data. `width` is passed to the console alone, for its
// column widths, and `compact` to the two cards above it.
El view(::ui::View<Msg> v, const app::App& app, float width, float /*height*/, bool compact) {
  const Theme& theme = app.theme();
  if (app.metrics_disabled) {
    return orvexfe::ui::empty_state(
        v, theme, "Metrics disabled",
        "enable [server.metrics] on the orvex server to collect and query metrics");
  }
  return v
      .column(activity_card(v, app, theme, compact), traffic_card(v, app, theme, compact),
              console_card(v, app, theme, width))
      .gap(1.0f);
}

}  // namespace orvexfe::pages::metrics
