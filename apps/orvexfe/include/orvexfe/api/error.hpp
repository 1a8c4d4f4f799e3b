#pragma once
// The error of every API operation and its display texts, and the error of
// decoding a reply.

#include <cstdint>
#include <string>
#include <variant>

#include "json/error.hpp"

namespace orvexfe::api {

// A decoding error: message, line and column; `text()` is what
// "bad response: {}" shows.
using DecodeError = json::Error;

struct ApiError {
  // Transport failures, unreadable bodies and file errors of the transfers.
  struct ConnectionFailed {
    std::string text;
  };
  // A 401 reply; `credentials_configured` is whether the client sent an authorization value.
  struct Unauthorized {
    bool credentials_configured = false;
  };
  // Any other status from 400 to 599, with the path label as sent.
  struct Http {
    std::string path;
    uint16_t status = 0;
  };
  // The server's own error text, or a fixed text of an operation.
  struct Api {
    std::string text;
  };
  // A reply that is not the expected JSON, or a body that cannot be written.
  struct BadResponse {
    std::string text;
  };

  using Kind = std::variant<ConnectionFailed, Unauthorized, Http, Api, BadResponse>;
  Kind kind;

  static ApiError connection_failed(std::string text) { return {ConnectionFailed{std::move(text)}}; }
  static ApiError unauthorized(bool credentials_configured) { return {Unauthorized{credentials_configured}}; }
  static ApiError http(std::string path, uint16_t status) { return {Http{std::move(path), status}}; }
  static ApiError api(std::string text) { return {Api{std::move(text)}}; }
  static ApiError bad_response(std::string text) { return {BadResponse{std::move(text)}}; }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }

  // The text users see (toasts, worker error events, the login form).
  std::string display() const;

  bool operator==(const ApiError&) const = default;
};

}  // namespace orvexfe::api
