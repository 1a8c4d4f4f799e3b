/*
 * Builds the dialog that asks for the name to keep a query under, drawn afresh from the app state:
 * an edit goes out as a SetQueryName message, and the field shows what app.save_query_name holds.
 */
#include "orvexfe/pages/metrics/save_query.hpp"

#include <string>
#include <utility>
#include <variant>

#include "gfx/input.hpp"
#include "orvexfe/pages/format.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/dialog.hpp"
#include "ui_components/form.hpp"

namespace orvexfe::pages::metrics {

namespace {

using app::Msg;
using El = ::ui::element::Element<Msg>;
using Dialog = ui_components::dialog::Dialog<Msg>;

}  // namespace

std::optional<El> save_query_dialog(::ui::View<Msg> v, const app::App& app, float width, float height,
                                    const ui_components::dialog::Status& status) {
  // The open flag alone is not enough: with it still set on another page, the dialog stays hidden
  // instead of covering that page.
  if (!app.save_query_open || !std::holds_alternative<app::page::Metrics>(app.page)) return std::nullopt;
  const auto& theme = app.theme();
  // Enter in the name field and the save button both send this one message, so the two ways of
  // saving cannot drift apart.
  const Msg save{Msg::SaveQuery{}};
  El name = v.text_input(app.save_query_name,
                         [](std::string text) { return Msg{Msg::SetQueryName{std::move(text)}}; })
                .placeholder("cpu by service")
                .id("query-save-name")
                .autofocus()
                .on_key(gfx::input::Key::Enter, save);
  return Dialog("query-save", "save query", Msg{Msg::CancelSaveQuery{}})
      .subtitle("stored on the server; shows as a chip in the console")
      .font(app.font)
      .child(ui_components::form::labelled<Msg>(v, theme, "name", std::move(name), 2.0f))
      .action(v.button("cancel", Msg{Msg::CancelSaveQuery{}}).id("query-save-cancel"))
      .action(orvexfe::ui::button(v, theme, "query-save-do", "save",
                                  filled(app.save_query_name) ? std::optional(save) : std::nullopt))
      .status(status)
      .view(v, theme, width, height);
}

}  // namespace orvexfe::pages::metrics
