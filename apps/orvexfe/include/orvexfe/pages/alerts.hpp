#pragma once
// The alerts page: the alerts the server's services post, and the reports
// among them, switched by kind ("alerts" / "reports" pills), narrowed to one
// topic by the topic strip and acknowledged row by row. A pure view over the
// application state; every control sends an application message and all
// loading happens in the worker.
//
//   El body = pages::alerts::view(v, app, compact);
//
// Edges: before the first list result the page shows four loading bars;
// a failed list shows "Alerts unavailable" while the kind pills and the
// topic strip stay usable. An empty topic list hides the whole strip,
// "all" included. The kind switch only filters the loaded list. "newest
// {} of {}" shows only while the server's total exceeds the shown alerts.
// The age never goes negative and never overflows: a timestamp in the
// future, or a clock before 1970, reads "0s ago". Priorities compare as
// exact bytes: "High" is neither "high" nor "info".

#include <cstdint>
#include <string>
#include <string_view>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::alerts {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// The wall clock in milliseconds since 1970; 0 when it reads earlier.
std::int64_t now_ms();

// "{duration} ago" for the whole seconds from `timestamp_ms` to `now_ms`
// (rounded down; 0 when the timestamp is not in the past).
std::string age_text(std::int64_t now_ms, std::int64_t timestamp_ms);

// The badge text and tone of a priority: "info" for an empty one; danger
// for "high" and "critical", muted for "low", "info" and empty, accent for
// "report", warning for anything else.
std::string_view priority_label(std::string_view priority);
Tone priority_tone(std::string_view priority);

// The topic chip's text: the bare name with a count of 0 or less, else "name (count)".
std::string topic_label(const api::AlertTopic& topic);

// A rounded pill keyed `id` that sends `message` on click: bold accent text
// on the inactive colour when selected, muted text and no background otherwise.
El filter_pill(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, std::string_view label,
               bool selected, app::Msg message);

// One alert: badge, topic, "from {source}", message, age, and "acked",
// the "ack" button (keyed ("alert-ack", id)) or nothing for a report; in
// the compact layout the message again on a second, muted line.
El alert_row(::ui::View<app::Msg> v, const app::App& app, const api::Alert& alert, bool compact,
             std::int64_t now_ms);

// The page body, its ages measured against `now_ms`.
El view(::ui::View<app::Msg> v, const app::App& app, bool compact, std::int64_t now_ms);
// The same against the wall clock.
El view(::ui::View<app::Msg> v, const app::App& app, bool compact);

}  // namespace orvexfe::pages::alerts
