// The env tab: the environment editor of the service, its secret-bound
// variables and its masked inherited ones.

#include "orvexfe/pages/service/env.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/service/tabs.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "text/utf8.hpp"
#include "ui_components/form.hpp"

namespace orvexfe::pages::service {

// Shows one service's environment as four stacked parts: the actions, the editable rows, the
// secret-bound variables and the inherited ones. The tab function only hands over to env_editor,
// which waits until both the service detail and the editable rows exist before it builds any part.
// The editable rows come from the app's working copy, while the secrets and inherited variables
// come straight from the fetched detail. Edits leave as messages that carry the row's index, and
// inherited values stay masked until their name is in the app's revealed set.
El env_tab(const TabContext& context) { return env::env_editor(context.v, context.app, context.service.id); }

}  // namespace orvexfe::pages::service

namespace orvexfe::pages::service::env {

namespace {

using app::Msg;
using ::ui::element::Align;
using ::ui::element::Size;
using ui_components::form::caption;
using View = ::ui::View<Msg>;

// The height of one editable row, used both to draw the row and to size the scroll area around the
// rows; the two must agree or rows are cut off. With the maximum of 15 below, five rows fit before
// the list scrolls.
constexpr float kRowHeight = 3.0f;
constexpr float kEditorMaxHeight = 15.0f;
constexpr float kInheritedMaxHeight = 10.0f;
constexpr float kNameWidth = 30.0f;
constexpr std::string_view kBullets3 = "\u2022\u2022\u2022";
constexpr std::string_view kReplacedNote = "not saved \u00b7 repeated below";
constexpr float kReplacedNoteKept = 10.0f;  // "not saved…"

// An env card: the children in a padded column on the panel colour.
template <class... C>
El env_panel(View v, const Theme& theme, C&&... children) {
  return v.column(std::forward<C>(children)...).padding(1.0f).background(theme.panel()).radius(theme.radius);
}

El action_row(View v, const Theme& theme, bool has_changes, bool saving) {
  // Reset and save share one condition: there must be changes and no save under way. Adding a row
  // and attaching a secret stay available during a save.
  const bool can_commit = has_changes && !saving;
  El status =
      has_changes
          ? v.text("unsaved changes · saved vars apply on the next service start").text_color(theme.warning())
          : v.text("service env · applies on the next service start").text_color(theme.muted());
  return v
      .row(std::move(status).width(Size::fill(1.0f)).height(Size::fixed(1.0f)),
           v.button("add", Msg{Msg::AddEnvRow{}}).id("env-add"),
           v.button("attach secret", Msg{Msg::OpenAttachForService{}}).id("env-attach-secret"),
           v.button("reset", Msg{Msg::ResetEnv{}}).id("env-reset").disabled(!can_commit),
           v.button("save", Msg{Msg::SaveEnv{}}).id("env-save").disabled(!can_commit))
      .height(Size::fixed(3.0f))
      .gap(1.0f)
      .cross_align(Align::Center);
}

// A row that a later row of the same name replaces says that it is not
// saved; on a narrow row the note gives way down to "not saved".
std::optional<El> replaced_note(View v, const Theme& theme, bool replaced) {
  // Without a replacement there is no note at all, rather than an empty cell.
  if (!replaced) return std::nullopt;
  return v.text(kReplacedNote)
      .text_color(theme.muted())
      .height(Size::fixed(1.0f))
      .give_way(1, kReplacedNoteKept);
}

// The index i identifies the row in the element ids and in the messages, so it must be the row's
// position in the app's list. Removing a row shifts the later ones down, and they take over the
// lower ids. The input callbacks copy i because they run after this function has returned.
El edit_row(View v, const Theme& theme, const app::EnvRow& row, std::uint64_t i, bool replaced) {
  return v
      .row(v.text_input(row.first,
                        [i](std::string text) {
                          return Msg{Msg::SetEnvKey{std::move(text), i}};
                        })
               .placeholder("KEY")
               .width(Size::fixed(kNameWidth))
               .id("env-key", i)
               .blur_on_escape(),
           v.text_input(row.second,
                        [i](std::string text) {
                          return Msg{Msg::SetEnvValue{std::move(text), i}};
                        })
               .placeholder("value")
               .width(Size::fill(1.0f))
               .id("env-value", i)
               .blur_on_escape(),
           replaced_note(v, theme, replaced),
           v.text(" \u2715 ")
               .text_color(theme.muted())
               .width(Size::fixed(3.0f))
               .id("env-remove", i)
               .on_click(Msg{Msg::RemoveEnvRow{i}})
               .tab_stop())
      .height(Size::fixed(kRowHeight))
      .gap(1.0f)
      .cross_align(Align::Center);
}

El editor_panel(View v, const Theme& theme, std::string_view service_id,
                const std::vector<app::EnvRow>& rows) {
  // Worked out once for the whole list, since whether a row is replaced depends on the rows after
  // it. The result is read by the same index as rows.
  const std::vector<bool> replaced = app::env_replaced(rows);
  El list = rows.empty()
                ? v.column(caption<Msg>(v, theme, "no service-level variables yet \u2014 add one above")
                               .height(Size::fixed(1.0f)))
                : v.column_of(std::views::iota(std::size_t{0}, rows.size()),
                              [&](std::size_t i) { return edit_row(v, theme, rows[i], i, replaced[i]); });
  // Zero rows count as one, so the caption for the empty list still has room. Two rows give 6,
  // five give 15, and eight would give 24 but are held at 15 and scroll.
  const float height =
      std::min(static_cast<float>(std::max<std::size_t>(rows.size(), 1)) * kRowHeight, kEditorMaxHeight);
  return env_panel(v, theme,
                   v.scroll(std::move(list)).id("env-editor", service_id).height(Size::fixed(height)));
}

El secrets_panel(View v, const Theme& theme, const api::ServiceDetail& detail) {
  // Prints the mapped text with a "secret:" prefix, so a variable DB_PASS mapped to db-main reads
  // "secret:db-main".
  const auto secret_row = [&](const VarView& var) {
    const auto& [name, secret] = var;
    return v
        .row(v.text(name).width(Size::fixed(kNameWidth)),
             v.text(fmt::format("secret:{}", secret)).width(Size::fill(1.0f)).text_color(theme.accent()))
        .height(Size::fixed(1.0f))
        .gap(1.0f);
  };
  return env_panel(v, theme,
                   caption<Msg>(v, theme, fmt::format("secrets ({})", detail.env_secret_vars.size()))
                       .height(Size::fixed(1.0f)),
                   detail.env_secret_vars.empty()
                       ? v.column(caption<Msg>(v, theme, "none attached").height(Size::fixed(1.0f)))
                       : v.column_of(collect_vars(detail.env_secret_vars), secret_row))
      .gap(1.0f);
}

El inherited_row(View v, const Theme& theme, const app::App& app, const VarView& var) {
  const auto& [name, value] = var;
  // Revealing goes by the variable's name, the same name that the toggle message below carries as
  // its own string.
  const bool revealed = app.env_revealed.contains(name);
  return v
      .row(v.text(name).width(Size::fixed(kNameWidth)).text_color(theme.muted()),
           revealed ? v.text(value).text_color(theme.muted())
                    : v.text(masked_value(value)).text_color(theme.muted()),
           v.text(revealed ? " hide" : " show")
               .text_color(theme.accent())
               .width(Size::fixed(6.0f))
               .id("env-reveal", name)
               .on_click(Msg{Msg::ToggleEnvReveal{std::string(name)}}),
           v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)))
      .height(Size::fixed(1.0f))
      .gap(1.0f);
}

El inherited_panel(View v, const Theme& theme, const app::App& app, std::string_view service_id,
                   const api::ServiceDetail& detail) {
  // The caption counts the full list, while at most kMaxInheritedRows rows are drawn, so the
  // number can be larger than the rows that can be scrolled to.
  const std::vector<VarView> inherited = collect_inherited(detail);
  El list = inherited.empty()
                ? v.column(caption<Msg>(v, theme, "none").height(Size::fixed(1.0f)))
                : v.column_of(std::span(inherited).first(std::min(inherited.size(), kMaxInheritedRows)),
                              [&](const VarView& var) { return inherited_row(v, theme, app, var); });
  // These rows are one cell high, so the count is the height: 0 gives 1 for the "none" line, 7
  // gives 7, and 40 is held at 10.
  const float height =
      std::min(static_cast<float>(std::max<std::size_t>(inherited.size(), 1)), kInheritedMaxHeight);
  return env_panel(v, theme,
                   caption<Msg>(v, theme, fmt::format("inherited ({} · masked)", inherited.size()))
                       .height(Size::fixed(1.0f)),
                   v.scroll(std::move(list)).id("env-inherited", service_id).height(Size::fixed(height)))
      .gap(1.0f);
}

}  // namespace

// Flattens the map into a list that column_of can walk, in the map's own iteration order.
std::vector<VarView> collect_vars(const api::EnvMap& vars) {
  std::vector<VarView> out;
  out.reserve(std::max<std::size_t>(vars.size(), 4));
  for (const auto& [name, value] : vars) out.emplace_back(name, value);
  return out;
}

// Secret-bound names have a panel of their own; this test keeps them from being listed a second
// time as inherited.
bool not_secret_bound(const api::ServiceDetail& detail, std::string_view name) {
  return !detail.env_secret_vars.contains(name);
}

// Inherited means present in env_vars but set neither on the service itself nor through a secret.
// With env_vars PATH, PORT and TOKEN, PORT in service_env and TOKEN in env_secret_vars, only PATH
// remains.
std::vector<VarView> collect_inherited(const api::ServiceDetail& detail) {
  std::vector<VarView> out;
  out.reserve(std::max<std::size_t>(detail.env_vars.size(), 4));
  for (const auto& [name, value] : detail.env_vars)
    if (!detail.service_env.contains(name) && not_secret_bound(detail, name)) out.emplace_back(name, value);
  return out;
}

// Counts and cuts by characters, not bytes, so a multi-byte character is never split. Up to four
// characters give four bullets and no length, because two visible characters would give away too
// much of so short a value. "hunter22" becomes "hu", three bullets and " (8 chars)".
std::string masked_value(std::string_view value) {
  const std::size_t chars = text::scalar_count(value);
  if (chars <= 4) return "\u2022\u2022\u2022\u2022";
  std::string out(value.substr(0, text::scalar_prefix(value, 2)));
  out += kBullets3;
  out += fmt::format(" ({} chars)", chars);
  return out;
}

El env_editor(View v, const app::App& app, std::string_view service_id) {
  const Theme& theme = app.theme();
  const api::ServiceDetail* found = lookup(app.details, service_id);
  // Two separate waits: first for the service detail, then for the rows the app prepares for
  // editing. Both have to be passed before the dereferences below.
  if (found == nullptr) return orvexfe::ui::empty_state(v, theme, "Loading", "fetching service detail\u2026");
  if (!app.env_rows) return orvexfe::ui::empty_state(v, theme, "Loading", "preparing editor\u2026");
  const api::ServiceDetail& detail = *found;
  return v
      .column(action_row(v, theme, app.env_has_changes(service_id), app.env_saving),
              editor_panel(v, theme, service_id, *app.env_rows), secrets_panel(v, theme, detail),
              inherited_panel(v, theme, app, service_id, detail))
      .gap(1.0f);
}

}  // namespace orvexfe::pages::service::env
