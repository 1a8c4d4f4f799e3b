#pragma once
// The last step of every rebuild of the client's view: the page (with its
// frame) at the bottom of a Layers container, and above it, each present
// one on a higher layer, the open secret dialog, the metrics page's
// save-query dialog, the command palette over the listed services, the
// runtime statistics modal (while the statistics flag is set; its close
// message is ToggleStats) and the toasts (a close icon sends DismissToast
// with the toast's id), kept clear of the frame's last row, which holds the
// key hints. Pointer input goes to the topmost layer with hit
// regions, so while a modal is open the page below takes none; the toast
// layer is marked any-layer and takes clicks beside any modal.
//
//   El root = ui_components::overlay::overlay_layers(std::move(page), v, app, width, height);
//
// It lives with the client rather than in the widget library because it
// calls the pages' dialog builders and reads the application state.
//
// Edges: with nothing open the container holds the page alone. A zero or
// NaN viewport size reaches the widgets unchanged (each keeps its own
// minimum width); an open palette over no services shows an empty list.

#include "orvexfe/app/app.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace ui_components::overlay {

::ui::element::Element<orvexfe::app::Msg> overlay_layers(::ui::element::Element<orvexfe::app::Msg> page,
                                                         ::ui::View<orvexfe::app::Msg> v,
                                                         const orvexfe::app::App& app, float width,
                                                         float height);

}  // namespace ui_components::overlay
