#pragma once
// The metrics page's save-query dialog (key "query-save"), built over the
// application state for the overlay layers to place above the page. A pure
// view.
//
//   if (auto d = metrics::save_query_dialog(arena, app, width, height)) layers.child(std::move(*d));
//
// Edges: none unless the metrics page shows the dialog. Until the dialog is
// built here the result is always none.

#include <optional>

#include "orvexfe/app/app.hpp"
#include "ui/arena.hpp"
#include "ui/element/element.hpp"

namespace orvexfe::pages::metrics {

std::optional<::ui::element::Element<app::Msg>> save_query_dialog(::ui::FrameArena& arena,
                                                                  const app::App& app, float width,
                                                                  float height);

}  // namespace orvexfe::pages::metrics
