#pragma once
// The last step of every rebuild of the client's view: the page (with its
// frame) at the bottom of a Layers container, and above it, each present
// one on a higher layer, the open secret dialog, the metrics page's
// save-query dialog, the command palette over the listed services, the
// runtime statistics modal (while the statistics flag is set; its close
// message is ToggleStats) and the toasts (a close icon sends DismissToast
// with the toast's id). Pointer input goes to the topmost layer with hit
// regions, so while a modal is open the page below takes none; the toast
// layer is marked any-layer and takes clicks beside any modal.
//
// The toasts keep clear of what they must not cover: the frame's header
// and its foot (the key-hint line, and a page's confirm bar above it),
// which the caller gives as margins, and the panel of an open dialog with
// its fields and buttons, below or right of which they stand. A dialog's
// panel stands where the modal frame puts it whatever the toasts, so it
// never moves while it is open (a new viewport size may move it). When not
// all of them fit in the room left, the newest that fit are shown, and
// app.toasts_on_screen says how many.
//
// The refusal of an open dialog's own request (app.dialog_refusal) is a
// toast like the others where its card has room beside or below the panel.
// Where it has none, the dialog shows it in its status line instead, the
// panel's top pinned where it stood, and its toast stays out of the stack
// (app.refusal_on_screen says so, and the view takes it off the list): the
// user sees it the moment it comes, not once the dialog has closed.
//
//   El root = ui_components::overlay::overlay_layers(std::move(page), v, app, width, height,
//                                                    {header_rows, foot_rows});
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

// The rows at the window's top and at its foot that the toasts leave free.
struct Margins {
  float top = 0;
  float bottom = 0;
};

::ui::element::Element<orvexfe::app::Msg> overlay_layers(::ui::element::Element<orvexfe::app::Msg> page,
                                                         ::ui::View<orvexfe::app::Msg> v,
                                                         const orvexfe::app::App& app, float width,
                                                         float height, Margins margins = {});

}  // namespace ui_components::overlay
