#pragma once
// Starting a login attempt from the login page.

#include <string_view>

#include "chan/channel.hpp"
#include "orvexfe/api/http.hpp"
#include "orvexfe/pages/login.hpp"
#include "orvexfe/worker/login_thread.hpp"

namespace orvexfe::pages::login {

// Starts a login thread for the form's values (the user name trimmed of
// white space at both ends, URL and password as typed) and returns the
// receiving end of its one-slot result channel. The thread is not waited for.
chan::Receiver<worker::LoginResult> spawn_login(std::string_view url, std::string_view username,
                                                std::string_view password);
// The same for the form's current values.
chan::Receiver<worker::LoginResult> spawn_login(const LoginForm& form);
// The same with the HTTP agent's settings given.
chan::Receiver<worker::LoginResult> spawn_login(std::string_view url, std::string_view username,
                                                std::string_view password, api::http::AgentConfig config);

}  // namespace orvexfe::pages::login
