/*
 * Builds the alerts page as an element tree from the app state. The longer view stacks the
 * alerts/reports switch, the optional topic strip and the content, which is loading bars, an
 * explanatory empty state or a scrolling list of alert_row lines. Nothing here changes the state:
 * clicks carry a Msg that asks for another kind, another topic filter or an acknowledgement. One
 * now value is passed down to the rows, so all ages in a frame are measured from the same moment.
 */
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

// ack_control and priority_tone compare against this exact text, so the button and the colour
// agree on what a report is.
constexpr std::string_view kReport = "report";
// The priority chip: its dot, the gap and the longest priority, "critical".
constexpr float kPriorityWidth = 10.0f;

// The pill without its key and click: shared by the pills and the topic chips.
El pill_body(::ui::View<Msg> v, const Theme& theme, std::string_view label, bool selected) {
  El pill = v.row(v.text(label)
                      .height(Size::fixed(1.0f))
                      .bold(selected)
                      .text_color(selected ? theme.accent() : theme.muted()))
                .padding(0.0f, 1.0f, 0.0f, 1.0f)
                .radius(theme.radius)
                .cross_align(Align::Center);
  // An unselected pill sets no background and shows whatever lies behind it.
  if (selected) pill.background(theme.inactive());
  return pill;
}

// Each pill sends a fixed value rather than a toggle, so clicking the one already selected asks
// for the same list again.
El kind_switch(::ui::View<Msg> v, const app::App& app, float h) {
  const Theme& theme = app.theme();
  return v
      .row(filter_pill(v, theme, "alert-kind-alerts", "alerts", !app.reports_shown,
                       Msg{Msg::SetReportsShown{false}}),
           filter_pill(v, theme, "alert-kind-reports", "reports", app.reports_shown,
                       Msg{Msg::SetReportsShown{true}}))
      .height(Size::fixed(h))
      .gap(1.0f)
      .cross_align(Align::Center);
}

El topic_chip(::ui::View<Msg> v, const app::App& app, const api::AlertTopic& topic) {
  const bool selected = app.alert_topic_filter && *app.alert_topic_filter == topic.topic;
  // The id comes from the topic alone, so it stays the same when the count in the label changes.
  return pill_body(v, app.theme(), topic_label(topic), selected)
      .id("alert-topic", std::string_view(topic.topic))
      .on_click(Msg{Msg::FilterAlertTopic{topic.topic}});
}

// "all", then a chip per topic, scrolling sideways; none without topics.
// The strip is as tall as its row; in the terminal its scrollbar takes a
// row below it while the chips overflow.
std::optional<El> topic_strip(::ui::View<Msg> v, const app::App& app, float h) {
  if (app.topics.empty()) return std::nullopt;
  El row = v.row(filter_pill(v, app.theme(), "alert-topic-all", "all", !app.alert_topic_filter,
                             Msg{Msg::FilterAlertTopic{std::nullopt}}))
               .height(Size::fixed(h))
               .gap(1.0f)
               .cross_align(Align::Center);
  for (const api::AlertTopic& topic : app.topics) row.child(topic_chip(v, app, topic));
  return v.scroll(std::move(row)).horizontal().id("alert-topics");
}

El loading_bars(::ui::View<Msg> v, const Theme& theme) {
  // The four factors give bars 30, 48, 18 and 42 wide.
  return v
      .column_of(std::array{0.5f, 0.8f, 0.3f, 0.7f},
                 [&](float f) {
                   return v
                       .row(v.row()
                                .height(Size::fixed(1.0f))
                                .width(Size::fixed(std::max(60.0f * f, 4.0f)))
                                .background(theme.inactive())
                                .radius(theme.radius)
                                .opacity(0.35f),
                            fill_spacer(v))
                       .height(Size::fixed(1.0f));
                 })
      .padding(1.0f, 0.0f, 1.0f, 0.0f)
      .gap(1.0f);
}

// "newest {} of {}" while the server holds more alerts than are shown.
std::optional<El> shown_of_total(::ui::View<Msg> v, const app::App& app, std::size_t shown) {
  // With 50 rows shown and a total of 200 this reads "newest 50 of 200"; with a total of 50 or
  // less the line is left out.
  if (app.alerts_total <= shown) return std::nullopt;
  return v.text(fmt::format("newest {} of {}", shown, app.alerts_total))
      .text_color(app.theme().muted())
      .height(Size::fixed(1.0f));
}

El content(::ui::View<Msg> v, const app::App& app, bool compact, std::int64_t now) {
  const Theme& theme = app.theme();
  // The variant is checked in turn: not loaded yet gives the bars, a vector gives the list, and
  // whatever else it holds gives the unavailable text.
  if (std::holds_alternative<app::AlertsNotLoaded>(app.alerts)) return loading_bars(v, theme);
  const auto* loaded = std::get_if<std::vector<api::Alert>>(&app.alerts);
  if (loaded == nullptr)
    return orvexfe::ui::empty_state(
        v, theme, "Alerts unavailable",
        "enable embedded alerts ([server.alerts] embedded = true) on the orvex server");
  // These are pointers, not copies, so the alerts they point to must stay in place until the rows
  // are built below.
  const std::vector<const api::Alert*> shown = filter_reports(*loaded, app);
  if (shown.empty()) {
    if (app.reports_shown)
      return orvexfe::ui::empty_state(v, theme, "No reports",
                                      "services POST priority \"report\" through the injected ALERT_URL; the "
                                      "daily ops report lands here too");
    return orvexfe::ui::empty_state(
        v, theme, "No alerts", "services POST to the injected ALERT_URL; everything they send lands here");
  }
  const auto row = [&](const api::Alert* alert) { return alert_row(v, app, *alert, compact, now); };
  return v
      .column(
          shown_of_total(v, app, shown.size()),
          v.scroll(v.column_of(shown, row).gap(compact ? 1.0f : 0.0f)).id("alerts").height(Size::fill(1.0f)))
      .padding(1.0f, 2.0f, 1.0f, 2.0f)
      .gap(1.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

// The alert's topic: muted once acknowledged, bold before.
El topic_text(::ui::View<Msg> v, const Theme& theme, const api::Alert& alert, bool acked) {
  El topic = v.text(alert.topic);
  if (acked)
    topic.text_color(theme.muted());
  else
    topic.bold();
  return topic;
}

// "from {source}"; none without a source.
std::optional<El> source_text(::ui::View<Msg> v, const Theme& theme, const api::Alert& alert) {
  if (!alert.source || alert.source->empty()) return std::nullopt;
  return v.text(fmt::format("from {}", *alert.source)).text_color(theme.muted());
}

// "acked", the "ack" button, or none for a report not acknowledged.
std::optional<El> ack_control(::ui::View<Msg> v, const Theme& theme, const api::Alert& alert, bool acked) {
  // Tested before the priority, so a report that was acknowledged still reads "acked".
  if (acked) return v.text("acked").text_color(theme.muted());
  if (alert.priority == kReport) return std::nullopt;
  return orvexfe::ui::text_button(v, theme, {"alert-ack", alert.id}, "ack", theme.accent(),
                                  Msg{Msg::AckAlert{alert.id}});
}

}  // namespace

std::int64_t now_ms() {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives a negative count, which becomes 0.
  return std::max<std::int64_t>(since.count(), 0);
}

// With now at 90000 and a timestamp of 30000 the difference is 60000, and the division hands
// format_duration 60 seconds.
std::string age_text(std::int64_t now, std::int64_t timestamp_ms) {
  // The difference is unit-free: milliseconds in, milliseconds out.
  return fmt::format("{} ago", format_duration(elapsed_seconds(now, timestamp_ms) / 1000));
}

// The result is either a literal or the caller's own view, so it must not be kept longer than the
// text passed in.
std::string_view priority_label(std::string_view priority) { return priority.empty() ? "info" : priority; }

// The comparison is exact and case-sensitive: an empty priority is muted like "info", while a text
// not named here, such as "High" or "medium", falls through to Warning.
Tone priority_tone(std::string_view priority) {
  if (priority == "high" || priority == "critical") return Tone::Danger;
  if (priority.empty() || priority == "low" || priority == "info") return Tone::Muted;
  if (priority == kReport) return Tone::Accent;
  return Tone::Warning;
}

std::string topic_label(const api::AlertTopic& topic) {
  // A count of zero or less is dropped: "disk" with 0 stays "disk", with 3 it becomes "disk (3)".
  if (topic.count <= 0) return topic.topic;
  return fmt::format("{} ({})", topic.topic, topic.count);
}

El filter_pill(::ui::View<Msg> v, const Theme& theme, std::string_view id, std::string_view label,
               bool selected, app::Msg message) {
  return pill_body(v, theme, label, selected).id(id).on_click(std::move(message));
}

El alert_row(::ui::View<Msg> v, const app::App& app, const api::Alert& alert, bool compact,
             std::int64_t now) {
  const Theme& theme = app.theme();
  // Any nonzero value counts as acknowledged; it mutes the topic and the message and puts "acked"
  // where the button was.
  const bool acked = alert.acknowledged != 0;
  // Where the line is too narrow, the source gives way first, then the
  // age and the topic; the priority and the acknowledgement never do.
  std::optional<El> source = source_text(v, theme, alert);
  if (source) source->give_way(1);
  El row =
      v.row(status_chip(v, theme, priority_label(alert.priority), priority_tone(alert.priority))
                .width(Size::fixed(kPriorityWidth)),
            topic_text(v, theme, alert, acked).give_way(3), std::move(source),
            v.text(alert.message).text_color(acked ? theme.muted() : theme.text()).width(Size::fill(1.0f)),
            v.text(age_text(now, alert.timestamp)).text_color(theme.muted()).give_way(2),
            ack_control(v, theme, alert, acked))
          .height(Size::fixed(ui_components::density::min_touch(1.0f)))
          .gap(1.0f)
          .cross_align(Align::Center);
  // Compact rows are two lines: the same row, then the message repeated on a line of its own.
  if (!compact) return row;
  return v.column(std::move(row), v.text(alert.message).text_color(theme.muted()).height(Size::fixed(1.0f)));
}

El view(::ui::View<Msg> v, const app::App& app, bool compact, std::int64_t now) {
  // Both strips share this height; the content takes what is left.
  const float h = ui_components::density::min_touch(1.0f);
  return v
      .column(kind_switch(v, app, h), topic_strip(v, app, h),
              content(v, app, compact, now).height(Size::fill(1.0f)))
      .gap(1.0f);
}

// Reads the clock once per build; the overload above takes the time as an argument, so its ages
// depend only on what is passed in.
El view(::ui::View<Msg> v, const app::App& app, bool compact) { return view(v, app, compact, now_ms()); }

}  // namespace orvexfe::pages::alerts
