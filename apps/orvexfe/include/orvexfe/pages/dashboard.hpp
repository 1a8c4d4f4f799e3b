#pragma once
// The services dashboard, the client's home page: three counters (total,
// running, stopped), the "metrics · last hour" panel, the connectivity
// targets and the services, as a grid of cards from a width of 60 cells on
// or, narrower, as the filterable services table. Pure views: state in, one
// element tree out, built through the view; the page sends no message of
// its own (the cards' and the table's messages are the only ones).
//
//   El page = dashboard::view(v, app, width, height, width < 60.0f);
//
// Edges: slots per row are floor(width / 20) for tiles and
// floor((width - 2) / 26) for cards, at least 1 (a NaN or negative width
// gives 1) and at most kMaxSlots, so an absurd width cannot ask for
// millions of empty slots. The activity panel needs a height of 40 rows,
// the connectivity row 30 (a NaN height shows neither). With no services
// the page explains why: "No services" before the first status reply,
// "Cannot reach the server" with the error text after a failed one.
//
// The card grid builds only the rows its viewport shows, found by
// arithmetic from the offset and viewport of the grid's last scroll report
// (App::cards_scroll; before one, a viewport of the page height from the
// top): every row is one card high (all cards of a grid have the same
// height) plus the gap, and two spacers stand in for the rows above and
// below, so the content height and the scroll range stay those of the whole
// grid. A stale report (after a resize or a change of the list) is
// answered by the runtime with a new one and a rebuild in the same frame.
//
// The services table's rows and their prepared cells are kept in
// App::services_rows and made again only when the services differ from
// the ones they were made from, however the list was changed.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/element/handlers.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::dashboard {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

inline constexpr float kTileSlot = 20.0f;
inline constexpr float kCardSlot = 26.0f;
inline constexpr float kCardMargin = 2.0f;
inline constexpr float kCardHeight = 6.0f;
inline constexpr float kTallCardHeight = 10.0f;  // cards with a CPU sparkline
inline constexpr float kGridGap = 1.0f;
inline constexpr float kActivityMinHeight = 40.0f;
inline constexpr float kConnectivityMinHeight = 30.0f;
inline constexpr std::size_t kSummaryRowsShown = 4;
inline constexpr std::size_t kMaxSlots = 1024;

// max(1, floor(width / slot)) through a saturating conversion, at most kMaxSlots.
std::size_t slots_per_row(float width, float slot);

// The rows [first, end) of the card grid that the view builds.
struct RowWindow {
  std::size_t first = 0;
  std::size_t end = 0;
  bool operator==(const RowWindow&) const = default;
};

// Of `rows` rows starting every `pitch` cells: those that a viewport of the
// report's height at the report's offset overlaps, or, without a report, a
// viewport of `height` at the top. A NaN or negative offset counts as 0 and
// a NaN viewport as empty; the window never reaches past `rows`.
RowWindow card_rows(const std::optional<::ui::element::ScrollInfo>& scroll, std::size_t rows, float pitch,
                    float height);

// The dashboard page.
El view(::ui::View<app::Msg> v, const app::App& app, float width, float height, bool compact);

// What a service card reads besides the service.
struct CardContext {
  const app::App& app;
  ::ui::View<app::Msg> v;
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
El activity_row(::ui::View<app::Msg> v, const Theme& theme, const api::MetricsSummaryRow& row);

// The card of one connectivity target: name and up/down chip, latency,
// uptime and outages, and the latency history's sparkline.
El connectivity_row(::ui::View<app::Msg> v, const Theme& theme, const app::App& app,
                    const app::ConnectivityRow& row);

}  // namespace orvexfe::pages::dashboard
