#include "orvexfe/pages/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "gfx/input.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/metrics/save_query.hpp"
#include "orvexfe/pages/secrets/dialogs.hpp"
#include "ui/layout/layout.hpp"
#include "ui_components/palette.hpp"
#include "ui_components/stats/modal.hpp"
#include "ui_components/toast_layer.hpp"

namespace ui_components::overlay {

using orvexfe::app::Msg;
using El = ::ui::element::Element<Msg>;

namespace {

using ::ui::element::Size;

// Where the toasts stand while a dialog is shown: below its panel, whose
// last row holds the dialog's buttons. A modal frame sets the panel a third
// of the free height down; when the stack needs more room below it, the
// panel rises (at most to the window's top) by `raise` rows of scrim kept
// free at the foot.
struct DialogPlace {
  float stack_top = 0;  // the first row below the panel
  float raise = 0;
};

// The panel is `panel` rows high (whole rows), the stack `stack` rows, with
// `foot` rows kept free below it.
DialogPlace place_dialog(float panel, float stack, float height, float foot) {
  const float centred = std::max(height - panel, 0.0f) / 3.0f;
  if (std::ceil(centred + panel) + stack <= height - foot) return {std::ceil(centred + panel), 0.0f};
  // The free rows above the panel become 3 x top: the frame's third of them is top.
  const float top = std::max(std::floor(height - foot - stack - panel), 0.0f);
  return {top + panel, std::max(height - panel - 3.0f * top, 0.0f)};
}

}  // namespace

El overlay_layers(El page, ::ui::View<Msg> v, const orvexfe::app::App& app, float width, float height,
                  Margins margins) {
  namespace pages = orvexfe::pages;
  const auto& theme = app.theme();
  std::optional<El> dialogs[] = {pages::secrets::dialogs(v, app, width, height),
                                 pages::metrics::save_query_dialog(v, app, width, height)};
  // The tallest panel shown, in the font it will be drawn in (as the root
  // view sets it) and in whole rows.
  std::optional<float> panel;
  for (std::optional<El>& dialog : dialogs) {
    if (!dialog) continue;
    if (app.font) dialog->font(*app.font);
    panel = std::max(panel.value_or(0.0f), std::ceil(::ui::layout::layout_measure(dialog->node(), width).h));
  }

  // The newest toasts that fit between the header (or a dialog raised as far
  // as it goes) and the foot.
  const float highest = panel ? std::max(*panel, margins.top) : margins.top;
  const toast::Room room{height - highest - margins.bottom, app.font};
  std::optional<::ui::element::Element<std::uint64_t>> toasts =
      toast::toast_layer(app.toasts, ::ui::View<std::uint64_t>(v), theme, room);
  const float stack = toasts ? ::ui::layout::layout_measure(toasts->node(), width).h : 0.0f;
  float top = margins.top;
  float raise = 0;
  if (panel && toasts) {
    const DialogPlace place = place_dialog(*panel, stack, height, margins.bottom);
    top = std::max(top, place.stack_top);
    raise = place.raise;
  }

  El layers = v.layers(std::move(page));
  for (std::optional<El>& dialog : dialogs) {
    if (!dialog) continue;
    if (!(raise > 0)) {
      layers.child(std::move(*dialog));
      continue;
    }
    // The raised frame above the rows it keeps free, which are dimmed alike.
    layers.child(
        v.column(std::move(*dialog).height(Size::fill(1.0f)),
                 v.spacer().width(Size::fill(1.0f)).height(Size::fixed(raise)).background(theme.scrim())));
  }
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
  if (toasts) {
    layers.child(v.column(v.spacer().height(Size::fixed(top)),
                          std::move(*toasts)
                              .map([](std::uint64_t id) { return Msg{Msg::DismissToast{id}}; })
                              .height(Size::fill(1.0f)),
                          v.spacer().height(Size::fixed(margins.bottom)))
                     .any_layer());
  }
  return layers;
}

}  // namespace ui_components::overlay
