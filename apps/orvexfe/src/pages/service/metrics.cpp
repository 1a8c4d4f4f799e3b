// The metrics tab: the service's resource cards over the last hour and the
// telemetry it pushes itself.

#include "orvexfe/pages/service/metrics.hpp"

#include <cstdint>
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

constexpr double kMegabyte = 1024.0 * 1024.0;

El caption(::ui::FrameArena& arena, const Theme& theme, std::string_view text) {
  return ui_components::form::caption<app::Msg>(arena, theme, text).height(Size::fixed(1.0f));
}

El metrics_panel(::ui::FrameArena& arena, const Theme& theme) {
  return El::column(arena).padding(1.0f, 2.0f, 1.0f, 2.0f).background(theme.panel()).radius(theme.radius);
}

std::string bytes_text(double bytes) { return format_bytes(gfx::num::sat_cast<std::uint64_t>(bytes)); }

std::optional<double> last(const api::Series& series) {
  if (series.empty()) return std::nullopt;
  return static_cast<double>(series.back());
}

El resources_block(const TabContext& context, const std::optional<api::ServiceResources>* stats) {
  ::ui::FrameArena& arena = context.arena;
  const Theme& theme = context.theme;
  if (!stats) return busy_line(arena, theme, "sampling resources\u2026");
  const api::ServiceResources& r = **stats;
  if (r.cpu.empty() && r.memory.empty())
    return caption(arena, theme, "no resource samples in the last hour \u2014 is the service running?");

  const std::optional<api::ServiceLimits>& limits = context.service.limits;
  std::vector<El> cards;
  cards.reserve(4);
  cards.push_back(chart_card(arena, theme, "cpu", cpu_text(r.latest_cpu, limits), r.cpu));
  cards.push_back(chart_card(arena, theme, "memory", memory_text(r.latest_memory, limits), r.memory));
  if (!r.net_rx.empty() || !r.net_tx.empty()) {
    cards.push_back(chart_card(arena, theme, "network in", rate_text(last(r.net_rx)), r.net_rx));
    cards.push_back(chart_card(arena, theme, "network out", rate_text(last(r.net_tx)), r.net_tx));
  }
  return card_rows(arena, cards, context.compact);
}

El telemetry_block(const TabContext& context, const std::optional<api::ServiceActivity>* telemetry) {
  ::ui::FrameArena& arena = context.arena;
  const Theme& theme = context.theme;
  if (!telemetry) return busy_line(arena, theme, "loading service telemetry\u2026");
  const api::ServiceActivity& t = **telemetry;
  if (t.activity.empty() && t.top_metrics.empty())
    return caption(arena, theme, "the service has not pushed metrics in the last hour");

  El out = metrics_panel(arena, theme).gap(1.0f).height(Size::fill(1.0f));
  out.child(caption(arena, theme, "service telemetry \u00b7 last hour"));
  if (!t.activity.empty()) {
    out.child(caption(arena, theme, "samples/min"));
    out.child(orvexfe::ui::sparkline(arena, t.activity, theme.accent())
                  .width(Size::fill(1.0f))
                  .height(Size::fixed(4.0f)));
  }
  out.child(El::row(arena)
                .height(Size::fixed(1.0f))
                .gap(1.0f)
                .child(caption(arena, theme, "metric").width(Size::fill(1.0f)))
                .child(caption(arena, theme, "samples").width(Size::fixed(10.0f)))
                .child(caption(arena, theme, "last value").width(Size::fixed(16.0f))));
  El rows = El::column(arena);
  {
    auto children = rows.children_mut();
    children.reserve(t.top_metrics.size());
    for (const api::MetricRow& metric : t.top_metrics) children.push(metric_row(arena, theme, metric));
  }
  out.child(
      El::scroll(arena, std::move(rows)).id("service-metrics", context.service.id).height(Size::fill(1.0f)));
  return out;
}

}  // namespace

std::string rate_text(std::optional<double> sample) {
  if (!sample) return std::string(kAbsent);
  return bytes_text(*sample) + "/min";
}

std::string cpu_text(std::optional<double> cpu, const std::optional<api::ServiceLimits>& limits) {
  std::string now = cpu ? fmt::format("{:.1f}%", *cpu) : std::string(kAbsent);
  if (limits && limits->cpu_percent) return fmt::format("{} / {}%", now, *limits->cpu_percent);
  return now;
}

std::string memory_text(std::optional<double> bytes, const std::optional<api::ServiceLimits>& limits) {
  std::string now = bytes ? bytes_text(*bytes) : std::string(kAbsent);
  if (limits && limits->memory_mb)
    return fmt::format("{} / {}", now, bytes_text(static_cast<double>(*limits->memory_mb) * kMegabyte));
  return now;
}

El chart_card(::ui::FrameArena& arena, const Theme& theme, std::string_view title, std::string_view value,
              std::vector<float> samples) {
  El chart = samples.empty()
                 ? El::text(arena, "no samples").text_color(theme.muted()).height(Size::fixed(1.0f))
                 : orvexfe::ui::sparkline(arena, std::move(samples), theme.accent()).height(Size::fill(1.0f));
  return metrics_panel(arena, theme)
      .height(Size::fixed(7.0f))
      .gap(0.5f)
      .child(El::row(arena)
                 .height(Size::fixed(1.0f))
                 .child(El::text(arena, fmt::format("{} \u00b7 last hour", title)).text_color(theme.muted()))
                 .child(El::spacer(arena).width(Size::fill(1.0f)).height(Size::fill(1.0f)))
                 .child(El::text(arena, value).bold()))
      .child(std::move(chart));
}

El busy_line(::ui::FrameArena& arena, const Theme& theme, std::string_view text) {
  const orvexfe::ui::SpinnerColours colours{theme.inactive(), theme.accent()};
  return El::row(arena)
      .height(Size::fixed(1.0f))
      .gap(1.0f)
      .cross_align(Align::Center)
      .child(
          El::canvas(arena, [colours](gfx::scene::Scene& scene, float w, float h,
                                      float time) { orvexfe::ui::paint_spinner(colours, scene, w, h, time); })
              .width(Size::fixed(2.0f))
              .height(Size::fixed(1.0f)))
      .child(El::text(arena, text).text_color(theme.muted()));
}

El card_rows(::ui::FrameArena& arena, std::span<El> cards, bool compact) {
  const std::size_t per_row = compact ? 1 : 2;
  El out = El::column(arena).gap(1.0f);
  for (std::size_t i = 0; i < cards.size(); i += per_row) {
    El row = El::row(arena).height(Size::fixed(7.0f)).gap(1.0f);
    for (std::size_t j = i; j < cards.size() && j < i + per_row; ++j)
      row.child(std::move(cards[j]).width(Size::fill(1.0f)));
    out.child(std::move(row));
  }
  return out;
}

El metrics_tab(const TabContext& context) {
  const app::App& app = context.app;
  const std::string& id = context.service.id;
  const auto* stats = lookup(app.resource_stats, id);
  const auto* telemetry = lookup(app.activity, id);
  const bool stats_off = stats != nullptr && !*stats;
  const bool telemetry_off = telemetry != nullptr && !*telemetry;
  if (app.metrics_disabled || stats_off || telemetry_off)
    return orvexfe::ui::empty_state(
        context.arena, context.theme, "Metrics disabled",
        "enable [server.metrics] on the orvex server to collect resource and service metrics");

  El page = El::column(context.arena)
                .gap(1.0f)
                .child(resources_block(context, stats))
                .child(telemetry_block(context, telemetry));
  // The page keys the body it is given; the scroll inside keeps its own key.
  return El::column(context.arena)
      .child(
          El::scroll(context.arena, std::move(page)).id("service-metrics-page", id).height(Size::fill(1.0f)));
}

}  // namespace orvexfe::pages::service
