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
#include "ui_components/modal.hpp"
#include "ui_components/palette.hpp"
#include "ui_components/stats/modal.hpp"
#include "ui_components/toast_layer.hpp"

namespace ui_components::overlay {

using orvexfe::app::Msg;
using El = ::ui::element::Element<Msg>;

namespace {

using ::ui::element::Size;
namespace toast = ui_components::toast;

// An open dialog's panel, in whole cells: its size, and where the modal
// frame puts it (centred across, a third of the free height down), which
// depends on the window alone, never on the toasts.
struct Panel {
  float width = 0;
  float height = 0;
  float below = 0;  // the first row below it
  float right = 0;  // the first column right of it
};

Panel place_panel(float width, float height, float window_width, float window_height) {
  const float top = std::max(window_height - height, 0.0f) / 3.0f;
  const float left = std::max(window_width - width, 0.0f) / 2.0f;
  return {width, height, std::ceil(top + height), std::ceil(left + width)};
}

}  // namespace

El overlay_layers(El page, ::ui::View<Msg> v, const orvexfe::app::App& app, float width, float height,
                  Margins margins) {
  namespace pages = orvexfe::pages;
  const auto& theme = app.theme();
  std::optional<El> dialogs[] = {pages::secrets::dialogs(v, app, width, height),
                                 pages::metrics::save_query_dialog(v, app, width, height)};
  // The widest and the tallest panel shown, in the font it will be drawn in
  // (as the root view sets it) and in whole cells.
  std::optional<Panel> panel;
  for (std::optional<El>& dialog : dialogs) {
    if (!dialog) continue;
    if (app.font) dialog->font(*app.font);
    const ::ui::element::Node* wrapper = modal::frame_panel(dialog->node());
    const ::ui::layout::Extent size =
        ::ui::layout::layout_measure(wrapper ? *wrapper : dialog->node(), width);
    const Panel shown = place_panel(std::ceil(size.w), std::ceil(size.h), width, height);
    panel = panel ? place_panel(std::max(panel->width, shown.width), std::max(panel->height, shown.height),
                                width, height)
                  : shown;
  }

  // The newest toasts that fit between the header and the foot; with a
  // dialog open, in the rows below its panel or in the columns right of
  // it, whichever shows more, so that no card covers the dialog.
  const ::ui::View<std::uint64_t> tv(v);
  float top = panel ? std::max(margins.top, panel->below) : margins.top;
  toast::Stack toasts = toast::toast_stack(app.toasts, tv, theme, {height - top - margins.bottom, app.font});
  if (panel) {
    toast::Stack beside = toast::toast_stack(
        app.toasts, tv, theme, {height - margins.top - margins.bottom, app.font, width - panel->right});
    if (beside.shown > toasts.shown) {
      toasts = std::move(beside);
      top = margins.top;
    }
  }
  app.toasts_on_screen = toasts.shown;

  El layers = v.layers(std::move(page));
  for (std::optional<El>& dialog : dialogs)
    if (dialog) layers.child(std::move(*dialog));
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
  if (toasts.layer) {
    layers.child(v.column(v.spacer().height(Size::fixed(top)),
                          std::move(*toasts.layer)
                              .map([](std::uint64_t id) { return Msg{Msg::DismissToast{id}}; })
                              .height(Size::fill(1.0f)),
                          v.spacer().height(Size::fixed(margins.bottom)))
                     .any_layer());
  }
  return layers;
}

}  // namespace ui_components::overlay
