#pragma once
// Reading a JSON reply into data: the envelope or the record itself, and the
// definitions of Client's JSON calls (get_json, post_json, get_plain,
// get_plain_into). Included by the sources that decode replies (the
// endpoints, the metrics views); the rest of the program sees only
// orvexfe/api/client.hpp.

#include <expected>
#include <string_view>
#include <utility>

#include "orvexfe/api/client.hpp"
#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/envelope.hpp"
#include "orvexfe/api/error.hpp"
#include "orvexfe/api/http.hpp"
#include "orvexfe/api/records_codec.hpp"

namespace orvexfe::api {

// read_reply_text, then the text decoded as the envelope of T; a decoding
// failure is BadResponse with the decoder's text.
template <class T>
std::expected<ApiEnvelope<T>, ApiError> parse_envelope(bool has_credentials, http::Outcome outcome,
                                                       std::string_view label) {
  auto text = read_reply_text(has_credentials, std::move(outcome), label);
  if (!text) return std::unexpected(std::move(text.error()));
  return decode_envelope<T>(*text);
}

// The same for the replies that have no envelope (the status list, a page of
// service logs, metrics tables): the text decoded as T itself.
template <class T>
std::expected<T, ApiError> parse_reply(bool has_credentials, http::Outcome outcome, std::string_view label) {
  auto text = read_reply_text(has_credentials, std::move(outcome), label);
  if (!text) return std::unexpected(std::move(text.error()));
  return decode_reply<T>(*text);
}

// parse_reply read over `out` (decode_reply_into).
template <class T>
std::expected<void, ApiError> parse_reply_into(bool has_credentials, http::Outcome outcome,
                                               std::string_view label, T& out) {
  auto text = read_reply_text(has_credentials, std::move(outcome), label);
  if (!text) return std::unexpected(std::move(text.error()));
  return decode_reply_into(*text, out);
}

template <class T>
std::expected<ApiEnvelope<T>, ApiError> Client::get_json(std::string_view path) const {
  return parse_envelope<T>(has_credentials(), send(http::Method::Get, path), path);
}

template <class T>
std::expected<T, ApiError> Client::post_json(std::string_view path, std::string_view body) const {
  auto envelope = parse_envelope<T>(has_credentials(), send(http::Method::Post, path, body), path);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  return std::move(*envelope).into_result();
}

template <class T>
std::expected<T, ApiError> Client::get_plain(std::string_view path) const {
  return parse_reply<T>(has_credentials(), send(http::Method::Get, path), path);
}

template <class T>
std::expected<void, ApiError> Client::get_plain_into(std::string_view path, T& out) const {
  return parse_reply_into(has_credentials(), send(http::Method::Get, path), path, out);
}

}  // namespace orvexfe::api
