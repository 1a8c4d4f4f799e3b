// The metrics tab: the service's resource cards over the last hour and the
// telemetry it pushes itself.

#include "orvexfe/pages/service/metrics.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ranges>
#include <utility>

#include <fmt/format.h>

#include "gfx/num.hpp"
#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/service/rows.hpp"
#include "orvexfe/pages/service/tabs.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/form.hpp"

namespace orvexfe::pages::service {

namespace {

using ::ui::element::Align;
using ::ui::element::Size;
using View = ::ui::View<app::Msg>;

// Shows a service's resource charts and its own pushed metrics in one scrolling page. Both data
// sets reach metrics_tab as a pointer to an optional with three meanings: null while the data is
// still on its way, an empty optional when metrics are off, and otherwise the data. The tab deals
// with the "off" case first, so the two blocks test only the pointer and then dereference twice.
// Samples and limits become text through the small formatting functions, and chart_card and
// card_rows lay out the charts.
constexpr double kMegabyte = 1024.0 * 1024.0;

El caption(View v, const Theme& theme, std::string_view text) {
  return ui_components::form::caption<app::Msg>(v, theme, text).height(Size::fixed(1.0f));
}

// A metrics card: the children in a column padded on the panel colour.
template <class... C>
El metrics_panel(View v, const Theme& theme, C&&... children) {
  return v.column(std::forward<C>(children)...)
      .padding(1.0f, 2.0f, 1.0f, 2.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

// The saturating cast holds values outside the range at its ends, so a negative figure becomes 0;
// a plain cast of such a double would be undefined.
std::string bytes_text(double bytes) { return format_bytes(gfx::num::sat_cast<std::uint64_t>(bytes)); }

// Calling back() on an empty series is undefined, so emptiness is turned into nullopt, which
// rate_text prints as kAbsent.
std::optional<double> last(const api::Series& series) {
  if (series.empty()) return std::nullopt;
  return static_cast<double>(series.back());
}

// Expects either null or a filled optional. An empty one must be caught by the caller, since the
// code below the null check dereferences it without a test.
El resources_block(const TabContext& context, const std::optional<api::ServiceResources>* stats) {
  const View v = context.v;
  const Theme& theme = context.theme;
  if (!stats) return busy_line(v, theme, "sampling resources\u2026");
  const api::ServiceResources& r = **stats;
  // Network samples alone do not count here: without any cpu or memory samples the text is shown
  // instead of cards.
  if (r.cpu.empty() && r.memory.empty())
    return caption(v, theme, "no resource samples in the last hour \u2014 is the service running?");

  const std::optional<api::ServiceLimits>& limits = context.service.limits;
  std::vector<El> cards;
  cards.reserve(4);
  cards.push_back(chart_card(v, theme, "cpu", cpu_text(r.latest_cpu, limits), r.cpu));
  cards.push_back(chart_card(v, theme, "memory", memory_text(r.latest_memory, limits), r.memory));
  // The network cards are added as a pair even if only one direction has samples, so that they
  // share a row in the wide layout. The empty one reads "no samples".
  if (!r.net_rx.empty() || !r.net_tx.empty()) {
    cards.push_back(chart_card(v, theme, "network in", rate_text(last(r.net_rx)), r.net_rx));
    cards.push_back(chart_card(v, theme, "network out", rate_text(last(r.net_tx)), r.net_tx));
  }
  return card_rows(v, cards, context.compact);
}

// As with the resources, telemetry must be null or point to a filled optional.
El telemetry_block(const TabContext& context, const std::optional<api::ServiceActivity>* telemetry) {
  const View v = context.v;
  const Theme& theme = context.theme;
  if (!telemetry) return busy_line(v, theme, "loading service telemetry\u2026");
  const api::ServiceActivity& t = **telemetry;
  if (t.activity.empty() && t.top_metrics.empty())
    return caption(v, theme, "the service has not pushed metrics in the last hour");

  // Top metrics can exist without activity. The chart and its caption are then dropped together,
  // and the table stands alone.
  const bool has_activity = !t.activity.empty();
  return metrics_panel(
             v, theme, caption(v, theme, "service telemetry \u00b7 last hour"),
             has_activity ? std::optional(caption(v, theme, "samples/min")) : std::nullopt,
             has_activity ? std::optional(orvexfe::ui::sparkline(v, t.activity, theme.accent())
                                              .width(Size::fill(1.0f))
                                              .height(Size::fixed(4.0f)))
                          : std::nullopt,
             v.row(caption(v, theme, "metric").width(Size::fill(1.0f)),
                   caption(v, theme, "samples").width(Size::fixed(10.0f)),
                   caption(v, theme, "last value").width(Size::fixed(16.0f)))
                 .height(Size::fixed(1.0f))
                 .gap(1.0f),
             v.scroll(v.column_of(t.top_metrics,
                                  [&](const api::MetricRow& metric) { return metric_row(v, theme, metric); }))
                 .id("service-metrics", context.service.id)
                 .height(Size::fill(1.0f)))
      .gap(1.0f)
      .height(Size::fill(1.0f));
}

}  // namespace

// A missing sample gives kAbsent alone, without the "/min" unit.
std::string rate_text(std::optional<double> sample) {
  if (!sample) return std::string(kAbsent);
  return bytes_text(*sample) + "/min";
}

// A limit is shown even when there is no sample yet. A reading of 12.34 with a limit of 200 gives
// "12.3% / 200%", and without a limit just "12.3%".
std::string cpu_text(std::optional<double> cpu, const std::optional<api::ServiceLimits>& limits) {
  std::string now = cpu ? fmt::format("{:.1f}%", *cpu) : std::string(kAbsent);
  if (limits && limits->cpu_percent) return fmt::format("{} / {}%", now, *limits->cpu_percent);
  return now;
}

// The limit is turned into bytes and goes through the same formatter as the reading, so both sides
// are written alike: a memory_mb of 512 becomes 536870912 bytes first.
std::string memory_text(std::optional<double> bytes, const std::optional<api::ServiceLimits>& limits) {
  std::string now = bytes ? bytes_text(*bytes) : std::string(kAbsent);
  if (limits && limits->memory_mb)
    return fmt::format("{} / {}", now, bytes_text(static_cast<double>(*limits->memory_mb) * kMegabyte));
  return now;
}

// The samples are taken by value so that they can be moved into the sparkline. The fixed height of
// 7 matches the row height in card_rows; change them together.
El chart_card(View v, const Theme& theme, std::string_view title, std::string_view value,
              std::vector<float> samples) {
  El chart = samples.empty()
                 ? v.text("no samples").text_color(theme.muted()).height(Size::fixed(1.0f))
                 : orvexfe::ui::sparkline(v, std::move(samples), theme.accent()).height(Size::fill(1.0f));
  return metrics_panel(
             v, theme,
             v.row(v.text(fmt::format("{} \u00b7 last hour", title)).text_color(theme.muted()),
                   v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)), v.text(value).bold())
                 .height(Size::fixed(1.0f)),
             std::move(chart))
      .height(Size::fixed(7.0f))
      .gap(0.5f);
}

El busy_line(View v, const Theme& theme, std::string_view text) {
  // The canvas callback paints after this function has returned, so it holds its own copy of the
  // two colours and no reference to the theme.
  const orvexfe::ui::SpinnerColours colours{theme.inactive(), theme.accent()};
  return v
      .row(v.canvas([colours](gfx::scene::Scene& scene, float w, float h, float time) {
              orvexfe::ui::paint_spinner(colours, scene, w, h, time);
            })
               .width(Size::fixed(2.0f))
               .height(Size::fixed(1.0f)),
           v.text(text).text_color(theme.muted()))
      .height(Size::fixed(1.0f))
      .gap(1.0f)
      .cross_align(Align::Center);
}

// Moves the elements out of the given span, so the caller's cards are used up afterwards. That is
// why the span is not const.
El card_rows(View v, std::span<El> cards, bool compact) {
  const std::size_t per_row = compact ? 1 : 2;
  // Rounds up so that a last, partly filled row is counted: 3 cards at 2 per row give 2 rows, and
  // no cards give 0.
  const std::size_t rows = (cards.size() + per_row - 1) / per_row;
  return v
      .column_of(std::views::iota(std::size_t{0}, rows),
                 [&](std::size_t r) {
                   // The last row takes only what is left. With 3 cards, row 1 starts at card 2
                   // and holds one card, which then fills the whole width.
                   const std::span<El> row =
                       cards.subspan(r * per_row, std::min(per_row, cards.size() - r * per_row));
                   return v.row_of(row, [](El& card) { return std::move(card).width(Size::fill(1.0f)); })
                       .height(Size::fixed(7.0f))
                       .gap(1.0f);
                 })
      .gap(1.0f);
}

El metrics_tab(const TabContext& context) {
  const View v = context.v;
  const app::App& app = context.app;
  const std::string& id = context.service.id;
  const auto* stats = lookup(app.resource_stats, id);
  const auto* telemetry = lookup(app.activity, id);
  // The null test comes first: null means still loading, and only a present but empty optional
  // means that metrics are off.
  const bool stats_off = stats != nullptr && !*stats;
  const bool telemetry_off = telemetry != nullptr && !*telemetry;
  // Any one of the three signs replaces the whole tab, even if the other data set has arrived.
  // This has to come before the blocks are built, as they rely on filled optionals.
  if (app.metrics_disabled || stats_off || telemetry_off)
    return orvexfe::ui::empty_state(
        v, context.theme, "Metrics disabled",
        "enable [server.metrics] on the orvex server to collect resource and service metrics");

  // The page keys the body it is given; the scroll inside keeps its own key.
  return v.column(
      v.scroll(v.column(resources_block(context, stats), telemetry_block(context, telemetry)).gap(1.0f))
          .id("service-metrics-page", id)
          .height(Size::fill(1.0f)));
}

}  // namespace orvexfe::pages::service
