#pragma once
// What every payload record of the admin API has besides its members: the
// entry points of the shared record decoder (json/decode.hpp), declared once
// here. A record's header declares only its members and these:
//
//   struct Release {
//     std::string id;
//     ...
//     ORVEXFE_API_RECORD(Release);
//   };
//
// Its group's codec header (e.g. records/services_codec.hpp) defines the
// member list, `constexpr auto Release::json_record() { return json::record(...); }`,
// and ends with `extern template struct json::Codec<orvexfe::api::Release>;`;
// the group's source file has `ORVEXFE_API_RECORD_DEFINE(Release)` and
// `template struct json::Codec<orvexfe::api::Release>;`, so the record's
// decoder is compiled there only. Code that only holds or shows records
// includes the record headers and never parses the decoder; code that
// decodes a record includes its codec header.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "orvexfe/api/error.hpp"

namespace json {
class Reader;
}  // namespace json

// Declares, inside record T:
//   json_record         the member list (see json/decode.hpp), defined in the codec header
//   deserialize         one record at the reader's position (object or array form)
//   deserialize_option  null gives none, anything else is read as the record
//   deserialize_vec     a JSON array of records; the first failing element fails the list
//   field_index         a key's member position, or the member count for a key not listed
// and the member-wise equality.
#define ORVEXFE_API_RECORD(T)                                                                                \
  static constexpr auto json_record();                                                                       \
  static std::expected<T, ::orvexfe::api::DecodeError> deserialize(::json::Reader& r);                       \
  static std::expected<std::optional<T>, ::orvexfe::api::DecodeError> deserialize_option(::json::Reader& r); \
  static std::expected<std::vector<T>, ::orvexfe::api::DecodeError> deserialize_vec(::json::Reader& r);      \
  static size_t field_index(std::string_view key);                                                           \
  bool operator==(const T&) const = default

// Defines the decoding entry points of record T; needs T's codec header.
#define ORVEXFE_API_RECORD_DEFINE(T)                                                                      \
  std::expected<T, ::orvexfe::api::DecodeError> T::deserialize(::json::Reader& r) {                       \
    return ::orvexfe::api::deserialize<T>(r);                                                             \
  }                                                                                                       \
  std::expected<std::optional<T>, ::orvexfe::api::DecodeError> T::deserialize_option(::json::Reader& r) { \
    return ::orvexfe::api::deserialize_option<T>(r);                                                      \
  }                                                                                                       \
  std::expected<std::vector<T>, ::orvexfe::api::DecodeError> T::deserialize_vec(::json::Reader& r) {      \
    return ::orvexfe::api::deserialize_vec<T>(r);                                                         \
  }                                                                                                       \
  size_t T::field_index(std::string_view key) { return ::json::Codec<T>::lookup(key, 0); }
