#include "orvexfe/pages/upstreams.hpp"

#include <cstdint>
#include <optional>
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

// The list's columns, in its header and its rows. Where a row is too
// narrow, the protocol gives way first, then the state, then the id; the
// target, the domains and "remove" never do.
constexpr ListColumn kId{Size::fixed(16.0f), 3};
constexpr ListColumn kTarget{Size::fill(1.0f)};
constexpr ListColumn kProtocol{Size::fixed(6.0f), 1};
constexpr ListColumn kState{Size::fixed(10.0f), 2};
constexpr ListColumn kDomains{Size::fill(1.2f)};
constexpr float kRemoveWidth = 9.0f;

// One labelled single-line input of the form, keyed `key`, sending
// `Change{text}` on every edit and the submit message on Enter; the labelled
// column has width Fill 1.
template <class Change>
El field(::ui::View<Msg> v, const Theme& theme, std::string_view caption, std::string_view value,
         std::string_view placeholder, std::string_view key) {
  El input = v.text_input(value, [](std::string text) { return Msg{Change{std::move(text)}}; })
                 .placeholder(placeholder)
                 .id(key)
                 .on_key(Key::Enter, Msg{Msg::AddUpstream{}})
                 .blur_on_escape();
  return ui_components::form::labelled<Msg>(v, theme, caption, std::move(input), 2.0f)
      .width(Size::fill(1.0f));
}

El form_card(::ui::View<Msg> v, const Theme& theme, const app::UpstreamForm& form) {
  const bool can_add = filled(form.id) && filled(form.target);
  return v
      .column(
          v.text("add upstream").text_color(theme.muted()).height(Size::fixed(1.0f)),
          v.row(field<Msg::SetUpstreamId>(v, theme, "id", form.id, "grafana", "up-id"),
                field<Msg::SetUpstreamDomains>(v, theme, "domains", form.domains,
                                               "grafana.example.com, grafana.lan", "up-domains"))
              .gap(1.0f),
          v.row(field<Msg::SetUpstreamTarget>(v, theme, "target", form.target,
                                              "127.0.0.1:3000 or http://host:port", "up-target"),
                field<Msg::SetUpstreamProtocol>(v, theme, "protocol", form.protocol, "http", "up-protocol")
                    .width(Size::fixed(14.0f)),
                orvexfe::ui::button(v, theme, "up-add", "add",
                                    can_add ? std::optional(Msg{Msg::AddUpstream{}}) : std::nullopt))
              .gap(1.0f)
              .cross_align(Align::End))
      .padding(1.0f)
      .gap(1.0f)
      .background(theme.panel())
      .radius(theme.radius);
}

El list_header(::ui::View<Msg> v, const Theme& theme) {
  return v
      .row(kId.place(ui_components::form::caption<Msg>(v, theme, "id")),
           kTarget.place(ui_components::form::caption<Msg>(v, theme, "target")),
           kProtocol.place(ui_components::form::caption<Msg>(v, theme, "proto")),
           kState.place(ui_components::form::caption<Msg>(v, theme, "state")),
           kDomains.place(ui_components::form::caption<Msg>(v, theme, "domains")),
           v.spacer().width(Size::fixed(kRemoveWidth + 1.0f)).height(Size::fill(1.0f)))
      .height(Size::fixed(1.0f))
      .gap(1.0f);
}

// The confirm bar of an upstream's removal; none while no removal waits.
std::optional<El> remove_confirm(::ui::View<Msg> v, const app::App& app, float width) {
  if (!removal_shown(app)) return std::nullopt;
  return orvexfe::ui::confirm_bar(::ui::View<orvexfe::ui::ConfirmMsg>(v), app.theme(),
                                  fmt::format("remove upstream {}?", *app.upstream_pending_remove), width)
      .map([](orvexfe::ui::ConfirmMsg answer) {
        return Msg{Msg::ConfirmRemoveUpstream{static_cast<std::uint8_t>(answer)}};
      });
}

}  // namespace

bool removal_shown(const app::App& app) noexcept {
  return app.upstream_pending_remove.has_value() && !app.upstreams.empty();
}

El upstream_row(::ui::View<Msg> v, const Theme& theme, const api::ExternalUpstream& upstream) {
  const std::string domains = join_or(upstream.domains, "--");
  return v
      .row(kId.place(v.text(upstream.id)), kTarget.place(v.text(upstream.target)),
           kProtocol.place(v.text(upstream.protocol).text_color(theme.muted())),
           kState.place(status_chip(v, theme, upstream.enabled ? "enabled" : "disabled",
                                    upstream.enabled ? ChipTone::Success : ChipTone::Muted)),
           kDomains.place(v.text(domains).text_color(theme.muted())),
           v.text(" remove ")
               .width(Size::fixed(kRemoveWidth))
               .text_color(theme.danger())
               .radius(theme.radius)
               .id("upstream-remove", upstream.id)
               .on_click(Msg{Msg::AskRemoveUpstream{upstream.id}}))
      .height(Size::fixed(ui_components::density::min_touch(1.0f)))
      .gap(1.0f)
      .cross_align(Align::Center);
}

El upstreams_page(::ui::View<Msg> v, const app::App& app, float width) {
  const Theme& theme = app.theme();
  if (app.upstreams.empty()) {
    return v
        .column(
            form_card(v, theme, app.upstream_form),
            orvexfe::ui::empty_state(v, theme, "No external upstreams",
                                     "proxied services added above show up here and in the services table")
                .height(Size::fill(1.0f)))
        .gap(1.0f);
  }
  const auto row = [&](const api::ExternalUpstream& upstream) { return upstream_row(v, theme, upstream); };
  // The form and the list scroll together where the frame is too short for
  // them; the confirm bar stands below, out of that scroll, so that no wheel
  // or resize takes the question out of view, and the bar's coming and
  // going leaves the form and the list where they were.
  El form_and_list =
      v.column(form_card(v, theme, app.upstream_form),
               v.column(list_header(v, theme),
                        v.scroll(v.column_of(app.upstreams, row)).id("upstreams").height(Size::fill(1.0f)))
                   .gap(1.0f)
                   .height(Size::fill(1.0f)))
          .gap(1.0f)
          .height(Size::fill(1.0f));
  return v
      .column(v.scroll(std::move(form_and_list)).id("upstreams-page").fit_fill().height(Size::fill(1.0f)),
              remove_confirm(v, app, width))
      .gap(1.0f);
}

}  // namespace orvexfe::pages::upstreams
