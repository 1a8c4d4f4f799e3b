#pragma once
// The secrets page's modal dialogs (add, value view, attach, rename): the
// one that is open, built over the application state for the overlay
// layers to place above the page. A pure view.
//
//   layers.child(secrets::dialogs(v, app, width, height));
//
// All four are 56 cells wide, close on "cancel"/"close", Escape and "esc
// close", and bind Enter in each field to the dialog's submit message.
// Their submit buttons are disabled while the form cannot be sent (the add
// form needs a trimmed id and a value, the attach form a trimmed service
// and secret, the rename form a trimmed new id that differs from the old);
// Enter is not gated and gets the error toast of the check instead.
//
// The overlays may ask for a status: the refusal of the open dialog's own
// request shown in its status line, in place of its subtitle, and the
// panel's top (ui_components/dialog.hpp).
//
// Edges: none while no dialog is open. The add, value and rename dialogs
// show only on the secrets page; elsewhere they are hidden with their mark
// and text kept, and show again back on the secrets page. The attach dialog
// shows on every page; opened from a service's env editor it has a "secret"
// field too. The value view of a secret missing from the list shows
// version 0. Masked values are drawn as "*" and never reach the clipboard.

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"
#include "ui_components/dialog.hpp"

namespace orvexfe::pages::secrets {

std::optional<::ui::element::Element<app::Msg>> dialogs(::ui::View<app::Msg> v, const app::App& app,
                                                        float width, float height,
                                                        const ui_components::dialog::Status& status = {});

// The bindings of this secret, in the list's order (a service bound under
// two names appears twice).
std::vector<std::reference_wrapper<const api::SecretBinding>> bindings_of(
    const std::vector<api::SecretBinding>& bindings, std::string_view secret_id);

}  // namespace orvexfe::pages::secrets
