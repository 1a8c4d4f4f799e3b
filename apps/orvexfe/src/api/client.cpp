#include "orvexfe/api/client.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <ostream>

#include "orvexfe/api/encode.hpp"

namespace orvexfe::api {

// The Authorization value, wiped from memory when the last copy goes.
struct Client::Credentials {
  std::string authorization;
  ~Credentials() { OPENSSL_cleanse(authorization.data(), authorization.size()); }
};

namespace {

std::string trim_slashes(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

}  // namespace

Client::Client(std::string_view url, std::optional<std::string_view> user,
               std::optional<std::string_view> password, http::AgentConfig config)
    : Client(url, user, password, http::Agent::make(std::move(config))) {}

Client::Client(std::string_view url, std::optional<std::string_view> user,
               std::optional<std::string_view> password, std::shared_ptr<http::Agent> agent)
    : base_url_(trim_slashes(url)), agent_(std::move(agent)) {
  if (user) {
    std::string plain;
    plain.reserve(user->size() + 1 + (password ? password->size() : 0));
    plain.append(*user).append(":").append(password.value_or(""));
    auto credentials = std::make_shared<Credentials>();
    credentials->authorization = "Basic " + base64_encode(plain);
    OPENSSL_cleanse(plain.data(), plain.size());
    credentials_ = std::move(credentials);
  }
}

http::Outcome Client::send(http::Method method, std::string_view path,
                           std::optional<std::string_view> json_body, const std::atomic<bool>* stop) const {
  http::Request request;
  request.method = method;
  request.url = std::string(path);
  if (json_body) {
    request.content_type = "application/json";
    request.body = std::string(*json_body);
  }
  request.stop = stop;
  // A JSON reply: the reader's limit applies from the first body byte on.
  request.body_limit = kReplyLimit;
  return send(std::move(request));
}

Client Client::paced(std::shared_ptr<ExchangeGate> gate) const {
  Client copy = *this;
  copy.gate_ = std::move(gate);
  return copy;
}

http::Outcome Client::send(http::Request request) const {
  request.url.insert(0, base_url_);
  if (credentials_) request.authorization = credentials_->authorization;
  if (!gate_) return agent_->send(std::move(request));
  if (!gate_->enter()) return std::unexpected(http::Error{http::Error::Kind::Aborted, "request stopped"});
  if (request.stop == nullptr) request.stop = gate_->stop_flag();
  auto outcome = agent_->send(std::move(request));
  gate_->leave();
  return outcome;
}

std::expected<std::string, ApiError> Client::request_text(http::Method method, std::string_view path,
                                                          std::optional<std::string_view> json_body) const {
  return read_reply_text(has_credentials(), send(method, path, json_body), path);
}

std::string Client::describe() const {
  // A URL may carry credentials of its own (https://user:password@host): hide them too.
  std::string url = base_url_;
  if (const auto userinfo = url_userinfo(base_url_))
    url.replace(static_cast<size_t>(userinfo->data() - base_url_.data()), userinfo->size(), "<hidden>");
  return fmt::format("Client {{ base_url: \"{}\", authorization: {} }}", url,
                     credentials_ ? "<hidden>" : "none");
}

std::ostream& operator<<(std::ostream& out, const Client& client) { return out << client.describe(); }

std::expected<http::Response, ApiError> check_reply(bool has_credentials, http::Outcome outcome,
                                                    std::string_view label) {
  if (!outcome) return std::unexpected(ApiError::connection_failed(std::move(outcome.error().text)));
  const uint16_t status = outcome->status();
  if (status == 401) return std::unexpected(ApiError::unauthorized(has_credentials));
  if (status >= 400 && status <= 599) return std::unexpected(ApiError::http(std::string(label), status));
  return std::move(*outcome);
}

std::expected<std::string, ApiError> read_reply_text(bool has_credentials, http::Outcome outcome,
                                                     std::string_view label) {
  auto reply = check_reply(has_credentials, std::move(outcome), label);
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto text = reply->read_to_string(kReplyLimit);
  if (!text && text.error().kind == http::Error::Kind::TooLarge)
    return std::unexpected(ApiError::bad_response(std::move(text.error().text)));
  if (!text) return std::unexpected(ApiError::connection_failed(std::move(text.error().text)));
  if (!is_valid_utf8(*text))
    return std::unexpected(ApiError::connection_failed("stream did not contain valid UTF-8"));
  return std::move(*text);
}

}  // namespace orvexfe::api
