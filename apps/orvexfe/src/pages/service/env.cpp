// The env tab: the environment editor of the service, its secret-bound
// variables and its masked inherited ones.

#include "orvexfe/pages/service/env.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/service/tabs.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "text/utf8.hpp"
#include "ui_components/form.hpp"

namespace orvexfe::pages::service {

El env_tab(const TabContext& context) {
  return env::env_editor(context.arena, context.app, context.service.id);
}

}  // namespace orvexfe::pages::service

namespace orvexfe::pages::service::env {

namespace {

using app::Msg;
using ::ui::element::Align;
using ::ui::element::Size;
using ui_components::form::caption;

constexpr float kRowHeight = 3.0f;
constexpr float kEditorMaxHeight = 15.0f;
constexpr float kInheritedMaxHeight = 10.0f;
constexpr float kNameWidth = 30.0f;
constexpr std::string_view kBullets3 = "\u2022\u2022\u2022";

El env_panel(::ui::FrameArena& arena, const Theme& theme) {
  return El::column(arena).padding(1.0f).background(theme.panel()).radius(theme.radius);
}

El action_row(::ui::FrameArena& arena, const Theme& theme, bool has_changes, bool saving) {
  const bool can_commit = has_changes && !saving;
  El status =
      has_changes
          ? El::text(arena, "unsaved changes · saved vars apply on the next service start")
                .text_color(theme.warning())
          : El::text(arena, "service env · applies on the next service start").text_color(theme.muted());
  return El::row(arena)
      .height(Size::fixed(3.0f))
      .gap(1.0f)
      .cross_align(Align::Center)
      .child(std::move(status).width(Size::fill(1.0f)).height(Size::fixed(1.0f)))
      .child(El::button(arena, "add", Msg{Msg::AddEnvRow{}}).id("env-add"))
      .child(El::button(arena, "attach secret", Msg{Msg::OpenAttachForService{}}).id("env-attach-secret"))
      .child(El::button(arena, "reset", Msg{Msg::ResetEnv{}}).id("env-reset").disabled(!can_commit))
      .child(El::button(arena, "save", Msg{Msg::SaveEnv{}}).id("env-save").disabled(!can_commit));
}

El edit_row(::ui::FrameArena& arena, const Theme& theme, const app::EnvRow& row, std::uint64_t i) {
  return El::row(arena)
      .height(Size::fixed(kRowHeight))
      .gap(1.0f)
      .cross_align(Align::Center)
      .child(El::text_input(arena, row.first,
                            [i](std::string text) {
                              return Msg{Msg::SetEnvKey{std::move(text), i}};
                            })
                 .placeholder("KEY")
                 .width(Size::fixed(kNameWidth))
                 .id("env-key", i))
      .child(El::text_input(arena, row.second,
                            [i](std::string text) {
                              return Msg{Msg::SetEnvValue{std::move(text), i}};
                            })
                 .placeholder("value")
                 .width(Size::fill(1.0f))
                 .id("env-value", i))
      .child(El::text(arena, " \u2715 ")
                 .text_color(theme.muted())
                 .width(Size::fixed(3.0f))
                 .id("env-remove", i)
                 .on_click(Msg{Msg::RemoveEnvRow{i}}));
}

El editor_panel(::ui::FrameArena& arena, const Theme& theme, std::string_view service_id,
                const std::vector<app::EnvRow>& rows) {
  El list = El::column(arena);
  if (rows.empty()) {
    list.child(caption<Msg>(arena, theme, "no service-level variables yet \u2014 add one above")
                   .height(Size::fixed(1.0f)));
  } else {
    auto children = list.children_mut();
    children.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) children.push(edit_row(arena, theme, rows[i], i));
  }
  const float height =
      std::min(static_cast<float>(std::max<std::size_t>(rows.size(), 1)) * kRowHeight, kEditorMaxHeight);
  return env_panel(arena, theme)
      .child(El::scroll(arena, std::move(list)).id("env-editor", service_id).height(Size::fixed(height)));
}

El secrets_panel(::ui::FrameArena& arena, const Theme& theme, const api::ServiceDetail& detail) {
  El list = El::column(arena);
  if (detail.env_secret_vars.empty()) {
    list.child(caption<Msg>(arena, theme, "none attached").height(Size::fixed(1.0f)));
  } else {
    for (const auto& [name, secret] : collect_vars(detail.env_secret_vars)) {
      list.child(El::row(arena)
                     .height(Size::fixed(1.0f))
                     .gap(1.0f)
                     .child(El::text(arena, name).width(Size::fixed(kNameWidth)))
                     .child(El::text(arena, fmt::format("secret:{}", secret))
                                .width(Size::fill(1.0f))
                                .text_color(theme.accent())));
    }
  }
  return env_panel(arena, theme)
      .gap(1.0f)
      .child(caption<Msg>(arena, theme, fmt::format("secrets ({})", detail.env_secret_vars.size()))
                 .height(Size::fixed(1.0f)))
      .child(std::move(list));
}

El inherited_row(::ui::FrameArena& arena, const Theme& theme, const app::App& app, const VarView& var) {
  const auto& [name, value] = var;
  const bool revealed = app.env_revealed.contains(name);
  return El::row(arena)
      .height(Size::fixed(1.0f))
      .gap(1.0f)
      .child(El::text(arena, name).width(Size::fixed(kNameWidth)).text_color(theme.muted()))
      .child(revealed ? El::text(arena, value).text_color(theme.muted())
                      : El::text(arena, masked_value(value)).text_color(theme.muted()))
      .child(El::text(arena, revealed ? " hide" : " show")
                 .text_color(theme.accent())
                 .width(Size::fixed(6.0f))
                 .id("env-reveal", name)
                 .on_click(Msg{Msg::ToggleEnvReveal{std::string(name)}}))
      .child(El::spacer(arena).width(Size::fill(1.0f)).height(Size::fill(1.0f)));
}

El inherited_panel(::ui::FrameArena& arena, const Theme& theme, const app::App& app,
                   std::string_view service_id, const api::ServiceDetail& detail) {
  const std::vector<VarView> inherited = collect_inherited(detail);
  El list = El::column(arena);
  if (inherited.empty()) {
    list.child(caption<Msg>(arena, theme, "none").height(Size::fixed(1.0f)));
  } else {
    const std::size_t shown = std::min(inherited.size(), kMaxInheritedRows);
    auto children = list.children_mut();
    children.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) children.push(inherited_row(arena, theme, app, inherited[i]));
  }
  const float height =
      std::min(static_cast<float>(std::max<std::size_t>(inherited.size(), 1)), kInheritedMaxHeight);
  return env_panel(arena, theme)
      .gap(1.0f)
      .child(caption<Msg>(arena, theme, fmt::format("inherited ({} · masked)", inherited.size()))
                 .height(Size::fixed(1.0f)))
      .child(El::scroll(arena, std::move(list)).id("env-inherited", service_id).height(Size::fixed(height)));
}

}  // namespace

std::vector<VarView> collect_vars(const api::EnvMap& vars) {
  std::vector<VarView> out;
  out.reserve(std::max<std::size_t>(vars.size(), 4));
  for (const auto& [name, value] : vars) out.emplace_back(name, value);
  return out;
}

bool not_secret_bound(const api::ServiceDetail& detail, std::string_view name) {
  return !detail.env_secret_vars.contains(name);
}

std::vector<VarView> collect_inherited(const api::ServiceDetail& detail) {
  std::vector<VarView> out;
  out.reserve(std::max<std::size_t>(detail.env_vars.size(), 4));
  for (const auto& [name, value] : detail.env_vars)
    if (!detail.service_env.contains(name) && not_secret_bound(detail, name)) out.emplace_back(name, value);
  return out;
}

std::string masked_value(std::string_view value) {
  const std::size_t chars = text::scalar_count(value);
  if (chars <= 4) return "\u2022\u2022\u2022\u2022";
  std::string out(value.substr(0, text::scalar_prefix(value, 2)));
  out += kBullets3;
  out += fmt::format(" ({} chars)", chars);
  return out;
}

El env_editor(::ui::FrameArena& arena, const app::App& app, std::string_view service_id) {
  const Theme& theme = app.theme();
  const api::ServiceDetail* found = lookup(app.details, service_id);
  if (found == nullptr)
    return orvexfe::ui::empty_state(arena, theme, "Loading", "fetching service detail\u2026");
  if (!app.env_rows) return orvexfe::ui::empty_state(arena, theme, "Loading", "preparing editor\u2026");
  const api::ServiceDetail& detail = *found;
  return El::column(arena)
      .gap(1.0f)
      .child(action_row(arena, theme, app.env_has_changes(service_id), app.env_saving))
      .child(editor_panel(arena, theme, service_id, *app.env_rows))
      .child(secrets_panel(arena, theme, detail))
      .child(inherited_panel(arena, theme, app, service_id, detail));
}

}  // namespace orvexfe::pages::service::env
