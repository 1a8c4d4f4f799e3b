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

constexpr float kIdWidth = 26.0f;
constexpr float kGroupWidth = 8.0f;
constexpr float kVersionWidth = 4.0f;
constexpr float kTagsShare = 1.0f;
constexpr float kServicesShare = 1.4f;
constexpr float kActionsWidth = 21.0f;
constexpr float kToggleWidth = 13.0f;
constexpr float kAttachWidth = 7.0f;

Msg open_value(const api::SecretMeta& secret) { return Msg{Msg::OpenSecretValue{secret.id}}; }
Msg open_attach(const api::SecretMeta& secret) { return Msg{Msg::OpenAttachForSecret{secret.id}}; }

El attach_button(::ui::FrameArena& arena, const Theme& theme, const api::SecretMeta& secret) {
  return orvexfe::ui::text_button(arena, theme, {"sec-attach", secret.id}, "attach", theme.accent(),
                                  open_attach(secret));
}

// The clickable line that opens the value view: one row high, or the touch minimum.
El clickable_line(::ui::FrameArena& arena, const Theme& theme, const api::SecretMeta& secret) {
  return El::row(arena)
      .height(Size::fixed(ui_components::density::min_touch(1.0f)))
      .gap(1.0f)
      .cross_align(Align::Center)
      .radius(theme.radius)
      .id("secret-row", secret.id)
      .on_click(open_value(secret));
}

El header_row(::ui::FrameArena& arena, const Theme& theme) {
  return El::row(arena)
      .height(Size::fixed(1.0f))
      .gap(1.0f)
      .child(caption<Msg>(arena, theme, "id").width(Size::fixed(kIdWidth)))
      .child(caption<Msg>(arena, theme, "group").width(Size::fixed(kGroupWidth)))
      .child(caption<Msg>(arena, theme, "ver").width(Size::fixed(kVersionWidth)))
      .child(caption<Msg>(arena, theme, "tags").width(Size::fill(kTagsShare)))
      .child(caption<Msg>(arena, theme, "attached to").width(Size::fill(kServicesShare)))
      .child(El::spacer(arena).width(Size::fixed(kActionsWidth)).height(Size::fill(1.0f)));
}

El card(::ui::FrameArena& arena, const Theme& theme, const app::App& app, bool compact) {
  El rows = El::column(arena).gap(compact ? 1.5f : 0.0f);
  {
    auto children = rows.children_mut();
    children.reserve(app.secrets.size());
    for (const api::SecretMeta& secret : app.secrets)
      children.push(compact ? secret_row_detail(arena, theme, app, secret)
                            : secret_row(arena, theme, app, secret));
  }
  El out = El::column(arena)
               .height(Size::fill(1.0f))
               .padding(1.0f, 2.0f, 1.0f, 2.0f)
               .gap(1.0f)
               .background(theme.panel())
               .radius(theme.radius);
  if (!compact) out.child(header_row(arena, theme));
  out.child(El::scroll(arena, std::move(rows)).id("secrets").height(Size::fill(1.0f)));
  return out;
}

El confirmation(::ui::FrameArena& arena, const Theme& theme, std::string_view id) {
  return orvexfe::ui::confirm_bar(arena, theme,
                                  fmt::format("delete secret {}? it detaches from every service", id))
      .map([](orvexfe::ui::ConfirmMsg answer) {
        return Msg{Msg::ConfirmDeleteSecret{static_cast<std::uint8_t>(answer)}};
      })
      .height(Size::fixed(3.0f));
}

}  // namespace

El secrets_page(::ui::FrameArena& arena, const app::App& app, bool compact) {
  const Theme& theme = app.theme();
  El page = El::column(arena).gap(1.0f).child(ui_components::form::section_header<Msg>(
      arena, theme, "secrets",
      El::button(arena, "+ add secret", Msg{Msg::OpenAddSecret{}}).id("sec-open-add")));
  if (app.secrets.empty()) {
    return std::move(page).child(
        orvexfe::ui::empty_state(arena, theme, "No secrets stored",
                                 "add one above \u2014 values are encrypted at rest and "
                                 "injected into services at start")
            .height(Size::fill(1.0f)));
  }
  El body = El::column(arena).gap(1.0f).height(Size::fill(1.0f)).child(card(arena, theme, app, compact));
  if (app.secret_pending_delete) body.child(confirmation(arena, theme, *app.secret_pending_delete));
  return std::move(page).child(std::move(body));
}

El auto_inject_toggle(::ui::FrameArena& arena, const Theme& theme, const api::SecretMeta& secret) {
  return dot_label(arena, theme, secret.auto_inject ? "auto-inject" : "manual",
                   secret.auto_inject ? Tone::Success : Tone::Muted)
      .id("sec-auto", secret.id)
      .on_click(Msg{Msg::SetAutoInject{secret.id, !secret.auto_inject}});
}

std::vector<std::string> attached_services(const app::App& app, std::string_view secret_id) {
  std::vector<std::string> out;
  for (const api::SecretBinding& binding : app.bindings) {
    if (binding.secret_id != secret_id) continue;
    if (std::ranges::find(out, binding.service_id) == out.end()) out.push_back(binding.service_id);
  }
  return out;
}

namespace {

// Everything a secret's row shows and does in either layout, as one number:
// the key under which its layout and its lowered subtree are kept between
// frames.
std::uint64_t secret_row_key(const api::SecretMeta& secret, const std::vector<std::string>& services,
                             bool compact) {
  ::ui::hash::SipHasher13 h;
  h.write_str(compact ? "secret-row-detail" : "secret-row");
  h.write_f32(ui_components::density::min_touch(1.0f));
  h.write_str(secret.id);
  h.write_str(secret.group);
  h.write_u8(secret.auto_inject ? 1 : 0);
  h.write_u64(static_cast<std::uint64_t>(secret.latest_version));
  h.write_u64(secret.tags.size());
  for (const auto& tag : secret.tags) h.write_str(tag);
  h.write_u64(services.size());
  for (const auto& service : services) h.write_str(service);
  return h.finish();
}

}  // namespace

El secret_row(::ui::FrameArena& arena, const Theme& theme, const app::App& app,
              const api::SecretMeta& secret) {
  const std::vector<std::string> services = attached_services(app, secret.id);
  return clickable_line(arena, theme, secret)
      .cache_key(secret_row_key(secret, services, false))
      .child(El::text(arena, secret.id).width(Size::fixed(kIdWidth)))
      .child(caption<Msg>(arena, theme,
                          secret.group.empty() ? std::string_view("-") : std::string_view(secret.group))
                 .width(Size::fixed(kGroupWidth)))
      .child(caption<Msg>(arena, theme, fmt::format("v{}", secret.latest_version))
                 .width(Size::fixed(kVersionWidth)))
      .child(caption<Msg>(arena, theme, join_or(secret.tags, "--")).width(Size::fill(kTagsShare)))
      .child(caption<Msg>(arena, theme, join_or(services, "--")).width(Size::fill(kServicesShare)))
      .child(El::row(arena)
                 .width(Size::fixed(kActionsWidth))
                 .gap(1.0f)
                 .child(auto_inject_toggle(arena, theme, secret).width(Size::fixed(kToggleWidth)))
                 .child(attach_button(arena, theme, secret).width(Size::fixed(kAttachWidth))));
}

El secret_row_detail(::ui::FrameArena& arena, const Theme& theme, const app::App& app,
                     const api::SecretMeta& secret) {
  std::vector<std::string> facts;
  if (!secret.group.empty()) facts.push_back(secret.group);
  facts.push_back(fmt::format("v{}", secret.latest_version));
  if (!secret.tags.empty()) facts.push_back(join_or(secret.tags, ""));
  std::string facts_line = fmt::format("{}", fmt::join(facts, " \u00b7 "));

  const std::vector<std::string> services = attached_services(app, secret.id);
  El out = El::column(arena)
               .cache_key(secret_row_key(secret, services, true))
               .child(clickable_line(arena, theme, secret)
                          .child(El::text(arena, secret.id).bold())
                          .child(El::spacer(arena).width(Size::fill(1.0f)).height(Size::fill(1.0f)))
                          .child(auto_inject_toggle(arena, theme, secret)))
               .child(caption<Msg>(arena, theme, facts_line).height(Size::fixed(1.0f)));
  if (!services.empty())
    out.child(
        caption<Msg>(arena, theme, fmt::format("in {}", join_or(services, ""))).height(Size::fixed(1.0f)));
  return std::move(out).child(
      El::row(arena)
          .height(Size::fixed(ui_components::density::min_touch(1.0f)))
          .gap(2.0f)
          .cross_align(Align::Center)
          .child(orvexfe::ui::text_button(arena, theme, {"sec-value", secret.id}, "value", theme.accent(),
                                          open_value(secret)))
          .child(attach_button(arena, theme, secret)));
}

}  // namespace orvexfe::pages::secrets
