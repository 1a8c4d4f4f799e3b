#include "orvexfe/pages/root.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvexfe/pages/alerts.hpp"
#include "orvexfe/pages/apps.hpp"
#include "orvexfe/pages/dashboard.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/login.hpp"
#include "orvexfe/pages/metrics/page.hpp"
#include "orvexfe/pages/overlay.hpp"
#include "orvexfe/pages/packages.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/pages/secrets/page.hpp"
#include "orvexfe/pages/service.hpp"
#include "orvexfe/pages/service/binaries.hpp"
#include "orvexfe/pages/upstreams.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui/element/id.hpp"
#include "ui/layout/layout.hpp"
#include "ui_components/icons.hpp"
#include "ui_components/titlebar_view.hpp"

namespace orvexfe::pages {

namespace {

using app::Msg;
using gfx::input::Key;
using ::ui::element::Align;
using ::ui::element::KeyBinding;
using ::ui::element::PointerEvent;
using ::ui::element::Size;
namespace page = app::page;

namespace root_icons = ui_components::icons;

// The rows of the key-hint line at the foot of every page.
constexpr float kHintRows = 1.0f;

constexpr std::string_view kBackIcon = root_icons::back.path;
constexpr std::string_view kReloadIcon = root_icons::reload.path;
constexpr std::string_view kSunIcon = root_icons::sun.path;
constexpr std::string_view kMoonIcon = root_icons::moon.path;

struct TabDef {
  std::string_view label;
  std::string_view icon;
};
constexpr std::array<TabDef, 7> kTabs{{
    {"services", root_icons::services.path},
    {"upstreams", root_icons::upstreams.path},
    {"packages", root_icons::package.path},
    {"apps", root_icons::apps.path},
    {"secrets", root_icons::secrets.path},
    {"alerts", root_icons::alerts.path},
    {"metrics", root_icons::metrics.path},
}};

Msg select_tab(std::size_t i) { return Msg{Msg::SelectTopTab{static_cast<app::TopTab>(i)}}; }

El drag_area(::ui::View<Msg> v) {
  return v.spacer()
      .width(Size::fill(1.0f))
      .height(Size::fixed(1.0f))
      .on_pointer([](PointerEvent e) -> std::optional<Msg> {
        if (e.phase != PointerEvent::Press) return std::nullopt;
        return Msg{Msg::TitleBar{ui_components::titlebar::kCodeDrag}};
      });
}

El items_row(::ui::View<Msg> v, float h) {
  return v.row()
      .height(Size::fixed(h))
      .padding(0.0f, 0.0f, 0.0f, 1.0f)
      .gap(1.0f)
      .main_align(Align::Start)
      .cross_align(Align::Center);
}

El divider(::ui::View<Msg> v, const Theme& theme) {
  return v.row().height(Size::fixed(0.15f)).background(theme.inactive());
}

El back_button(::ui::View<Msg> v, const Theme& theme, float h) {
  return orvexfe::ui::icon_button(v, theme, "nav-back", kBackIcon, Msg{Msg::Back{}}, h);
}

// The left part of a header: back, title and state chip on a service page
// (only back and title in the compact form), else the top tabs.
std::vector<El> header_lead(const ViewContext& cx, const Theme& theme, bool compact, float h) {
  const app::App& app = cx.app;
  const ::ui::View<Msg> v = cx.v;
  std::vector<El> lead;
  if (const page::Service* shown = app.service_page()) {
    const api::ServiceStatus* service = find_service(app.services, shown->id);
    const std::string_view title = service ? std::string_view(service->name) : std::string_view(shown->id);
    lead.push_back(back_button(v, theme, h));
    lead.push_back(v.text(title).bold().height(Size::fixed(1.0f)));
    if (service && !compact)
      lead.push_back(service_state_chip(v, theme, *service, app.pending_actions.contains(service->id)));
    return lead;
  }
  std::vector<PillItem> tabs;
  tabs.reserve(kTabs.size());
  for (std::size_t i = 0; i < kTabs.size(); ++i)
    tabs.push_back({select_tab(i), kTabs[i].label, kTabs[i].icon, compact});
  const auto selected = static_cast<std::size_t>(selected_tab(app.page).value_or(app::TopTab::Services));
  lead.push_back(v.scroll(pill_strip(v, theme, "top-tabs", tabs, selected, h))
                     .horizontal()
                     .id("top-tabs", "scroll")
                     .width(Size::fixed(compact ? 28.0f : 82.6f))
                     .height(Size::fixed(h)));
  return lead;
}

// Reload and theme buttons, then the window buttons when the frame draws its own.
std::vector<El> header_controls(::ui::View<Msg> v, const Theme& theme, const app::App& app, float h) {
  std::vector<El> controls;
  controls.push_back(orvexfe::ui::icon_button(
      v, theme, "reload-config", kReloadIcon,
      app.config_reloading ? std::nullopt : std::optional(Msg{Msg::ReloadConfig{}}), h));
  controls.push_back(orvexfe::ui::icon_button(v, theme, "theme-toggle", app.light ? kMoonIcon : kSunIcon,
                                              Msg{Msg::ToggleTheme{}}, h));
  if (app.gui) {
    controls.push_back(ui_components::titlebar::title_bar(::ui::View<std::uint8_t>(v), theme)
                           .map([](std::uint8_t code) { return Msg{Msg::TitleBar{code}}; })
                           .width(Size::fixed(6.5f)));
  }
  return controls;
}

// The cells the lead, the controls and the drag area between them take,
// with the row's left padding and gaps.
float header_width(const std::vector<El>& lead, const std::vector<El>& controls) {
  float w = 1.0f;  // left padding; then the drag area, which needs nothing, and one gap per element
  for (const El& e : lead) w += natural_width(e) + 1.0f;
  for (const El& e : controls) w += natural_width(e) + 1.0f;
  return w;
}

// The header's items above the divider; given a height, the column takes it
// and a fill spacer takes the rows below the divider.
El header_column(::ui::View<Msg> v, const Theme& theme, El items, std::optional<float> height) {
  El column =
      v.column(std::move(items), divider(v, theme), height ? std::optional(fill_spacer(v)) : std::nullopt)
          .background(theme.panel());
  if (height) column.height(Size::fixed(*height));
  return column;
}

// The header in its compact form: the service page's back, title, drag
// area and controls; on the other pages the narrow tab strip (narrower
// still when even it does not fit), "offline" and the controls.
El compact_header(const ViewContext& cx, const Theme& theme) {
  const ::ui::View<Msg> v = cx.v;
  const app::App& app = cx.app;
  const bool service_page = app.service_page() != nullptr;
  std::vector<El> lead = header_lead(cx, theme, true, 2.0f);
  std::vector<El> controls = header_controls(v, theme, app, 2.0f);
  std::optional<El> badge;
  if (app.connection_error && !service_page) {
    badge = v.text("offline").text_color(theme.danger()).height(Size::fixed(1.0f));
  }
  if (!service_page) {
    // Only the tab strip gives way: it scrolls, the controls stay whole.
    const float others = header_width(lead, controls) - natural_width(lead.front()) +
                         (badge ? natural_width(*badge) + 1.0f : 0.0f);
    lead.front().width(Size::fixed(std::clamp(cx.width - others, 4.0f, 28.0f)));
  }
  El items = items_row(v, 2.0f)
                 .children(std::move(lead))
                 .child(std::move(badge))
                 .child(drag_area(v))
                 .children(std::move(controls));
  return header_column(v, theme, std::move(items),
                       service_page ? std::nullopt : std::optional(std::ceil(2.0f + 0.5f)));
}

// The full header, or none when its controls would not fit the width: the
// lead, the offline badge with the error text (at least 40 characters of it
// or all of it), the drag area, "Ctrl+K search" from 125 cells on where it
// fits, and the controls.
std::optional<El> full_header(const ViewContext& cx, const Theme& theme) {
  const ::ui::View<Msg> v = cx.v;
  const app::App& app = cx.app;
  const float h = 1.5f;
  std::vector<El> lead = header_lead(cx, theme, false, h);
  std::vector<El> controls = header_controls(v, theme, app, h);
  float need = header_width(lead, controls);
  std::optional<El> badge;
  if (app.connection_error) {
    badge = v.text(*app.connection_error).text_color(theme.danger()).height(Size::fixed(1.0f));
    const float text_w = natural_width(*badge);
    if (need + 1.0f + std::min(text_w, kOfflineTextKept) > cx.width) return std::nullopt;
    const float badge_w = std::min(text_w, cx.width - need - 1.0f);
    badge->width(Size::fixed(badge_w));
    need += badge_w + 1.0f;
  } else if (need > cx.width) {
    return std::nullopt;
  }
  std::optional<El> hint;
  if (cx.width >= kSearchHintWidth) {
    El text = v.text("Ctrl+K search").text_color(theme.muted()).height(Size::fixed(1.0f));
    if (need + natural_width(text) + 1.0f <= cx.width) hint = std::move(text);
  }
  El items = items_row(v, h)
                 .children(std::move(lead))
                 .child(std::move(badge))
                 .child(drag_area(v))
                 .child(std::move(hint))
                 .children(std::move(controls));
  return header_column(v, theme, std::move(items), std::ceil(h + 0.5f));
}

El header(const ViewContext& cx, const Theme& theme, bool compact) {
  if (!compact) {
    if (std::optional<El> full = full_header(cx, theme)) return std::move(*full);
  }
  return compact_header(cx, theme);
}

// The width the pages are laid out in: the body's, less its padding.
float page_width(const ViewContext& cx) { return std::min(cx.width, kBodyWidth) - 2.0f; }

El page_element(const ViewContext& cx, bool compact) {
  const float width = page_width(cx);
  if (std::holds_alternative<page::Services>(cx.app.page)) {
    return dashboard::view(cx.v, cx.app, cx.width, cx.height, compact);
  }
  if (const page::Service* shown = cx.app.service_page()) {
    return service::service_page(cx.v, cx.app, shown->id, shown->tab, compact, width);
  }
  if (std::holds_alternative<page::Upstreams>(cx.app.page))
    return upstreams::upstreams_page(cx.v, cx.app, width);
  if (std::holds_alternative<page::Packages>(cx.app.page))
    return packages::packages_page(cx.v, cx.app, width);
  if (const auto* shown = std::get_if<page::Package>(&cx.app.page))
    return packages::package_page(cx.v, cx.app, shown->name, compact, width);
  if (std::holds_alternative<page::Secrets>(cx.app.page))
    return secrets::secrets_page(cx.v, cx.app, compact, width);
  if (std::holds_alternative<page::Apps>(cx.app.page)) return apps::view(cx.v, cx.app, width, compact);
  if (std::holds_alternative<page::Alerts>(cx.app.page)) return alerts::view(cx.v, cx.app, compact);
  if (std::holds_alternative<page::Metrics>(cx.app.page))
    return metrics::view(cx.v, cx.app, cx.width, cx.height, compact);
  // The other pages join the router as their builders land.
  return cx.v.column();
}

// The page in its own vertical scroll: Fill parts share the body's height,
// and the page scrolls when what it cannot shrink is taller than the body.
// Everything it draws is clipped to the body, above the key-hint line. After
// a query answers, the metrics page scrolls to its end, where the answer is,
// however the query was run. Every answer keys that scroll anew: a motion of
// the page before it (a Page Down, or the spring back when the examples row
// goes with the first typed character) holds scroll requests back until the
// next key or click, and the answer of a query that Enter sent comes with
// none after it.
El page_scroll(const ViewContext& cx, El page, std::string_view body_key) {
  const bool metrics = std::holds_alternative<page::Metrics>(cx.app.page);
  El scroll = cx.v.scroll(std::move(page)).fit_fill().height(Size::fill(1.0f));
  if (metrics) {
    scroll.id("page-scroll", body_key, cx.app.sql_generation);
  } else {
    scroll.id("page-scroll", body_key);
  }
  if (cx.app.sql_reveal && metrics) {
    scroll.scroll_to(::ui::element::ScrollTarget::end()).on_scroll([](::ui::element::ScrollInfo) {
      return std::optional(Msg{Msg::SqlResultShown{}});
    });
  }
  return scroll;
}

void bind_keys(El& root, const app::App& app) {
  const page::Service* shown = app.service_page();
  const Msg focus = shown && shown->tab == app::ServiceTab::Logs
                        ? Msg{Msg::FocusLogQuery{}}
                        : Msg{Msg::ServicesTable{{ui_components::table::TableMsg::Focus{}}}};
  root.on_key(Key::Escape, Msg{Msg::Back{}});
  root.on_key(KeyBinding::alt_key(Key::Left), Msg{Msg::Back{}});
  root.on_key(KeyBinding::ctrl_char(U'r'), Msg{Msg::Refresh{}});
  root.on_key(KeyBinding::ctrl_char(U'k'), Msg{Msg::OpenPalette{}});
  root.on_key(KeyBinding::ctrl_char(U'p'), Msg{Msg::OpenPalette{}});
  root.on_key(KeyBinding::ctrl_char(U't'), Msg{Msg::ToggleTheme{}});
  root.on_key(Key::F, 10, Msg{Msg::ToggleStats{}});
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    root.on_key(KeyBinding::ctrl_char(static_cast<char32_t>(U'1' + i)), select_tab(i));
  }
  root.on_key(U'/', Msg(focus));
  root.on_key(KeyBinding::ctrl_char(U'f'), Msg(focus));
}

}  // namespace

std::optional<app::TopTab> selected_tab(const app::Page& page) {
  using T = app::TopTab;
  return std::visit(
      [](const auto& p) -> std::optional<T> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, page::Services>) return T::Services;
        if constexpr (std::is_same_v<P, page::Upstreams>) return T::Upstreams;
        if constexpr (std::is_same_v<P, page::Packages> || std::is_same_v<P, page::Package>)
          return T::Packages;
        if constexpr (std::is_same_v<P, page::Apps>) return T::Apps;
        if constexpr (std::is_same_v<P, page::Secrets>) return T::Secrets;
        if constexpr (std::is_same_v<P, page::Alerts>) return T::Alerts;
        if constexpr (std::is_same_v<P, page::Metrics>) return T::Metrics;
        return std::nullopt;
      },
      page);
}

std::string page_body_key(const app::Page& page) {
  return std::visit(
      [](const auto& p) -> std::string {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, page::Services>) return "overview";
        if constexpr (std::is_same_v<P, page::Upstreams>) return "upstreams";
        if constexpr (std::is_same_v<P, page::Packages>) return "packages";
        if constexpr (std::is_same_v<P, page::Apps>) return "apps";
        if constexpr (std::is_same_v<P, page::Secrets>) return "secrets";
        if constexpr (std::is_same_v<P, page::Alerts>) return "alerts";
        if constexpr (std::is_same_v<P, page::Package>) return fmt::format("package:{}", p.name);
        if constexpr (std::is_same_v<P, page::Metrics>) return "metrics";
        if constexpr (std::is_same_v<P, page::Service>) return fmt::format("service:{}", p.id);
      },
      page);
}

std::string_view hint_text(const app::Page& page, bool compact) {
  if (compact) return "/ filter · ctrl+k search · esc back";
  static constexpr std::array<std::string_view, std::variant_size_v<app::Page>> kHints{
      "click a service to open · ctrl+k search · ctrl+r refresh · ctrl+t theme · esc quit",
      "ctrl+k search · ctrl+r refresh · esc back",
      "click open · ctrl+r refresh · esc back",
      "click open · tap install on android · ctrl+r refresh · esc back",
      "click a secret to view its value and attachments · click attach · esc back",
      "click a topic to filter · ack acknowledges · ctrl+r refresh · esc back",
      "ctrl+r refresh · esc back",
      "enter run query · save keeps it for later · ctrl+r refresh · esc back",
      "/ query · ctrl+k search · ctrl+r refresh · ctrl+t theme · esc back",
  };
  return kHints[page.index()];
}

El service_state_chip(::ui::View<app::Msg> v, const Theme& theme, const api::ServiceStatus& service,
                      bool pending) {
  if (pending) return status_chip(v, theme, "pending", ChipTone::Warning);
  if (!service.managed) return status_chip(v, theme, "routed", ChipTone::Accent);
  return service.running ? status_chip(v, theme, "running", ChipTone::Success)
                         : status_chip(v, theme, "stopped", ChipTone::Danger);
}

// The rows of the confirm bar in `tree` (the element that holds the answer
// "confirm-yes"), laid out `width` cells wide; 0 when there is none.
float confirm_bar_rows(const ::ui::element::Node& tree, float width) {
  static const std::uint64_t yes = ::ui::element::key_id("confirm-yes");
  for (const ::ui::element::Node& child : tree.children()) {
    if (child.key == yes) return ::ui::layout::layout_measure(tree, width).h;
    if (const float rows = confirm_bar_rows(child, width); rows > 0.0f) return rows;
  }
  return 0.0f;
}

// Whether the page shows a confirm bar at its foot.
bool confirm_bar_shown(const app::App& app) {
  if (std::holds_alternative<page::Upstreams>(app.page)) return upstreams::removal_shown(app);
  if (std::holds_alternative<page::Secrets>(app.page)) return secrets::deletion_shown(app);
  if (const auto* p = std::get_if<page::Package>(&app.page))
    return packages::version_deletion_shown(app, p->name);
  if (const auto* p = std::get_if<page::Service>(&app.page))
    return p->tab == app::ServiceTab::Binaries && service::binary_deletion_shown(app, p->id);
  return false;
}

El router(const ViewContext& cx) {
  const ::ui::View<Msg> v = cx.v;
  const app::App& app = cx.app;
  // An open login form takes the whole window: no frame, no overlays.
  if (app.login_form)
    return login::view(v, *app.login_form, cx.runtime_theme, {cx.width, cx.height, app.font});

  const Theme& theme = app.theme();
  const bool compact = cx.width < kCompactWidth;

  const std::string body_key = page_body_key(app.page);
  El page = page_element(cx, compact);
  const float bar_rows = confirm_bar_shown(app) ? confirm_bar_rows(page.node(), page_width(cx)) : 0.0f;
  El body_page = page_scroll(cx,
                             std::move(page)
                                 .id("page-body", body_key)
                                 .fade_in(0.16f)
                                 .slide_in({1.0f, 0.0f})
                                 .height(Size::fill(1.0f)),
                             body_key);
  El body =
      v.column(std::move(body_page), v.row(v.text(hint_text(app.page, compact)).text_color(theme.muted()))
                                         .height(Size::fixed(kHintRows)))
          .height(Size::fill(1.0f))
          .padding(1.0f)
          .gap(1.0f);
  // The toasts stand between the header and the foot of the body: its
  // key-hint line, and the confirm bar above it with a row to spare.
  El head = header(cx, theme, compact);
  const ::ui::element::Padding padding = ::ui::layout::padding_of(body.node());
  const float gap = ::ui::layout::row_gap(body.node());
  const float foot = bar_rows > 0.0f ? gap + bar_rows + gap : 0.0f;
  const ui_components::overlay::Margins margins{
      ::ui::layout::layout_measure(head.node(), cx.width).h + padding.top, padding.bottom + kHintRows + foot};
  // Wider than the body: the body centred at its width between two fill spacers.
  El root =
      v.column(std::move(head),
               cx.width > kBodyWidth
                   ? v.row(fill_spacer(v), std::move(body).width(Size::fixed(kBodyWidth)), fill_spacer(v))
                         .height(Size::fill(1.0f))
                   : std::move(body));
  bind_keys(root, app);
  return ui_components::overlay::overlay_layers(std::move(root), v, app, cx.width, cx.height, margins);
}

El root_view_untimed(const ViewContext& context) {
  El tree = router(context);
  if (context.app.font) tree.font(*context.app.font);
  return tree;
}

El root_view(ui_components::stats::Stats& stats, const ViewContext& context) {
  const auto start = std::chrono::steady_clock::now();
  El tree = root_view_untimed(context);
  const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
  stats.view_ms = stats.view_ms == 0.0f ? ms : 0.1f * ms + 0.9f * stats.view_ms;
  return tree;
}

}  // namespace orvexfe::pages
