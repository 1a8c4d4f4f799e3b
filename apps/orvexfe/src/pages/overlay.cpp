#include "orvexfe/pages/overlay.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "gfx/input.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/metrics/save_query.hpp"
#include "orvexfe/pages/secrets/dialogs.hpp"
#include "ui_components/palette.hpp"
#include "ui_components/stats/modal.hpp"
#include "ui_components/toast_layer.hpp"

namespace ui_components::overlay {

using orvexfe::app::Msg;
using El = ::ui::element::Element<Msg>;

namespace {
// The rows of the key-hint line at the foot of every page.
constexpr float kHintRows = 1.0f;
}  // namespace

El overlay_layers(El page, ::ui::View<Msg> v, const orvexfe::app::App& app, float width, float height) {
  namespace pages = orvexfe::pages;
  El layers = v.layers(std::move(page), pages::secrets::dialogs(v, app, width, height),
                       pages::metrics::save_query_dialog(v, app, width, height));

  const auto& theme = app.theme();
  if (app.palette.open) {
    pages::keep_service_palette_items(app.services, app.palette_items);
    if (auto view = palette::Palette::view(app.palette, ::ui::View<palette::PaletteMsg>(v), theme,
                                           app.palette_items, width, height)) {
      layers.child(
          std::move(*view).map([](palette::PaletteMsg m) { return Msg{Msg::Palette{std::move(m)}}; }));
    }
  }
  if (app.stats_open) {
    // The modal's layer takes the keys from the page's bindings: F10, which
    // opened it, closes it from here.
    layers.child(stats::stats_modal(v, theme, app.stats, width, height, Msg{Msg::ToggleStats{}})
                     .on_key(gfx::input::Key::F, 10, Msg{Msg::ToggleStats{}}));
  }
  if (auto toasts = toast::toast_layer(app.toasts, ::ui::View<std::uint64_t>(v), theme)) {
    // The frame's last row holds the key hints: the cards stay above it.
    layers.child(v.column(std::move(*toasts)
                              .map([](std::uint64_t id) { return Msg{Msg::DismissToast{id}}; })
                              .height(::ui::element::Size::fill(1.0f)),
                          v.spacer().height(::ui::element::Size::fixed(kHintRows)))
                     .any_layer());
  }
  return layers;
}

}  // namespace ui_components::overlay
