#pragma once
// The decoding helpers every API record uses, on top of the JSON library's
// record decoder. A payload record declares its members once with
// `json_record()` (see json/decode.hpp for the form and the absence rules);
// these functions read it from a reader or from a whole reply text.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/decode.hpp"
#include "orvexfe/api/error.hpp"

namespace orvexfe::api {

// Reads one value of T (a record, a list, text, a number...) at the reader's
// position, leaving the reader after it.
template <class T>
std::expected<T, DecodeError> deserialize(json::Reader& r) {
  return json::read<T>(r);
}

// null gives none; any other value is read as T with T's own errors.
template <class T>
std::expected<std::optional<T>, DecodeError> deserialize_option(json::Reader& r) {
  return json::read<std::optional<T>>(r);
}

// A JSON array of T; the first failing element fails the whole list.
template <class T>
std::expected<std::vector<T>, DecodeError> deserialize_vec(json::Reader& r) {
  return json::read<std::vector<T>>(r);
}

// One step of an array form: consumes the separating comma (unless `first`)
// and reads the next element as T; none when the closing bracket comes
// instead (the bracket is left to the caller).
template <class T>
std::expected<std::optional<T>, DecodeError> next_element(json::Reader& r, bool first) {
  switch (r.next_element(first)) {
    case json::Next::End:
      return std::optional<T>();
    case json::Next::Error:
      return std::unexpected(r.take_error());
    case json::Next::Item:
      break;
  }
  auto v = json::read<T>(r);
  if (!v) return std::unexpected(std::move(v.error()));
  return std::optional<T>(std::move(*v));
}

// An error of the reader's own kind at its current position.
DecodeError decode_error_at(const json::Reader& r, json::Code code);

// "invalid length {index}, expected {expected}", without a position: the
// reader adds it (`json::Reader::fail_with`).
DecodeError invalid_length(size_t index, std::string_view expected);

// A whole reply text read as T: one value, then only whitespace. A decoding
// failure becomes `ApiError::BadResponse` with the decoder's text.
template <class T>
std::expected<T, ApiError> decode_reply(std::string_view body) {
  auto v = json::from_text<T>(body);
  if (!v) return std::unexpected(ApiError::bad_response(v.error().text()));
  return std::move(*v);
}

// The same read over `out`, reusing its storage (see json::from_text_into):
// on success `out` equals what decode_reply gives; after a failure it holds
// a mix of the old and the new value and only its storage is worth keeping.
template <class T>
std::expected<void, ApiError> decode_reply_into(std::string_view body, T& out) {
  auto v = json::from_text_into(body, out);
  if (!v) return std::unexpected(ApiError::bad_response(v.error().text()));
  return {};
}

}  // namespace orvexfe::api
