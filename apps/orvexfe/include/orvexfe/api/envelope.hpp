#pragma once
// The reply envelope of the admin API: {"success": ..., "data": ..., "error": ...}.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/error.hpp"

namespace orvexfe::api {

// Which envelope member a key names; `End` when the object closes instead.
enum class EnvelopeField : uint8_t { Success, Data, Error, Other, End };

// Reads the next key of an envelope object (after the comma when `first` is
// false) and names its member; reads neither the colon nor the value.
std::expected<EnvelopeField, DecodeError> envelope_field_index(json::Reader& r, bool first);

template <class T>
struct ApiEnvelope {
  bool success = false;
  std::optional<T> data;             // absent or null: none
  std::optional<std::string> error;  // absent or null: none

  static constexpr auto json_record() {
    return json::record("ApiEnvelope", json::required("success", &ApiEnvelope::success),
                        json::optional("data", &ApiEnvelope::data),
                        json::optional("error", &ApiEnvelope::error));
  }

  using Field = EnvelopeField;
  static std::expected<Field, DecodeError> field_index(json::Reader& r, bool first) {
    return envelope_field_index(r, first);
  }

  // The whole reply text as one envelope.
  static std::expected<ApiEnvelope, DecodeError> deserialize(std::string_view text) {
    return json::from_text<ApiEnvelope>(text);
  }

  // The data when "success" is true and data came; otherwise `ApiError::Api`
  // with the envelope's error text (an empty one too), else "request failed".
  std::expected<T, ApiError> into_result() && {
    if (success && data) return std::move(*data);
    return std::unexpected(ApiError::api(error ? std::move(*error) : std::string("request failed")));
  }
  std::expected<T, ApiError> into_result() const& { return ApiEnvelope(*this).into_result(); }

  bool operator==(const ApiEnvelope&) const = default;
};

// The decoding half of reading a reply: the body text as the envelope of T,
// a decoding failure as `ApiError::BadResponse` ("bad response: {}").
template <class T>
std::expected<ApiEnvelope<T>, ApiError> decode_envelope(std::string_view body) {
  return decode_reply<ApiEnvelope<T>>(body);
}

// Both halves at once: the body's envelope turned into its data or error.
template <class T>
std::expected<T, ApiError> decode_envelope_data(std::string_view body) {
  auto envelope = decode_envelope<T>(body);
  if (!envelope) return std::unexpected(std::move(envelope.error()));
  return std::move(*envelope).into_result();
}

}  // namespace orvexfe::api
