#include "orvexfe/pages/alerts.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/density.hpp"

namespace orvexfe::pages::alerts {

namespace {

using app::Msg;
using ::ui::element::Align;
using ::ui::element::Size;

constexpr std::string_view kReport = "report";
// The priority chip: its dot, the gap and the longest priority, "critical".
constexpr float kPriorityWidth = 10.0f;

// The pill without its key and click: shared by the pills and the topic chips.
El pill_body(::ui::FrameArena& arena, const Theme& theme, std::string_view label, bool selected) {
  El text = El::text(arena, label).height(Size::fixed(1.0f));
  El pill = El::row(arena).padding(0.0f, 1.0f, 0.0f, 1.0f).radius(theme.radius).cross_align(Align::Center);
  if (selected) {
    text.bold().text_color(theme.accent());
    pill.background(theme.inactive());
  } else {
    text.text_color(theme.muted());
  }
  return std::move(pill).child(std::move(text));
}

El kind_switch(::ui::FrameArena& arena, const app::App& app, float h) {
  const Theme& theme = app.theme();
  return El::row(arena)
      .height(Size::fixed(h))
      .gap(1.0f)
      .cross_align(Align::Center)
      .child(filter_pill(arena, theme, "alert-kind-alerts", "alerts", !app.reports_shown,
                         Msg{Msg::SetReportsShown{false}}))
      .child(filter_pill(arena, theme, "alert-kind-reports", "reports", app.reports_shown,
                         Msg{Msg::SetReportsShown{true}}));
}

El topic_strip(::ui::FrameArena& arena, const app::App& app, float h) {
  const Theme& theme = app.theme();
  El row = El::row(arena).height(Size::fixed(h)).gap(1.0f).cross_align(Align::Center);
  row.child(filter_pill(arena, theme, "alert-topic-all", "all", !app.alert_topic_filter,
                        Msg{Msg::FilterAlertTopic{std::nullopt}}));
  for (const api::AlertTopic& topic : app.topics) {
    const bool selected = app.alert_topic_filter && *app.alert_topic_filter == topic.topic;
    row.child(pill_body(arena, theme, topic_label(topic), selected)
                  .id("alert-topic", std::string_view(topic.topic))
                  .on_click(Msg{Msg::FilterAlertTopic{topic.topic}}));
  }
  return El::scroll(arena, std::move(row)).horizontal().id("alert-topics").height(Size::fixed(h));
}

El loading_bars(::ui::FrameArena& arena, const Theme& theme) {
  El bars = El::column(arena).padding(1.0f, 0.0f, 1.0f, 0.0f).gap(1.0f);
  for (const float f : std::array{0.5f, 0.8f, 0.3f, 0.7f}) {
    bars.child(El::row(arena)
                   .height(Size::fixed(1.0f))
                   .child(El::row(arena)
                              .height(Size::fixed(1.0f))
                              .width(Size::fixed(std::max(60.0f * f, 4.0f)))
                              .background(theme.inactive())
                              .radius(theme.radius)
                              .opacity(0.35f))
                   .child(fill_spacer(arena)));
  }
  return bars;
}

El content(::ui::FrameArena& arena, const app::App& app, bool compact, std::int64_t now) {
  const Theme& theme = app.theme();
  if (std::holds_alternative<app::AlertsNotLoaded>(app.alerts)) return loading_bars(arena, theme);
  const auto* loaded = std::get_if<std::vector<api::Alert>>(&app.alerts);
  if (loaded == nullptr)
    return orvexfe::ui::empty_state(
        arena, theme, "Alerts unavailable",
        "enable embedded alerts ([server.alerts] embedded = true) on the orvex server");
  const std::vector<const api::Alert*> shown = filter_reports(*loaded, app);
  if (shown.empty()) {
    if (app.reports_shown)
      return orvexfe::ui::empty_state(arena, theme, "No reports",
                                      "services POST priority \"report\" through the injected ALERT_URL; the "
                                      "daily ops report lands here too");
    return orvexfe::ui::empty_state(
        arena, theme, "No alerts",
        "services POST to the injected ALERT_URL; everything they send lands here");
  }
  El card = El::column(arena)
                .padding(1.0f, 2.0f, 1.0f, 2.0f)
                .gap(1.0f)
                .background(theme.panel())
                .radius(theme.radius);
  if (app.alerts_total > shown.size())
    card.child(El::text(arena, fmt::format("newest {} of {}", shown.size(), app.alerts_total))
                   .text_color(theme.muted())
                   .height(Size::fixed(1.0f)));
  El rows = El::column(arena).gap(compact ? 1.0f : 0.0f);
  for (const api::Alert* alert : shown) rows.child(alert_row(arena, app, *alert, compact, now));
  card.child(El::scroll(arena, std::move(rows)).id("alerts").height(Size::fill(1.0f)));
  return card;
}

}  // namespace

std::int64_t now_ms() {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(since.count(), 0);
}

std::string age_text(std::int64_t now, std::int64_t timestamp_ms) {
  // The difference is unit-free: milliseconds in, milliseconds out.
  return fmt::format("{} ago", format_duration(elapsed_seconds(now, timestamp_ms) / 1000));
}

std::string_view priority_label(std::string_view priority) { return priority.empty() ? "info" : priority; }

Tone priority_tone(std::string_view priority) {
  if (priority == "high" || priority == "critical") return Tone::Danger;
  if (priority.empty() || priority == "low" || priority == "info") return Tone::Muted;
  if (priority == kReport) return Tone::Accent;
  return Tone::Warning;
}

std::string topic_label(const api::AlertTopic& topic) {
  if (topic.count <= 0) return topic.topic;
  return fmt::format("{} ({})", topic.topic, topic.count);
}

El filter_pill(::ui::FrameArena& arena, const Theme& theme, std::string_view id, std::string_view label,
               bool selected, app::Msg message) {
  return pill_body(arena, theme, label, selected).id(id).on_click(std::move(message));
}

El alert_row(::ui::FrameArena& arena, const app::App& app, const api::Alert& alert, bool compact,
             std::int64_t now) {
  const Theme& theme = app.theme();
  const bool acked = alert.acknowledged != 0;
  El row = El::row(arena)
               .height(Size::fixed(ui_components::density::min_touch(1.0f)))
               .gap(1.0f)
               .cross_align(Align::Center);
  row.child(status_chip(arena, theme, priority_label(alert.priority), priority_tone(alert.priority))
                .width(Size::fixed(kPriorityWidth)));
  El topic = El::text(arena, alert.topic);
  if (acked)
    topic.text_color(theme.muted());
  else
    topic.bold();
  row.child(std::move(topic));
  if (alert.source && !alert.source->empty())
    row.child(El::text(arena, fmt::format("from {}", *alert.source)).text_color(theme.muted()));
  row.child(El::text(arena, alert.message)
                .text_color(acked ? theme.muted() : theme.text())
                .width(Size::fill(1.0f)));
  row.child(El::text(arena, age_text(now, alert.timestamp)).text_color(theme.muted()));
  if (acked)
    row.child(El::text(arena, "acked").text_color(theme.muted()));
  else if (alert.priority != kReport)
    row.child(orvexfe::ui::text_button(arena, theme, {"alert-ack", alert.id}, "ack", theme.accent(),
                                       Msg{Msg::AckAlert{alert.id}}));
  if (!compact) return row;
  return El::column(arena)
      .child(std::move(row))
      .child(El::text(arena, alert.message).text_color(theme.muted()).height(Size::fixed(1.0f)));
}

El view(::ui::FrameArena& arena, const app::App& app, bool compact, std::int64_t now) {
  const float h = ui_components::density::min_touch(1.0f);
  El page = El::column(arena).gap(1.0f).child(kind_switch(arena, app, h));
  if (!app.topics.empty()) page.child(topic_strip(arena, app, h));
  page.child(content(arena, app, compact, now).height(Size::fill(1.0f)));
  return page;
}

El view(::ui::FrameArena& arena, const app::App& app, bool compact) {
  return view(arena, app, compact, now_ms());
}

}  // namespace orvexfe::pages::alerts
