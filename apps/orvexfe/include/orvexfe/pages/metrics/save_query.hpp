#pragma once
// The metrics page's save-query dialog (key "query-save"), built over the
// application state for the overlay layers to place above the page. A pure
// view.
//
//   layers.child(metrics::save_query_dialog(v, app, width, height));
//
// The dialog asks for a name (autofocused; Enter saves) and offers "cancel"
// and "save"; "save" shows inactive and sends nothing while the trimmed name
// is empty. Its close actions ("esc close", Escape) cancel; a press on the
// scrim does nothing.
//
// The overlays may ask for a status: the refusal of its save shown in its
// status line, in place of its subtitle, and the panel's top
// (ui_components/dialog.hpp).
//
// Edges: none while the dialog is closed or another page shows; leaving the
// page hides it without closing it, so it returns with the same name text.

#include <optional>

#include "orvexfe/app/app.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"
#include "ui_components/dialog.hpp"

namespace orvexfe::pages::metrics {

std::optional<::ui::element::Element<app::Msg>> save_query_dialog(
    ::ui::View<app::Msg> v, const app::App& app, float width, float height,
    const ui_components::dialog::Status& status = {});

}  // namespace orvexfe::pages::metrics
