/*
 * Runs a login on a detached thread and hands the caller the receiving end of a bounded channel
 * for its results. The shorter overloads fill in a default agent config or unpack the form and end
 * in the first one.
 */
#include "orvexfe/pages/spawn_login.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "chan/spawn.hpp"
#include "text/space.hpp"

namespace orvexfe::pages::login {

chan::Receiver<worker::LoginResult> spawn_login(std::string_view url, std::string_view username,
                                                std::string_view password, api::http::AgentConfig config) {
  auto [sender, receiver] = chan::bounded<worker::LoginResult>(worker::kLoginChannelCapacity);
  // The thread may outlive the caller's views, so it owns copies. The username is trimmed; the
  // password is kept exactly as typed.
  chan::spawn_or_die("login", [url = std::string(url), username = std::string(text::trim(username)),
                               password = std::string(password), sender = std::move(sender),
                               config = std::move(config)]() mutable {
    worker::login_thread(std::move(url), std::move(username), std::move(password), std::move(sender), config);
  }).detach();
  // A structured binding isn't moved implicitly on return, hence the explicit move.
  return std::move(receiver);
}

chan::Receiver<worker::LoginResult> spawn_login(std::string_view url, std::string_view username,
                                                std::string_view password) {
  return spawn_login(url, username, password, api::http::AgentConfig{});
}

chan::Receiver<worker::LoginResult> spawn_login(const LoginForm& form) {
  return spawn_login(form.url, form.username, form.password);
}

}  // namespace orvexfe::pages::login
