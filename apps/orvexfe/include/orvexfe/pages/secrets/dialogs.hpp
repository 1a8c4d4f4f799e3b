#pragma once
// The secrets page's modal dialogs (add, value view, attach, rename): the
// one that is open, built over the application state for the overlay
// layers to place above the page. A pure view.
//
//   if (auto d = secrets::dialogs(arena, app, width, height)) layers.child(std::move(*d));
//
// Edges: none while no dialog is open. Until the dialogs are built here the
// result is always none.

#include <optional>

#include "orvexfe/app/app.hpp"
#include "ui/arena.hpp"
#include "ui/element/element.hpp"

namespace orvexfe::pages::secrets {

std::optional<::ui::element::Element<app::Msg>> dialogs(::ui::FrameArena& arena, const app::App& app,
                                                         float width, float height);

}  // namespace orvexfe::pages::secrets
