#pragma once
// The metrics page: what the server's metrics store holds about the last
// hour (samples per minute and a per-service summary; requests and errors
// per minute and the busiest client addresses) and a read-only SQL console
// with saved queries as chips, three example queries and the result of the
// last answered query. A pure view over the application state; every
// control sends an application message.
//
//   El body = metrics::view(v, app, width, height, width < 60);
//
// Edges: metrics switched off on the server make the whole page the
// "Metrics disabled" notice, console included. At most 12 summary rows and 8
// clients are built; the traffic card is left out when it has nothing to
// show. Negative byte counts read as 0 B, a negative request count keeps
// its sign. "run" and "save" are disabled while the trimmed query is empty
// (the examples are offered then), "run" also while a query runs.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/color.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::metrics {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

struct ExampleQuery {
  std::string_view label;
  std::string_view sql;
};

inline constexpr std::array<ExampleQuery, 3> kExamples{{
    {"list metrics", "SELECT DISTINCT metric FROM samples ORDER BY metric"},
    {"samples by service", "SELECT service, COUNT(*) AS n FROM samples GROUP BY service ORDER BY n DESC"},
    {"recent cpu",
     "SELECT metric, value, ts_ms FROM samples WHERE metric = 'orvex_service_cpu_percent' ORDER BY ts_ms "
     "DESC LIMIT 20"},
}};

// When a service's newest sample (`last_ts`, milliseconds since the epoch)
// was taken, seen at `now_ms`: "14:03:27 (1m 15s)", the UTC time of day and
// the age, or, compact, "1m 15s ago". A sample in the future has age 0;
// every pair of 64-bit values gives a text (the time of day of a negative
// timestamp counts back from midnight: -5000 is 23:59:55).
std::string last_seen_text(std::int64_t last_ts, std::int64_t now_ms, bool compact);

// The wall clock in milliseconds since the epoch, 0 when it reads before it.
std::int64_t wall_clock_ms();

// A muted label above a static sparkline of `values`, 4 rows high; the
// column fills its share of the width.
El labelled_sparkline(::ui::View<app::Msg> v, const Theme& theme, std::string_view label,
                      std::vector<float> values, gfx::Color colour);

// The page body for a page `width` cells wide (`height` is not used).
El view(::ui::View<app::Msg> v, const app::App& app, float width, float height, bool compact);

}  // namespace orvexfe::pages::metrics
