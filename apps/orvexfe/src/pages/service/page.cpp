// The service page's frame: the service lookup, the header with its state
// and actions, the tab strip, and the keyed, fading body of the selected tab.

#include <optional>
#include <string>
#include <utility>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/root.hpp"
#include "orvexfe/pages/service.hpp"
#include "orvexfe/pages/service/tabs.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/density.hpp"
#include "ui_components/icons.hpp"

namespace orvexfe::pages::service {

namespace {

using ::ui::element::Align;
using ::ui::element::Size;
using Action = api::ServiceAction;
using View = ::ui::View<app::Msg>;

struct TabDef {
  std::string_view name;
  std::string_view icon;
};
// The table is read by the numeric value of a ServiceTab, so its order has to follow the
// enumerators': a swapped pair would put one tab's name and icon on another.
constexpr std::array<TabDef, 6> kTabDefs{{
    {"overview", ui_components::icons::overview.path},
    {"logs", ui_components::icons::logs.path},
    {"env", ui_components::icons::env.path},
    {"metrics", ui_components::icons::metrics.path},
    {"releases", ui_components::icons::package.path},
    {"binaries", ui_components::icons::binaries.path},
}};

// Fixed widths of the strip in the full and the compact layout. The strip doesn't measure its
// labels, so a longer name or a further tab needs these numbers looked at again.
constexpr float kStripWidth = 66.8f;
constexpr float kCompactStripWidth = 24.0f;

// The bound check turns a value past the table into null, which tab_name and tab_icon pass on as
// an empty view. A negative value becomes a huge index in the cast and ends up there too.
const TabDef* tab_def(app::ServiceTab tab) {
  const auto i = static_cast<std::size_t>(tab);
  return i < kTabDefs.size() ? &kTabDefs[i] : nullptr;
}

// The selected pill is given by the tab's numeric value while the pills come in kTabs' order, so
// the two orders have to agree or the wrong pill lights up. The spacer takes up the rest of the
// line.
El tab_strip_row(View v, const Theme& theme, app::ServiceTab tab, bool compact) {
  const std::vector<PillItem> items = tab_items(kTabs, compact);
  return v
      .row(tab_strip(v, theme, "service-tabs", items, static_cast<std::size_t>(tab), 2.0f)
               .width(Size::fixed(compact ? kCompactStripWidth : kStripWidth)),
           v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)))
      .height(Size::fixed(2.0f));
}

}  // namespace

std::string_view tab_name(app::ServiceTab tab) noexcept {
  const TabDef* def = tab_def(tab);
  return def ? def->name : std::string_view();
}

// Keeps the order of the tabs passed in: out[i] names tabs[i], whatever that tab's numeric value
// is.
std::array<std::string_view, 6> tab_names(const std::array<app::ServiceTab, 6>& tabs) noexcept {
  std::array<std::string_view, 6> out;
  for (std::size_t i = 0; i < tabs.size(); ++i) out[i] = tab_name(tabs[i]);
  return out;
}

std::string_view tab_icon(app::ServiceTab tab) noexcept {
  const TabDef* def = tab_def(tab);
  return def ? def->icon : std::string_view();
}

// Each item carries the message that selects its own tab, so a press doesn't depend on where the
// item stands in the strip.
std::vector<PillItem> tab_items(std::span<const app::ServiceTab> tabs, bool compact) {
  std::vector<PillItem> items;
  items.reserve(tabs.size());
  for (const app::ServiceTab tab : tabs)
    items.push_back({app::Msg{app::Msg::SelectServiceTab{tab}}, tab_name(tab), tab_icon(tab), compact});
  return items;
}

// "up" or "down" hangs on whether an uptime is known, not on the running flag. The ports are added
// in either case, so a service without an uptime can still read "down · port 8080".
std::string uptime_text(const api::ServiceStatus& service) {
  std::string out = service.uptime_secs ? "up " + format_duration(*service.uptime_secs) : "down";
  if (auto ports = port_list(service)) out.append(" · port ").append(*ports);
  return out;
}

// Optional children keep the row's order fixed while the warning and the uptime come and go. The
// spacer is the last of them, so the action buttons added after it end up at the right edge.
El header(View v, const Theme& theme, const api::ServiceStatus& service, bool pending, bool compact) {
  El row =
      v.row(service_state_chip(v, theme, service, pending),
            service.limit_breached ? std::optional(dot_label(v, theme, "over limit", Tone::Warning))
                                   : std::nullopt,
            compact ? std::nullopt
                    : std::optional(
                          v.text(uptime_text(service)).height(Size::fixed(1.0f)).text_color(theme.muted())),
            v.spacer().width(Size::fill(1.0f)).height(Size::fixed(1.0f)))
          .height(Size::fixed(ui_components::density::min_touch(3.0f)))
          .padding(1.0f)
          .gap(2.0f)
          .cross_align(Align::Center)
          .background(theme.panel())
          .radius(theme.radius);
  // A service that isn't managed gets its state and no buttons at all.
  if (!service.managed) return row;
  // The actions that apply to the service's state, in a fixed order.
  const ActionContext context{v, service, pending};
  // A stopped service offers "start" only while it is enabled; one that is both stopped and
  // disabled shows "enable" alone and has to be enabled first.
  if (service.running) {
    row.child(action_button(context, "stop", Action::Stop));
    row.child(action_button(context, "restart", Action::Restart));
  } else if (service.enabled) {
    row.child(action_button(context, "start", Action::Start));
  }
  // Chosen apart from the running state: a running but disabled service shows stop, restart and
  // enable.
  if (service.enabled)
    row.child(action_button(context, "disable", Action::Disable));
  else
    row.child(action_button(context, "enable", Action::Enable));
  return row;
}

El service_page(View v, const app::App& app, std::string_view service_id, app::ServiceTab tab, bool compact,
                float width) {
  const Theme& theme = app.theme();
  const api::ServiceStatus* service = find_service(app.services, service_id);
  // Covers an id that isn't in the service list. It has to come before the context is built, since
  // everything below dereferences the pointer.
  if (!service) return orvexfe::ui::empty_state(v, theme, "Service not found", service_id);

  const TabContext context{v, app, theme, *service, compact, width};
  // The body's key includes the tab's name, so each tab is an element of its own and one tab's
  // kept state isn't taken for another's.
  El page =
      v.column(
           header(v, theme, *service, app.pending_actions.contains(service->id), compact),
           tab_strip_row(v, theme, tab, compact),
           tab_body(context, tab).id("service-tab", tab_name(tab)).height(Size::fill(1.0f)).fade_in(0.16f))
          .gap(1.0f);
  if (tab != app::ServiceTab::Binaries) return page;
  // The binaries tab asks before a deletion: the page scrolls where the
  // frame is too short for it, and the question stands below, out of that
  // scroll, so that no wheel or resize takes it out of view, and its coming
  // and going leaves the page where it was.
  return v
      .column(v.scroll(std::move(page).height(Size::fill(1.0f)))
                  .id("service-page", service->id)
                  .fit_fill()
                  .height(Size::fill(1.0f)),
              binary_deletion_bar(context))
      .gap(1.0f);
}

// There is no default case, so a compiler that warns about unhandled enumerators can point here
// when a tab is added.
El tab_body(const TabContext& context, app::ServiceTab tab) {
  switch (tab) {
    case app::ServiceTab::Overview:
      return overview_tab(context);
    case app::ServiceTab::Logs:
      return logs_tab(context);
    case app::ServiceTab::Env:
      return env_tab(context);
    case app::ServiceTab::Metrics:
      return metrics_tab(context);
    case app::ServiceTab::Releases:
      return releases_tab(context);
    case app::ServiceTab::Binaries:
      return binaries_tab(context);
  }
  // Reached only by a value outside the enumerators; the page then keeps its frame around an empty
  // body.
  return context.v.column();
}

}  // namespace orvexfe::pages::service
