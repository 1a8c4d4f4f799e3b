#pragma once
// The overview tab's cards: the service's facts and the activity of its own
// telemetry over the last hour. Pure views over the application state; the
// tab (src/pages/service/overview.cpp) lays them out with the recent lines.
//
//   El facts = facts_card(v, app, service, true);
//   El chart = activity_card(v, app, service.id, 7.0f);
//
// Edges: absent values read "--" (pid, uptime, release, restarts, and args
// before the detail is loaded) or "none" (ports, domains, no arguments, no
// upstream). The release is the first listed release whose status is
// exactly "active", else the first process's release id. The activity card
// never waits: it says "loading…" until the telemetry arrives, or that
// metrics are off, or that there were no samples.

#include <string>
#include <string_view>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::service {

using El = ::ui::element::Element<app::Msg>;

// The release fact's value for the service (see above).
std::string release_text(const app::App& app, std::string_view service_id);

// Eight facts; wide: two columns (id, pid, uptime, ports, domains | release,
// restarts, args or upstream), else one.
El facts_card(::ui::View<app::Msg> v, const app::App& app, const api::ServiceStatus& service, bool wide);

// The caption, then the state of the telemetry or its sparkline
// `chart_height` rows tall and the first two metric rows.
El activity_card(::ui::View<app::Msg> v, const app::App& app, std::string_view service_id,
                 float chart_height);

}  // namespace orvexfe::pages::service
