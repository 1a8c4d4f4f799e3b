// The secrets page: its header, the card with the list in either layout,
// the deletion confirmation, and the secret rows.

#include "orvexfe/pages/secrets/page.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui/hash.hpp"
#include "ui_components/density.hpp"
#include "ui_components/form.hpp"

namespace orvexfe::pages::secrets {

namespace {

using app::Msg;
using ::ui::element::Align;
using ::ui::element::Size;
using ui_components::form::caption;

// The wide list's columns, in its header and its rows. Where a row is too
// narrow, the version gives way first, then the group, then the id; the
// actions never do.
constexpr ListColumn kId{Size::fixed(26.0f), 3};
// The second argument ranks who gives way, lowest first: version 1, group 2, id 3. Columns without
// one take no part in that order.
constexpr ListColumn kGroup{Size::fixed(8.0f), 2};
constexpr ListColumn kVersion{Size::fixed(4.0f), 1};
// Tags and services share what the fixed columns leave, in the ratio 1 to 1.4: of 48 free cells,
// tags would get 20 and services 28.
constexpr ListColumn kTags{Size::fill(1.0f)};
constexpr ListColumn kServices{Size::fill(1.4f)};
// Exactly the sum of what secret_row puts in it: the toggle's 13, a gap of 1 and the attach
// button's 7 make 21. Change one of the two widths below and this one has to follow.
constexpr ListColumn kActions{Size::fixed(21.0f)};
constexpr float kToggleWidth = 13.0f;
constexpr float kAttachWidth = 7.0f;

// Messages carry the id rather than the secret itself, so they do not depend on the entry's place
// in app.secrets when they are handled.
Msg open_value(const api::SecretMeta& secret) { return Msg{Msg::OpenSecretValue{secret.id}}; }
Msg open_attach(const api::SecretMeta& secret) { return Msg{Msg::OpenAttachForSecret{secret.id}}; }

El attach_button(::ui::View<Msg> v, const Theme& theme, const api::SecretMeta& secret) {
  return orvexfe::ui::text_button(v, theme, {"sec-attach", secret.id}, "attach", theme.accent(),
                                  open_attach(secret));
}

// The clickable line that opens the value view: one row high, or the touch minimum.
template <class... C>
El clickable_line(::ui::View<Msg> v, const Theme& theme, const api::SecretMeta& secret, C&&... children) {
  // Shared by both layouts, so the row's height, id and click are the same in each. The id
  // includes the secret's own, which keeps the rows of one list apart.
  return v.row(std::forward<C>(children)...)
      .height(Size::fixed(ui_components::density::min_touch(1.0f)))
      .gap(1.0f)
      .cross_align(Align::Center)
      .radius(theme.radius)
      .id("secret-row", secret.id)
      .on_click(open_value(secret));
}

// Uses the same column constants and the same gap of 1 as the rows, which is what keeps the
// captions above their cells. The actions column has no caption, but a spacer of its width must
// stand in for it, or the filling columns would come out wider here than in the rows.
El header_row(::ui::View<Msg> v, const Theme& theme) {
  return v
      .row(kId.place(caption<Msg>(v, theme, "id")), kGroup.place(caption<Msg>(v, theme, "group")),
           kVersion.place(caption<Msg>(v, theme, "ver")), kTags.place(caption<Msg>(v, theme, "tags")),
           kServices.place(caption<Msg>(v, theme, "attached to")),
           v.spacer().width(kActions.width).height(Size::fill(1.0f)))
      .height(Size::fixed(1.0f))
      .gap(1.0f);
}

// The panel around the list. The compact layout drops the column captions, since its rows have no
// columns, and parts the taller rows by a gap of 1.5 instead; the header stays outside the scroll
// area and so does not move with the list.
El card(::ui::View<Msg> v, const Theme& theme, const app::App& app, bool compact) {
  const auto row = [&](const api::SecretMeta& secret) {
    return compact ? secret_row_detail(v, theme, app, secret) : secret_row(v, theme, app, secret);
  };
  return v
      .column(compact ? std::nullopt : std::optional(header_row(v, theme)),
              v.scroll(v.column_of(app.secrets, row).gap(compact ? 1.5f : 0.0f))
                  .id("secrets")
                  .height(Size::fill(1.0f)))
      .height(Size::fill(1.0f))
      .padding(1.0f, 2.0f, 1.0f, 2.0f)
      .gap(1.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

// The bar speaks its own ConfirmMsg, so it is built in a view of that type and mapped to the
// page's Msg afterwards.
El confirmation(::ui::View<Msg> v, const Theme& theme, std::string_view id, float width) {
  return orvexfe::ui::confirm_bar(::ui::View<orvexfe::ui::ConfirmMsg>(v), theme,
                                  fmt::format("delete secret {}? it detaches from every service", id), width)
      .map([](orvexfe::ui::ConfirmMsg answer) {
        // The answer travels as its bare number, so whoever handles ConfirmDeleteSecret relies on
        // the order of ConfirmMsg's values; reordering them changes what an answer means.
        return Msg{Msg::ConfirmDeleteSecret{static_cast<std::uint8_t>(answer)}};
      });
}

}  // namespace

// Whether the confirmation is on screen, which takes more than a pending id: with an empty list
// the page shows its empty state and no bar. secrets_page has already returned in that case, so
// the second test matters to other callers, who must get the same answer as the page draws.
bool deletion_shown(const app::App& app) noexcept {
  return app.secret_pending_delete.has_value() && !app.secrets.empty();
}

// Header on top, then either the empty state or the card with the confirmation below it. `width`
// is needed by the confirmation bar alone.
El secrets_page(::ui::View<Msg> v, const app::App& app, bool compact, float width) {
  const Theme& theme = app.theme();
  El header = ui_components::form::section_header<Msg>(
      v, theme, "secrets", v.button("+ add secret", Msg{Msg::OpenAddSecret{}}).id("sec-open-add"));
  if (app.secrets.empty()) {
    return v
        .column(std::move(header),
                orvexfe::ui::empty_state(v, theme, "No secrets stored",
                                         "add one above \u2014 values are encrypted at rest and "
                                         "injected into services at start")
                    .height(Size::fill(1.0f)))
        .gap(1.0f);
  }
  return v
      .column(std::move(header),
              v.column(card(v, theme, app, compact),
                       deletion_shown(app)
                           ? std::optional(confirmation(v, theme, *app.secret_pending_delete, width))
                           : std::nullopt)
                  .gap(1.0f)
                  .height(Size::fill(1.0f)))
      .gap(1.0f);
}

// The click sends the state to set, the opposite of the one drawn, and not a bare "toggle".
// Sending the same message twice therefore asks for the same state both times.
El auto_inject_toggle(::ui::View<Msg> v, const Theme& theme, const api::SecretMeta& secret) {
  return dot_label(v, theme, secret.auto_inject ? "auto-inject" : "manual",
                   secret.auto_inject ? Tone::Success : Tone::Muted)
      .id("sec-auto", secret.id)
      .on_click(Msg{Msg::SetAutoInject{secret.id, !secret.auto_inject}});
}

// The distinct services that take the secret, in the order of their first binding. A service bound
// under two names is listed once here, whereas bindings_of keeps both, because there each binding
// has its own line.
std::vector<std::string> attached_services(const app::App& app, std::string_view secret_id) {
  std::vector<std::string> out;
  for (const api::SecretBinding& binding : app.bindings) {
    if (binding.secret_id != secret_id) continue;
    // A linear search through what was already collected; it keeps the order of app.bindings,
    // which sorting to drop repeats would not.
    if (std::ranges::find(out, binding.service_id) == out.end()) out.push_back(binding.service_id);
  }
  return out;
}

// Tells whether the known bindings may be incomplete, and why. Loading is tested first, so a new
// look-up shows as loading even while the failure of an earlier one is still recorded.
std::optional<std::string_view> bindings_mark(const app::App& app) {
  if (app.bindings_loading()) return kBindingsLoading;
  if (app.bindings_failed) return kBindingsUnread;
  return std::nullopt;
}

namespace {

// The services a row lists, joined: `none` when there are none. Where the
// list may lack some (bindings_mark), it says so after it ("web ·
// loading…", "-- · unread · reopen to retry"); "loading…" stands alone in
// place of `none`, as does any mark where `none` is empty.
std::string services_text(const std::vector<std::string>& services, std::optional<std::string_view> mark,
                          std::string_view none) {
  if (!mark) return join_or(services, none);
  // The mark is compared by its text, which works because bindings_mark hands out these same
  // constants.
  if (services.empty() && (none.empty() || *mark == kBindingsLoading)) return std::string(*mark);
  return fmt::format("{} \u00b7 {}", join_or(services, none), *mark);
}

// Everything a secret's row shows and does in either layout, as one number:
// the key under which its layout and its lowered subtree are kept between
// frames.
std::uint64_t secret_row_key(const api::SecretMeta& secret, const std::vector<std::string>& services,
                             std::optional<std::string_view> mark, bool compact) {
  ::ui::hash::SipHasher13 h;
  // The layout's name goes in first, so that the wide and the compact row of one secret never feed
  // the hash the same input. Anything a row starts to show or send must be written here as well,
  // or a kept row could go on showing the old state.
  h.write_str(compact ? "secret-row-detail" : "secret-row");
  // The touch minimum sets the row's height, so a change of density has to change the key even
  // when the secret is the same.
  h.write_f32(ui_components::density::min_touch(1.0f));
  h.write_str(secret.id);
  h.write_str(secret.group);
  h.write_u8(secret.auto_inject ? 1 : 0);
  h.write_u64(static_cast<std::uint64_t>(secret.latest_version));
  // The counts mark where each list ends. Without them, tags "a" and "b" with no services would
  // write the same strings as tag "a" with service "b".
  h.write_u64(secret.tags.size());
  for (const auto& tag : secret.tags) h.write_str(tag);
  h.write_u64(services.size());
  for (const auto& service : services) h.write_str(service);
  if (mark) h.write_str(*mark);  // only then, so that a row read in full keeps its key
  return h.finish();
}

}  // namespace

El secret_row(::ui::View<Msg> v, const Theme& theme, const app::App& app, const api::SecretMeta& secret) {
  // Services and mark are worked out once and given to both the text and the cache key, so the key
  // describes just what the row shows.
  const std::vector<std::string> services = attached_services(app, secret.id);
  const std::optional<std::string_view> mark = bindings_mark(app);
  return clickable_line(
             v, theme, secret, kId.place(v.text(secret.id)),
             kGroup.place(caption<Msg>(
                 v, theme, secret.group.empty() ? std::string_view("-") : std::string_view(secret.group))),
             kVersion.place(caption<Msg>(v, theme, fmt::format("v{}", secret.latest_version))),
             kTags.place(caption<Msg>(v, theme, join_or(secret.tags, "--"))),
             kServices.place(caption<Msg>(v, theme, services_text(services, mark, "--"))),
             kActions.place(v.row(auto_inject_toggle(v, theme, secret).width(Size::fixed(kToggleWidth)),
                                  attach_button(v, theme, secret).width(Size::fixed(kAttachWidth)))
                                .gap(1.0f)))
      .cache_key(secret_row_key(secret, services, mark, false));
}

// The compact form of a row: a clickable line with the id and toggle, a line of facts, the
// services if there is anything to say, and the buttons. It has a "value" button besides the
// clickable line, and both send the same message.
El secret_row_detail(::ui::View<Msg> v, const Theme& theme, const app::App& app,
                     const api::SecretMeta& secret) {
  std::vector<std::string> facts;
  if (!secret.group.empty()) facts.push_back(secret.group);
  // The version is added unconditionally, so the facts line is never empty. Group "shared" at
  // version 3 without tags gives "shared · v3"; without the group it is just "v3".
  facts.push_back(fmt::format("v{}", secret.latest_version));
  if (!secret.tags.empty()) facts.push_back(join_or(secret.tags, ""));
  std::string facts_line = fmt::format("{}", fmt::join(facts, " \u00b7 "));

  const std::vector<std::string> services = attached_services(app, secret.id);
  const std::optional<std::string_view> mark = bindings_mark(app);
  // Three outcomes: "in web" with known services, plus any mark after them; the mark alone when
  // none are known yet; and no line at all when a complete look-up found none. The wide row shows
  // "--" in that last case, as its column has to hold something.
  std::optional<std::string> services_line;
  if (!services.empty())
    services_line = fmt::format("in {}", services_text(services, mark, ""));
  else if (mark)
    services_line = std::string(*mark);
  return v
      .column(clickable_line(v, theme, secret, v.text(secret.id).bold(),
                             v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)),
                             auto_inject_toggle(v, theme, secret)),
              caption<Msg>(v, theme, facts_line).height(Size::fixed(1.0f)),
              services_line ? std::optional(caption<Msg>(v, theme, *services_line).height(Size::fixed(1.0f)))
                            : std::nullopt,
              v.row(orvexfe::ui::text_button(v, theme, {"sec-value", secret.id}, "value", theme.accent(),
                                             open_value(secret)),
                    attach_button(v, theme, secret))
                  .height(Size::fixed(ui_components::density::min_touch(1.0f)))
                  .gap(2.0f)
                  .cross_align(Align::Center))
      .cache_key(secret_row_key(secret, services, mark, true));
}

}  // namespace orvexfe::pages::secrets
