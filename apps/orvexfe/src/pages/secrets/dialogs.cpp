// The four secret dialogs: the choice of the open one, the add dialog, the
// value view, and the attach and rename dialogs.

#include "orvexfe/pages/secrets/dialogs.hpp"

#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/pages/secrets/page.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "text/space.hpp"
#include "ui_components/dialog.hpp"
#include "ui_components/form.hpp"

namespace orvexfe::pages::secrets {

namespace {

using app::Msg;
using app::SecretDialog;
using gfx::input::Key;
using ::ui::element::Align;
using ::ui::element::Size;
using Dialog = ui_components::dialog::Dialog<Msg>;

constexpr float kFieldHeight = 2.0f;
// Set on the two inputs that take a secret's value, in the add dialog and for a replacement; ids,
// groups, tags and service names are typed in the open.
constexpr char32_t kMask = U'*';

// What each builder below needs to draw, gathered once per call of dialogs(). The theme and status
// are held by reference, so a Frame must not outlive that call or be stored.
struct Frame {
  ::ui::View<Msg> v;
  const Theme& theme;
  const ui_components::dialog::Status& status;
  std::optional<std::uint16_t> font;
};

// The one message that shuts whichever dialog is open. The Dialog itself and its cancel or close
// button both send it, so the two ways out cannot drift apart.
Msg close() { return Msg{Msg::CloseSecretDialog{}}; }

Dialog dialog(const Frame& f, std::string_view key, std::string title, std::string_view subtitle) {
  return Dialog(key, std::move(title), close()).subtitle(subtitle).font(f.font);
}

// A single-line input showing `value`, sending `Change{text}` on every edit
// and `submit` on Enter.
template <class Change>
El input(const Frame& f, std::string_view key, std::string_view value, std::string_view placeholder,
         Msg submit) {
  // The edit handler sends the field's whole text, not a difference, and the value shown comes
  // from the form again on the next build. Enter sends `submit` whatever the submit button's
  // enabled flag says, as that flag reaches only the button.
  return f.v.text_input(value, [](std::string text) { return Msg{Change{std::move(text)}}; })
      .placeholder(placeholder)
      .id(key)
      .on_key(Key::Enter, std::move(submit));
}

El labelled(const Frame& f, std::string_view label, El field) {
  return ui_components::form::labelled<Msg>(f.v, f.theme, label, std::move(field), kFieldHeight);
}

El cancel_button(const Frame& f, std::string_view key, std::string_view label = "cancel") {
  return f.v.button(label, close()).id(key);
}

// A disabled button is one that is handed no message: with `enabled` false the optional is empty
// and `submit` is dropped.
El submit_button(const Frame& f, std::string_view key, std::string_view label, Msg submit, bool enabled) {
  return orvexfe::ui::button(f.v, f.theme, key, label,
                             enabled ? std::optional(std::move(submit)) : std::nullopt);
}

El add_dialog(const Frame& f, const app::App& app, float width, float height) {
  const app::AddSecretForm& form = app.secret_form;
  // One message shared by every field's Enter and by the add button. It is built empty here
  // because the texts already live in app.secret_form, kept there by the edit messages.
  const Msg submit{Msg::CreateSecret{}};
  return dialog(f, "secret-add", "add secret", "encrypted at rest; injected into the service env at start")
      .child(labelled(f, "id", input<Msg::SetSecretId>(f, "sec-id", form.id, "db-url", submit).autofocus()))
      .child(labelled(
          f, "value",
          input<Msg::SetSecretValue>(f, "sec-value", form.value, "the secret value", submit).mask(kMask)))
      .child(
          f.v.row(labelled(f, "group",
                           input<Msg::SetSecretGroup>(f, "sec-group", form.group, "shared", submit))
                      .width(Size::fill(1.0f)),
                  labelled(f, "tags", input<Msg::SetSecretTags>(f, "sec-tags", form.tags, "prod, db", submit))
                      .width(Size::fill(1.0f)))
              .gap(1.0f))
      .child(f.v.row(f.v.text("auto-inject").text_color(f.theme.muted()),
                     dot_label(f.v, f.theme, form.auto_inject ? "on" : "off",
                               form.auto_inject ? Tone::Success : Tone::Muted)
                         .id("sec-auto-inject")
                         .on_click(Msg{Msg::SetSecretAutoInject{!form.auto_inject}}),
                     f.v.text("applies to every service").text_color(f.theme.muted()))
                 .height(Size::fixed(1.0f))
                 .gap(1.0f))
      .action(cancel_button(f, "sec-cancel"))
      .action(submit_button(f, "sec-add", "add", submit, filled(form.id) && !form.value.empty()))
      .status(f.status)
      .view(f.v, f.theme, width, height);
}

// The line with the stored value, in one of three states tested in order: being decrypted, hidden,
// or revealed. Only the last one puts the value into the tree.
El current_value(const Frame& f, const app::ValueDialog& view) {
  // Takes any number of parts and puts them after a label of fixed width, so the value starts at
  // the same column in all three states and the line keeps its height as they change.
  const auto line = [&](auto... parts) {
    return f.v
        .row(f.v.text("current value").text_color(f.theme.muted()).width(Size::fixed(16.0f)),
             std::move(parts)...)
        .height(Size::fixed(1.0f))
        .gap(1.0f)
        .cross_align(Align::Center);
  };
  // Asking to hide while a decryption is still running ends the spinner at once: with loading and
  // hide_requested both set, control goes on to the next test and, with nothing revealed yet,
  // shows "hidden" and its reveal button.
  if (view.loading && !view.hide_requested) {
    return line(orvexfe::ui::spinner(f.v, f.theme, 1.0f).width(Size::fixed(2.0f)).height(Size::fixed(1.0f)),
                f.v.text("decrypting\u2026").text_color(f.theme.muted()).width(Size::fill(1.0f)));
  }
  // This return is also what makes the dereference of view.revealed further down valid, so it has
  // to stay ahead of it.
  if (!view.revealed) {
    return line(f.v.text("hidden").text_color(f.theme.muted()).width(Size::fill(1.0f)),
                orvexfe::ui::text_button(f.v, f.theme, "sec-value-reveal", "reveal", f.theme.accent(),
                                         Msg{Msg::RevealSecretValue{}}));
  }
  return line(f.v.text(*view.revealed).width(Size::fill(1.0f)),
              orvexfe::ui::text_button(f.v, f.theme, "sec-value-copy", "copy", f.theme.accent(),
                                       Msg{Msg::CopySecretValue{}}),
              orvexfe::ui::text_button(f.v, f.theme, "sec-value-hide", "hide", f.theme.muted(),
                                       Msg{Msg::HideSecretValue{}}));
}

// Lists the secret's bindings, one line each with its own detach button. A service bound twice
// gets two lines, told apart by the name after "as", for instance "web as DB_URL" and "web as
// PG_URL".
El attached_to(const Frame& f, const app::App& app, std::string_view secret_id) {
  const auto line = [&](std::string_view text) {
    return f.v.text(text).text_color(f.theme.muted()).height(Size::fixed(1.0f));
  };
  // A binding is its service, its secret and the name it is bound as: one
  // service may take the secret under two names.
  ::ui::element::Repeats repeats;
  // Captures `repeats` by reference because the keys of all lines must come from the same object;
  // a fresh one per line could not tell that a key had been used before.
  const auto binding = [&](const api::SecretBinding& b) {
    return f.v
        .row(f.v.text(fmt::format("{} as {}", b.service_id, b.inject_as)).width(Size::fill(1.0f)),
             orvexfe::ui::text_button(f.v, f.theme, "sec-detach", "detach", f.theme.muted(),
                                      Msg{Msg::DetachSecret{b.service_id, b.secret_id}})
                 .id(repeats.key("sec-detach", b.service_id, b.secret_id, b.inject_as)))
        .height(Size::fixed(1.0f))
        .gap(1.0f)
        .cross_align(Align::Center);
  };
  const auto found = bindings_of(app.bindings, secret_id);
  // While a look-up runs, or after one failed, what is listed may not be
  // all: "attached nowhere" only ever comes from a look-up that answered.
  const std::optional<std::string_view> mark = bindings_mark(app);
  // With no bindings the second line is the mark if there is one, and the "no services" hint only
  // without it.
  if (found.empty())
    return f.v.column(line("attached to"), line(mark.value_or("no services \u2014 use attach on the row")));
  // The transform is lazy, so `binding` runs while the range is walked; `found` and `repeats` have
  // to be alive until then. A mark, if any, goes below the lines already known instead of
  // replacing them.
  return f.v.column(line("attached to"))
      .children(found | std::views::transform(binding))
      .child(mark ? std::optional(line(*mark)) : std::nullopt);
}

El value_dialog(const Frame& f, const app::App& app, float width, float height) {
  const app::ValueDialog& view = app.value_dialog;
  // Stays 0 when the secret is not in app.secrets, in which case the subtitle reads "v0" and the
  // field's placeholder "stores as v1". For a secret at version 3 they read "v3" and "stores as
  // v4". The number is for display only and does not go into the save message.
  std::int64_t version = 0;
  for (const api::SecretMeta& secret : app.secrets)
    if (secret.id == view.secret_id) {
      version = secret.latest_version;
      break;
    }
  const Msg save{Msg::StoreSecretVersion{}};
  // The view's own error and the shared f.status are passed separately. Delete and rename name the
  // secret in their messages, while save is sent empty and leaves the id and text to the state in
  // app.value_dialog.
  return dialog(f, "secret-value", view.secret_id,
                fmt::format("v{} \u00b7 encrypted at rest; reveal decrypts it here only", version))
      .error(view.error)
      .child(current_value(f, view))
      .child(attached_to(f, app, view.secret_id))
      .child(labelled(f, "new value",
                      input<Msg::SetReplacementValue>(f, "sec-value-new", view.replacement,
                                                      fmt::format("stores as v{}", version + 1), save)
                          .mask(kMask)))
      .action(orvexfe::ui::text_button(f.v, f.theme, "sec-value-delete", "delete", f.theme.danger(),
                                       Msg{Msg::AskDeleteSecret{view.secret_id}}))
      .action(orvexfe::ui::text_button(f.v, f.theme, "sec-value-rename", "rename", f.theme.accent(),
                                       Msg{Msg::OpenRenameSecret{view.secret_id}}))
      .action(cancel_button(f, "sec-value-close", "close"))
      .action(submit_button(f, "sec-value-save", "save new version", save, !view.replacement.empty()))
      .status(f.status)
      .view(f.v, f.theme, width, height);
}

// Serves two ways in: with the secret already chosen, where it appears only in the title, and with
// attach_secret_field set, where it is typed in here. In the second case the title follows the
// text as it is edited, since both read form.secret.
El attach_dialog(const Frame& f, const app::App& app, float width, float height) {
  const app::AttachForm& form = app.attach_form;
  const Msg submit{Msg::AttachSecret{}};
  // Held in a variable, unlike the other dialogs, because the secret field is optional and belongs
  // between "service" and "inject as".
  Dialog d =
      dialog(f, "secret-attach", fmt::format("attach {}", form.secret),
             "the service gets the value in its env at (re)start")
          .child(labelled(
              f, "service",
              input<Msg::SetAttachService>(f, "att-service", form.service, "web-api", submit).autofocus()));
  // Each builder step takes the dialog over, so the result has to be assigned back to `d`; without
  // that the added field would be lost.
  if (app.attach_secret_field)
    d = std::move(d).child(
        labelled(f, "secret", input<Msg::SetAttachSecret>(f, "att-secret", form.secret, "db-url", submit)));
  return std::move(d)
      .child(labelled(f, "inject as",
                      input<Msg::SetAttachInjectAs>(f, "att-as", form.inject_as,
                                                    "DATABASE_URL (default: normalized id)", submit)))
      .action(cancel_button(f, "att-cancel"))
      .action(submit_button(f, "att-add", "attach", submit, filled(form.service) && filled(form.secret)))
      .status(f.status)
      .view(f.v, f.theme, width, height);
}

El rename_dialog(const Frame& f, const app::App& app, float width, float height) {
  const app::RenameForm& form = app.rename_form;
  const Msg submit{Msg::RenameSecret{}};
  // The button judges the trimmed text: with old id "db-url", typing " db-url " leaves it disabled
  // because the trimmed ids are equal, and typing only spaces does too. The view points into
  // form.new_id, and the field itself still shows the text as typed.
  const std::string_view new_id = text::trim(form.new_id);
  return dialog(f, "secret-rename", fmt::format("rename {}", form.old_id),
                "re-encrypts every version; attachments follow the new id")
      .child(labelled(f, "new id",
                      input<Msg::SetNewSecretId>(f, "sec-new-id", form.new_id, "pg-url", submit).autofocus()))
      .action(cancel_button(f, "sec-rename-cancel"))
      .action(submit_button(f, "sec-rename", "rename", submit, !new_id.empty() && new_id != form.old_id))
      .status(f.status)
      .view(f.v, f.theme, width, height);
}

}  // namespace

// Picks the dialog from app.secret_dialog alone, so at most one is open. It only reads the state:
// when it returns nothing, the choice stays as it was in app.
std::optional<::ui::element::Element<app::Msg>> dialogs(::ui::View<app::Msg> v, const app::App& app,
                                                        float width, float height,
                                                        const ui_components::dialog::Status& status) {
  const SecretDialog open = app.secret_dialog;
  if (open == SecretDialog::None) return std::nullopt;
  // The attach dialog may open over any page; the other three are drawn only on the secrets page.
  // Leaving that page therefore hides them without closing them.
  if (open != SecretDialog::Attach && !std::holds_alternative<app::page::Secrets>(app.page))
    return std::nullopt;
  const Frame f{v, app.theme(), status, app.font};
  // There is no default case, so that a compiler with switch warnings on can point out a new
  // SecretDialog value that has no dialog here. None has already returned above and is listed only
  // to complete the switch.
  switch (open) {
    case SecretDialog::Add:
      return add_dialog(f, app, width, height);
    case SecretDialog::Value:
      return value_dialog(f, app, width, height);
    case SecretDialog::Attach:
      return attach_dialog(f, app, width, height);
    case SecretDialog::Rename:
      return rename_dialog(f, app, width, height);
    case SecretDialog::None:
      break;
  }
  return std::nullopt;
}

// Returns references into `bindings`, in its order and with repeats kept. They hold only while
// that vector is alive and not changed, so use the result within the same build and do not store
// it.
std::vector<std::reference_wrapper<const api::SecretBinding>> bindings_of(
    const std::vector<api::SecretBinding>& bindings, std::string_view secret_id) {
  std::vector<std::reference_wrapper<const api::SecretBinding>> out;
  for (const api::SecretBinding& b : bindings)
    if (b.secret_id == secret_id) out.emplace_back(b);
  return out;
}

}  // namespace orvexfe::pages::secrets
