#pragma once
// The page of one service: a header with its state and the actions that
// apply to it, the strip of six tabs, and the body of the selected tab
// (one builder per tab, see service/tabs.hpp). A pure view over the
// application state, rebuilt every frame; its controls only raise messages.
//
//   El page = service::service_page(v, app, "web", app::ServiceTab::Env, width < 60);
//
// Edges: a service id that is not in the status list gives the whole page
// as the notice "Service not found" with the id, without header or tabs.
// The header never waits for the detail, logs or lists: each tab shows its
// own loading state. Compact (narrower than 60 cells) drops the uptime text
// and shows the tab strip as icons only.

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::service {

using El = ::ui::element::Element<app::Msg>;

// The six tabs in strip order.
inline constexpr std::array<app::ServiceTab, 6> kTabs{app::ServiceTab::Overview, app::ServiceTab::Logs,
                                                      app::ServiceTab::Env,      app::ServiceTab::Metrics,
                                                      app::ServiceTab::Releases, app::ServiceTab::Binaries};

// The tab's label and the second part of its body's key: "overview",
// "logs", "env", "metrics", "releases", "binaries"; "" for a value outside
// the six.
std::string_view tab_name(app::ServiceTab tab) noexcept;
// The names of six tabs, element by element.
std::array<std::string_view, 6> tab_names(const std::array<app::ServiceTab, 6>& tabs) noexcept;
// The tab's strip icon: SVG path data in a 24-unit box ("" outside the six).
std::string_view tab_icon(app::ServiceTab tab) noexcept;

// One strip item per tab, in the given order, each sending SelectServiceTab
// with its tab, labelled and drawn with the tab's name and icon; compact
// items show the icon alone.
std::vector<PillItem> tab_items(std::span<const app::ServiceTab> tabs, bool compact);

// The header's state text: "up " and the uptime, or "down" without one;
// then " · port " and the ports joined by "," when the service has any
// (the assigned ones, else the configured ones).
std::string uptime_text(const api::ServiceStatus& service);

// The header row: state label, "over limit", uptime text (not compact),
// and the action buttons of a managed service, disabled while `pending`.
El header(::ui::View<app::Msg> v, const Theme& theme, const api::ServiceStatus& service, bool pending,
          bool compact);

// The whole page below the application frame, `width` cells wide (by
// default as wide as any tab needs).
El service_page(::ui::View<app::Msg> v, const app::App& app, std::string_view service_id, app::ServiceTab tab,
                bool compact, float width = std::numeric_limits<float>::infinity());

}  // namespace orvexfe::pages::service
