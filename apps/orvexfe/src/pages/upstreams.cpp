#include "orvexfe/pages/upstreams.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "gfx/input.hpp"
#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/density.hpp"
#include "ui_components/form.hpp"

namespace orvexfe::pages::upstreams {

namespace {

using app::Msg;
using gfx::input::Key;
using ::ui::element::Align;
using ::ui::element::Size;

constexpr float kIdWidth = 16.0f;
constexpr float kProtocolWidth = 6.0f;
constexpr float kStateWidth = 10.0f;
constexpr float kDomainsFill = 1.2f;
constexpr float kRemoveWidth = 9.0f;

// One labelled single-line input of the form, keyed `key`, sending
// `Change{text}` on every edit and the submit message on Enter; the labelled
// column has width Fill 1.
template <class Change>
El field(::ui::FrameArena& arena, const Theme& theme, std::string_view caption, std::string_view value,
         std::string_view placeholder, std::string_view key) {
  El input = El::text_input(arena, value, [](std::string text) { return Msg{Change{std::move(text)}}; })
                 .placeholder(placeholder)
                 .id(key)
                 .on_key(Key::Enter, Msg{Msg::AddUpstream{}});
  return ui_components::form::labelled(arena, theme, caption, std::move(input), 2.0f).width(Size::fill(1.0f));
}

El form_card(::ui::FrameArena& arena, const Theme& theme, const app::UpstreamForm& form) {
  const bool can_add = filled(form.id) && filled(form.target);
  return El::column(arena)
      .padding(1.0f)
      .gap(1.0f)
      .background(theme.panel())
      .radius(theme.radius)
      .child(El::text(arena, "add upstream").text_color(theme.muted()).height(Size::fixed(1.0f)))
      .child(El::row(arena)
                 .gap(1.0f)
                 .child(field<Msg::SetUpstreamId>(arena, theme, "id", form.id, "grafana", "up-id"))
                 .child(field<Msg::SetUpstreamDomains>(arena, theme, "domains", form.domains,
                                                       "grafana.example.com, grafana.lan", "up-domains")))
      .child(
          El::row(arena)
              .gap(1.0f)
              .cross_align(Align::End)
              .child(field<Msg::SetUpstreamTarget>(arena, theme, "target", form.target,
                                                   "127.0.0.1:3000 or http://host:port", "up-target"))
              .child(field<Msg::SetUpstreamProtocol>(arena, theme, "protocol", form.protocol, "http",
                                                     "up-protocol")
                         .width(Size::fixed(14.0f)))
              .child(orvexfe::ui::button(arena, theme, "up-add", "add",
                                         can_add ? std::optional(Msg{Msg::AddUpstream{}}) : std::nullopt)));
}

El list_header(::ui::FrameArena& arena, const Theme& theme) {
  return El::row(arena)
      .height(Size::fixed(1.0f))
      .gap(1.0f)
      .child(ui_components::form::caption<Msg>(arena, theme, "id").width(Size::fixed(kIdWidth)))
      .child(ui_components::form::caption<Msg>(arena, theme, "target").width(Size::fill(1.0f)))
      .child(ui_components::form::caption<Msg>(arena, theme, "proto").width(Size::fixed(kProtocolWidth)))
      .child(ui_components::form::caption<Msg>(arena, theme, "state").width(Size::fixed(kStateWidth)))
      .child(ui_components::form::caption<Msg>(arena, theme, "domains").width(Size::fill(kDomainsFill)))
      .child(El::spacer(arena).width(Size::fixed(kRemoveWidth + 1.0f)).height(Size::fill(1.0f)));
}

}  // namespace

El upstream_row(::ui::FrameArena& arena, const Theme& theme, const api::ExternalUpstream& upstream) {
  const std::string domains = join_or(upstream.domains, "--");
  return El::row(arena)
      .height(Size::fixed(ui_components::density::min_touch(1.0f)))
      .gap(1.0f)
      .cross_align(Align::Center)
      .child(El::text(arena, upstream.id).width(Size::fixed(kIdWidth)))
      .child(El::text(arena, upstream.target).width(Size::fill(1.0f)))
      .child(El::text(arena, upstream.protocol).text_color(theme.muted()).width(Size::fixed(kProtocolWidth)))
      .child(status_chip(arena, theme, upstream.enabled ? "enabled" : "disabled",
                         upstream.enabled ? ChipTone::Success : ChipTone::Muted)
                 .width(Size::fixed(kStateWidth)))
      .child(El::text(arena, domains).text_color(theme.muted()).width(Size::fill(kDomainsFill)))
      .child(El::text(arena, " remove ")
                 .width(Size::fixed(kRemoveWidth))
                 .text_color(theme.danger())
                 .radius(theme.radius)
                 .id("upstream-remove", upstream.id)
                 .on_click(Msg{Msg::AskRemoveUpstream{upstream.id}}));
}

El upstreams_page(::ui::FrameArena& arena, const app::App& app) {
  const Theme& theme = app.theme();
  El page = El::column(arena).gap(1.0f).child(form_card(arena, theme, app.upstream_form));
  if (app.upstreams.empty()) {
    return std::move(page).child(
        orvexfe::ui::empty_state(arena, theme, "No external upstreams",
                                 "proxied services added above show up here and in the services table")
            .height(Size::fill(1.0f)));
  }
  El rows = El::column(arena);
  for (const api::ExternalUpstream& upstream : app.upstreams)
    rows.child(upstream_row(arena, theme, upstream));
  El list = El::column(arena)
                .gap(1.0f)
                .height(Size::fill(1.0f))
                .child(list_header(arena, theme))
                .child(El::scroll(arena, std::move(rows)).id("upstreams").height(Size::fill(1.0f)));
  if (app.upstream_pending_remove) {
    list.child(orvexfe::ui::confirm_bar(arena, theme,
                                        fmt::format("remove upstream {}?", *app.upstream_pending_remove))
                   .map([](orvexfe::ui::ConfirmMsg answer) {
                     return Msg{Msg::ConfirmRemoveUpstream{static_cast<std::uint8_t>(answer)}};
                   })
                   .height(Size::fixed(3.0f)));
  }
  return std::move(page).child(std::move(list));
}

}  // namespace orvexfe::pages::upstreams
