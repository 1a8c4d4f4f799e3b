/*
 * Logs in on the calling thread, blocking until done, and sends the result into the channel as one
 * message; the shorter overload does the same with a default agent configuration.
 */
#include "orvexfe/worker/login_thread.hpp"

namespace orvexfe::worker {

void login_thread(std::string url, std::string username, std::string password,
                  chan::Sender<LoginResult> sender, const api::http::AgentConfig& config) {
  sender.send(accounts::login(std::move(url), std::move(username), std::move(password), config));
}

void login_thread(std::string url, std::string username, std::string password,
                  chan::Sender<LoginResult> sender) {
  login_thread(std::move(url), std::move(username), std::move(password), std::move(sender),
               api::http::AgentConfig{});
}

}  // namespace orvexfe::worker
