#pragma once
// One login attempt off the UI thread: its result comes back on a one-slot channel.

#include <expected>
#include <string>

#include "chan/channel.hpp"
#include "orvexfe/accounts/accounts.hpp"

namespace orvexfe::worker {

// The saved account (with the status text when the old accounts file was kept
// aside), or the text for the login form.
using LoginResult = std::expected<accounts::SavedAccount, std::string>;

inline constexpr size_t kLoginChannelCapacity = 1;

// Runs accounts::login and sends its result; a receiver that is gone (a newer
// attempt replaced it) drops it.
void login_thread(std::string url, std::string username, std::string password,
                  chan::Sender<LoginResult> sender);
// The same with the HTTP agent's settings given.
void login_thread(std::string url, std::string username, std::string password,
                  chan::Sender<LoginResult> sender, const api::http::AgentConfig& config);

}  // namespace orvexfe::worker
