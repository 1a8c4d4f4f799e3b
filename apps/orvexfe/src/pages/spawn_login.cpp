#include "orvexfe/pages/spawn_login.hpp"
#include "text/space.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>


namespace orvexfe::pages::login {

chan::Receiver<worker::LoginResult> spawn_login(std::string_view url, std::string_view username,
                                                std::string_view password, api::http::AgentConfig config) {
  auto [sender, receiver] = chan::bounded<worker::LoginResult>(worker::kLoginChannelCapacity);
  try {
    std::thread([url = std::string(url), username = std::string(text::trim(username)),
                 password = std::string(password), sender = std::move(sender),
                 config = std::move(config)]() mutable {
      worker::login_thread(std::move(url), std::move(username), std::move(password), std::move(sender),
                           config);
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return std::move(receiver);
}

chan::Receiver<worker::LoginResult> spawn_login(std::string_view url, std::string_view username,
                                                std::string_view password) {
  return spawn_login(url, username, password, api::http::AgentConfig{});
}

}  // namespace orvexfe::pages::login
