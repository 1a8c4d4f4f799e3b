#pragma once
// The bodies of the service page's tabs, one builder per tab, each in its
// own source file under src/pages/service/. The page picks one with
// tab_body and gives it the key ("service-tab", name) and its fade-in; a
// builder only returns the body's content. Pure views: they read the
// state, load nothing and keep nothing. Each builds through the context's
// view (on the frame arena of this rebuild).

#include <limits>
#include <optional>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::service {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// What every tab body builds from.
struct TabContext {
  ::ui::View<app::Msg> v;  // what the body builds with
  const app::App& app;
  const Theme& theme;
  const api::ServiceStatus& service;                     // the service shown (listed in app.services)
  bool compact = false;                                  // narrower than 60 cells
  float width = std::numeric_limits<float>::infinity();  // the page's width in cells
};

El overview_tab(const TabContext& context);
El logs_tab(const TabContext& context);
El env_tab(const TabContext& context);
El metrics_tab(const TabContext& context);
El releases_tab(const TabContext& context);
El binaries_tab(const TabContext& context);
// The binaries tab's confirm bar, asking before a binary is deleted; none
// while no deletion of this service waits (binary_deletion_shown). The page
// places it below the part of the page that scrolls.
std::optional<El> binary_deletion_bar(const TabContext& context);

// The body of `tab`; a value outside the six gives an empty column.
El tab_body(const TabContext& context, app::ServiceTab tab);

}  // namespace orvexfe::pages::service
