/*
 * Draws the login form from a LoginForm and turns user input into messages, changing no state
 * itself. Each edit sends the field's whole new text under its own kind, Enter in a field or the
 * connect button sends Submit, and Escape sends Quit. The form's status decides the status line,
 * the button label and whether the button is disabled.
 */
#include "orvexfe/pages/login.hpp"

#include <array>
#include <utility>

#include "gfx/input.hpp"
#include "orvexfe/pages/format.hpp"
#include "ui_components/form.hpp"
#include "ui_components/login.hpp"

namespace orvexfe::pages::login {

namespace {

using app::LoginMsg;
using app::Msg;
using El = ::ui::element::Element<Msg>;
using gfx::input::Key;
using ui_components::login::LoginStatus;

constexpr float kFieldHeight = 2.0f;

Msg login_msg(LoginMsg::Kind kind, std::string text = {}) { return Msg{Msg::Login{{kind, std::move(text)}}}; }

// One input that sends its whole new text as `kind`, and submits on Enter.
El input(::ui::View<Msg> v, std::string_view id, std::string_view value, LoginMsg::Kind kind,
         std::string_view placeholder) {
  // The callback runs after this function has returned, so it captures `kind` by value.
  return v.text_input(value, [kind](std::string text) { return login_msg(kind, std::move(text)); })
      .id(id)
      .placeholder(placeholder)
      .on_key(Key::Enter, login_msg(LoginMsg::Kind::Submit));
}

El field(::ui::View<Msg> v, const theme::Theme& theme, std::string_view caption, El input) {
  return ui_components::form::labelled<Msg>(v, theme, caption, std::move(input), kFieldHeight);
}

// An attempt in progress is tested first, so it takes precedence over an error. An error is
// recognised by the status holding a string.
LoginStatus status_line(const LoginForm& form) {
  if (form.signing_in()) return LoginStatus::progress(kConnecting);
  if (const auto* error = std::get_if<std::string>(&form.status)) return LoginStatus::failed(*error);
  return LoginStatus::idle();
}

}  // namespace

// The url and username must contain more than whitespace. The password is not trimmed, since
// spaces may belong to it.
bool LoginForm::can_submit() const { return filled(url) && filled(username) && !password.empty(); }

El view(::ui::View<Msg> v, const LoginForm& form, const theme::Theme& theme,
        const ui_components::login::Room& room) {
  const bool busy = form.signing_in();
  std::array<El, 3> fields{
      field(v, theme, "server",
            input(v, "login-url", form.url, LoginMsg::Kind::SetUrl, kDefaultServerUrl).autofocus()),
      field(v, theme, "username",
            input(v, "login-user", form.username, LoginMsg::Kind::SetUsername, "admin username")),
      field(v, theme, "password",
            input(v, "login-pass", form.password, LoginMsg::Kind::SetPassword, "password").mask(U'*')),
  };
  return ui_components::login::login_form<Msg>(
             v, theme, "orvex", "connect to the service manager", std::move(fields), status_line(form),
             busy ? kConnecting : std::string_view("connect"), login_msg(LoginMsg::Kind::Submit),
             busy || !form.can_submit(), room)
      .on_key(Key::Escape, Msg{Msg::Quit{}});
}

}  // namespace orvexfe::pages::login
