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
// frame puts it (centred across; a third of the free height down, or at
// its given top), which depends on the window alone, never on the toasts.
struct Panel {
  float width = 0;
  float height = 0;
  float below = 0;  // the first row below it
  float right = 0;  // the first column right of it
};

// The row the modal frame gives a panel `height` rows high: a third of the
// free height down.
float panel_top(float height, float window_height) { return std::max(window_height - height, 0.0f) / 3.0f; }

Panel place_panel(float width, float height, float window_width, float window_height,
                  std::optional<float> top = std::nullopt) {
  const float row = top.value_or(panel_top(height, window_height));
  const float left = std::max(window_width - width, 0.0f) / 2.0f;
  return {width, height, std::ceil(row + height), std::ceil(left + width)};
}

// What two panels take together: the rows down to the lower one's foot
// and the columns to the wider one's right edge.
Panel around(const std::optional<Panel>& a, const Panel& b) {
  if (!a) return b;
  return {std::max(a->width, b.width), std::max(a->height, b.height), std::max(a->below, b.below),
          std::max(a->right, b.right)};
}

// One open dialog: which it is, its element, and its panel's size as
// measured (before rounding to cells) and as placed.
struct Open {
  std::optional<orvexfe::app::FormDialog> which;
  std::optional<El> element;
  ::ui::layout::Extent size;
  Panel panel;
};

void measure(Open& d, const orvexfe::app::App& app, float width, float height,
             std::optional<float> top = {}) {
  if (app.font) d.element->font(*app.font);
  const ::ui::element::Node* wrapper = modal::frame_panel(d.element->node());
  d.size = ::ui::layout::layout_measure(wrapper ? *wrapper : d.element->node(), width);
  d.panel = place_panel(std::ceil(d.size.w), std::ceil(d.size.h), width, height, top);
}

}  // namespace

El overlay_layers(El page, ::ui::View<Msg> v, const orvexfe::app::App& app, float width, float height,
                  Margins margins) {
  namespace pages = orvexfe::pages;
  const auto& theme = app.theme();
  using Build =
      std::optional<El> (*)(::ui::View<Msg>, const orvexfe::app::App&, float, float, const dialog::Status&);
  const Build builders[] = {pages::secrets::dialogs, pages::metrics::save_query_dialog};
  Open dialogs[] = {{app.open_secret_dialog(), {}, {}, {}},
                    {orvexfe::app::FormDialog::SaveQuery, {}, {}, {}}};
  // The widest and the tallest panel shown, in the font it will be drawn in
  // (as the root view sets it) and in whole cells.
  std::optional<Panel> panel;
  for (std::size_t i = 0; i < std::size(dialogs); ++i) {
    Open& d = dialogs[i];
    d.element = builders[i](v, app, width, height, {});
    if (!d.element) continue;
    measure(d, app, width, height);
    panel = around(panel, d.panel);
  }

  // The newest toasts of `list` that fit between the header and the foot;
  // with a dialog open, in the rows below its panel or in the columns
  // right of it, whichever shows more, so that no card covers the dialog.
  const ::ui::View<std::uint64_t> tv(v);
  const auto stack = [&](const toast::Toasts& list, const std::optional<Panel>& over) {
    float top = over ? std::max(margins.top, over->below) : margins.top;
    toast::Stack below = toast::toast_stack(list, tv, theme, {height - top - margins.bottom, app.font});
    if (over) {
      toast::Stack beside = toast::toast_stack(
          list, tv, theme, {height - margins.top - margins.bottom, app.font, width - over->right});
      if (beside.shown > below.shown) return std::pair(std::move(beside), margins.top);
    }
    return std::pair(std::move(below), top);
  };

  // The refusal of an open dialog's own request shows in its status line
  // when its card finds no room beside or below the panel (and from then
  // on): there the user sees it the moment it comes, and the dialog keeps
  // its place, its top pinned where it stood. Its toast then stays out of
  // the stack.
  const toast::Toasts* list = &app.toasts;
  toast::Toasts others;
  if (const auto& refusal = app.dialog_refusal) {
    for (std::size_t i = 0; i < std::size(dialogs); ++i) {
      Open& d = dialogs[i];
      if (!d.element || d.which != refusal->dialog) continue;
      toast::Toasts alone;
      alone.push(toast::ToastLevel::Error, refusal->text);
      if (!refusal->in_dialog && stack(alone, panel).first.shown > 0) break;
      const float top = panel_top(d.size.h, height);
      d.element = builders[i](v, app, width, height, {refusal->text, top});
      measure(d, app, width, height, top);
      panel.reset();
      for (const Open& shown : dialogs)
        if (shown.element) panel = around(panel, shown.panel);
      if (std::ranges::any_of(app.toasts.items, [&](const auto& t) { return t.id == refusal->toast; })) {
        others = app.toasts;
        others.dismiss(refusal->toast);
        list = &others;
      }
      app.refusal_on_screen = true;
      break;
    }
  }
  auto [toasts, top] = stack(*list, panel);
  app.toasts_on_screen = toasts.shown;

  El layers = v.layers(std::move(page));
  for (Open& d : dialogs)
    if (d.element) layers.child(std::move(*d.element));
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
