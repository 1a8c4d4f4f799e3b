#pragma once
// The top of the client's view: the root view, the page router and the
// frame every page shares. Each rebuild builds the whole tree from the
// application state and keeps nothing: a header (back button and service
// title, or the top tabs; the offline badge; the window-drag area; the
// "Ctrl+K search" hint from 125 cells on; the reload and theme buttons;
// the window buttons when the program draws its own title bar), a thin
// divider, the padded page body with its key-hint line (centred at 160
// cells wide above a width of 160), and the global key bindings on the
// root; the overlays (dialogs, palette, statistics, toasts) go above it
// (orvexfe/pages/overlay.hpp), the toasts kept clear of the header, the
// key-hint line and a page's confirm bar at its foot.
//
//   El root = pages::root_view(app.stats, {arena, app, width, height, runtime_theme});
//
// (the runtime's frame arena stands for the view the tree is built through).
//
// Compact is a width below 60 cells (a NaN width is not compact). The
// header also takes its compact form (narrow tabs or, on a service page,
// back, title and controls) wherever its full form would not fit the
// width, so no control ever falls off the right edge; the full form shows
// at least 40 characters of the offline error text, and "Ctrl+K search"
// only where it fits. While a
// login form is open the router shows the login screen instead of the
// frame. A service page whose id is not listed shows the id as its title
// and no state chip. Pages without a builder yet show an empty body inside
// the complete frame.

#include <string>
#include <string_view>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"
#include "ui_components/stats/stats.hpp"

namespace orvexfe::pages {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

inline constexpr float kCompactWidth = 60.0f;
inline constexpr float kSearchHintWidth = 125.0f;
inline constexpr float kBodyWidth = 160.0f;
// The full header shows at least this much of the offline error text.
inline constexpr float kOfflineTextKept = 40.0f;

// What the root view and the router build from.
struct ViewContext {
  ::ui::View<app::Msg> v;  // the view the tree is built through
  const app::App& app;
  float width = 0;
  float height = 0;
  const Theme& runtime_theme;  // the runtime's copy, for the login screen
};

// The router's tree with the UI font applied, timed into stats.view_ms (a
// moving average, weights 0.1 new and 0.9 old; a stored 0 takes the new
// time unchanged).
El root_view(ui_components::stats::Stats& stats, const ViewContext& context);
// The same build without the timing.
El root_view_untimed(const ViewContext& context);
// The login screen, or the current page inside the frame.
El router(const ViewContext& context);

// The page's tab in the top tabs; none for a service page.
std::optional<app::TopTab> selected_tab(const app::Page& page);
// The second part of the page body's id: "overview", "package:{name}", "service:{id}", ...
std::string page_body_key(const app::Page& page);
// The key-hint line of the page.
std::string_view hint_text(const app::Page& page, bool compact);

// "pending" (Warning) while an action is in flight, else "running"
// (Success) or "stopped" (Danger) for a managed service, "routed" (Accent)
// for any other.
El service_state_chip(::ui::View<app::Msg> v, const Theme& theme, const api::ServiceStatus& service,
                      bool pending);

}  // namespace orvexfe::pages
