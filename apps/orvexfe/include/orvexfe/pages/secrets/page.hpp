#pragma once
// The secrets page: the stored secrets (never their values) with group,
// latest version, tags, the services each is attached to and its
// auto-inject setting, the "+ add secret" entry and the confirmation that
// guards a deletion. A pure view over the application state; the dialogs
// are built by secrets/dialogs.hpp in the overlay layers.
//
//   El body = secrets::secrets_page(v, app, compact);
//
// Edges: an empty list shows the "No secrets stored" notice and nothing
// else, a pending deletion included. Both layouts key their list's Scroll
// "secrets", so its offset carries over when the window crosses the compact
// width. A service bound twice to one secret (two variable names) is listed
// once; bindings of other secrets are ignored.

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::secrets {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// The page body, `width` cells wide; `compact` picks one card per secret
// instead of table rows.
El secrets_page(::ui::View<app::Msg> v, const app::App& app, bool compact,
                float width = std::numeric_limits<float>::infinity());

// Whether the page shows its confirm bar: a deletion waits and the list is
// not empty.
bool deletion_shown(const app::App& app) noexcept;

// The clickable auto-inject state of one secret ("auto-inject" or
// "manual"), keyed ("sec-auto", id); a click asks for the opposite flag.
El auto_inject_toggle(::ui::View<app::Msg> v, const Theme& theme, const api::SecretMeta& secret);

// Shown, muted, while the bindings of every service are still being read
// (App::bindings_loading): in place of "attached nowhere", and after the
// services read so far, which may not be all.
inline constexpr std::string_view kBindingsLoading = "loading\u2026";
// Shown, muted, once a look-up of every service's bindings has failed
// (App::bindings_failed), until one answers: beside what is listed, "--"
// too, since it may be out of date or lack some. Opening the page again
// starts another look-up.
inline constexpr std::string_view kBindingsUnread = "unread \u00b7 reopen to retry";

// The mark beside a secret's services: kBindingsLoading while a look-up
// runs, else kBindingsUnread after a failed one; none once a look-up has
// answered.
std::optional<std::string_view> bindings_mark(const app::App& app);

// The ids of the services the secret is bound to, each once, in the order
// of its first binding; empty when it is attached nowhere.
std::vector<std::string> attached_services(const app::App& app, std::string_view secret_id);

// One table line of the wide layout: id, group ("-" when none), version,
// tags and services ("--" when none; bindings_mark after them, or alone in
// place of "--" while loading), the toggle and "attach". A click on the
// line opens the value view.
El secret_row(::ui::View<app::Msg> v, const Theme& theme, const app::App& app, const api::SecretMeta& secret);
// The compact block: bold id and toggle, a facts line (group, version,
// tags; the parts present), "in {services}" when attached (bindings_mark
// after them, or alone when none is listed), and the
// "value" and "attach" buttons. Both carry a cache key made from all they
// show, so an unchanged row keeps its layout and drawing between frames.
El secret_row_detail(::ui::View<app::Msg> v, const Theme& theme, const app::App& app,
                     const api::SecretMeta& secret);

}  // namespace orvexfe::pages::secrets
