#pragma once
// The login screen: what the window shows while no server is known. A
// centred card with the server URL ("login-url", focused first), user name
// ("login-user") and masked password ("login-pass") inputs, a status line and
// the "login-submit" button. Every edit sends the field's whole new text,
// Enter in any input and the live button send the submit, Escape anywhere on
// the screen ends the program. The state lives in the application
// (`App::login_form`); the view only reads it.
//
//   if (app.login_form) return pages::login::view(v, *app.login_form, theme, {width, height, app.font});
//
// Edges: the button is live only when can_submit() holds, and never while
// an attempt runs (it then reads "connecting..."); a failure text stays in
// the status line while the user edits. A text longer than the line's row
// takes the rows it needs where the frame has them, the space above the
// card giving way first; where it has not, the line keeps the text's end,
// its cause, after a "…". In a frame too short for the card six rows down,
// the space above the card gives way, so that the status line and the
// button stay in view. The password is never trimmed: a password of spaces
// is a password.

#include <string>
#include <string_view>
#include <variant>

#include "orvexfe/app/msg.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"
#include "ui_components/login.hpp"

namespace orvexfe::pages::login {

// The server a new form offers, as its text and as the URL input's placeholder.
inline constexpr std::string_view kDefaultServerUrl = "https://localhost";
// The status text of a submit with a missing value.
inline constexpr std::string_view kLoginIncomplete = "url, username, and password are required";
// What the status line and the button read while an attempt runs.
inline constexpr std::string_view kConnecting = "connecting...";

// The login screen's form: the three texts as typed and the attempt's status.
struct LoginForm {
  struct Idle {};
  struct SigningIn {};
  std::string url;
  std::string username;
  std::string password;
  std::variant<Idle, SigningIn, std::string> status;  // the string: an error text

  // The default server URL, empty user name and password, idle.
  static LoginForm make() { return {std::string(kDefaultServerUrl), {}, {}, Idle{}}; }

  // URL and user name, trimmed of Unicode white space, are not empty and the
  // password is not empty. The button and the submit handler share this test.
  bool can_submit() const;
  bool signing_in() const { return std::holds_alternative<SigningIn>(status); }
};

// The whole screen for `form`, in `theme`'s colours, in the frame `room`
// (its size in cells and the font its texts are drawn in).
::ui::element::Element<app::Msg> view(::ui::View<app::Msg> v, const LoginForm& form,
                                      const theme::Theme& theme, const ui_components::login::Room& room);

}  // namespace orvexfe::pages::login
