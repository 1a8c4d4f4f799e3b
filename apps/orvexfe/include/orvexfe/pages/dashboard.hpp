#pragma once
// The services dashboard, the client's home page: three counters (total,
// running, stopped), the "metrics · last hour" panel, the connectivity
// targets and the services, as a grid of cards from a width of 60 cells on
// or, narrower, as the filterable services table. Pure views: state in, one
// element tree out, built in the frame arena; the page sends no message of
// its own (the cards' and the table's messages are the only ones).
//
//   El page = dashboard::view(arena, app, width, height, width < 60.0f);
//
// Edges: slots per row are floor(width / 20) for tiles and
// floor((width - 2) / 26) for cards, at least 1 (a NaN or negative width
// gives 1) and at most kMaxSlots, so an absurd width cannot ask for
// millions of empty slots. The activity panel needs a height of 40 rows,
// the connectivity row 30 (a NaN height shows neither). With no services
// the page explains why: "No services" before the first status reply,
// "Cannot reach the server" with the error text after a failed one.

#include <cstddef>
#include <string>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/arena.hpp"
#include "ui/element/element.hpp"

namespace orvexfe::pages::dashboard {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

inline constexpr float kTileSlot = 20.0f;
inline constexpr float kCardSlot = 26.0f;
inline constexpr float kCardMargin = 2.0f;
inline constexpr float kActivityMinHeight = 40.0f;
inline constexpr float kConnectivityMinHeight = 30.0f;
inline constexpr std::size_t kSummaryRowsShown = 4;
inline constexpr std::size_t kMaxSlots = 1024;

// max(1, floor(width / slot)) through a saturating conversion, at most kMaxSlots.
std::size_t slots_per_row(float width, float slot);

// The dashboard page.
El view(::ui::FrameArena& arena, const app::App& app, float width, float height, bool compact);

// What a service card reads besides the service.
struct CardContext {
  const app::App& app;
  ::ui::FrameArena& arena;
  const Theme& theme;
  bool tall = false;  // every card of the grid 10 rows high, else 6
};

// Whether some service, in order, has loaded resource use with CPU samples.
bool any_cpu_series(const app::App& app);

// The card of one service: name, chips, domains, detail line with the
// start/stop button, resource line and CPU sparkline; a click opens the service.
El service_card(const CardContext& context, const api::ServiceStatus& service);

// The services table's cells: [name, state, uptime] when compact, else
// [name, state, pid, target, uptime, domains].
std::vector<std::string> service_row(const api::ServiceStatus& service, bool compact);

// One line of the activity panel: the service, then "{samples} samples · {metrics} metrics".
El activity_row(::ui::FrameArena& arena, const Theme& theme, const api::MetricsSummaryRow& row);

// The card of one connectivity target: name and up/down chip, latency,
// uptime and outages, and the latency history's sparkline.
El connectivity_row(::ui::FrameArena& arena, const Theme& theme, const app::App& app,
                    const app::ConnectivityRow& row);

}  // namespace orvexfe::pages::dashboard
