#pragma once
// The external upstreams page: a form card that adds an upstream (id,
// domains, target, protocol and the "add" button) above the list of the
// upstreams the server reports, one row each with a "remove" control, and
// the confirm bar while a removal waits for its answer. A pure view over the
// application state; every control sends an application message.
//
//   El body = pages::upstreams::upstreams_page(v, app);
//
// Edges: "add" is drawn disabled (sending nothing) until the id and the
// target, trimmed, are both filled; Enter in any of the four inputs sends
// the submit message all the same, so the update's own check answers it.
// An empty list shows the "No external upstreams" notice and no confirm
// bar, even while a removal is pending. An upstream without domains shows
// "--" in the domains column. In a frame too short for them, the form and
// the list scroll together (the Scroll keyed "upstreams-page") above the
// confirm bar, which stays in view.

#include <limits>
#include <string_view>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::upstreams {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// One line of the list: id, target, protocol, the state chip, the domains
// and the " remove " control keyed ("upstream-remove", id).
El upstream_row(::ui::View<app::Msg> v, const Theme& theme, const api::ExternalUpstream& upstream);

// The page body, `width` cells wide.
El upstreams_page(::ui::View<app::Msg> v, const app::App& app,
                  float width = std::numeric_limits<float>::infinity());

// Whether the page shows its confirm bar: a removal waits and the list is
// not empty.
bool removal_shown(const app::App& app) noexcept;

}  // namespace orvexfe::pages::upstreams
