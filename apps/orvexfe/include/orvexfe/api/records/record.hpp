#pragma once
// What every payload record of the admin API has besides its members: the
// entry points of the shared record decoder (json/decode.hpp), declared once
// here and defined next to the record's member list.
//
//   struct Release {
//     std::string id;
//     ...
//     static constexpr auto json_record() { return json::record("Release", ...); }
//     ORVEXFE_API_RECORD(Release);
//   };
//
// and in the group's source file `ORVEXFE_API_RECORD_DEFINE(Release)`. The
// record's decoder is compiled in that source only: the group's header ends
// with `extern template struct json::Codec<orvexfe::api::Release>;` and the
// source with `template struct json::Codec<orvexfe::api::Release>;`.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "orvexfe/api/decode.hpp"

// Declares, inside record T:
//   deserialize         one record at the reader's position (object or array form)
//   deserialize_option  null gives none, anything else is read as the record
//   deserialize_vec     a JSON array of records; the first failing element fails the list
//   field_index         a key's member position, or the member count for a key not listed
// and the member-wise equality.
#define ORVEXFE_API_RECORD(T)                                                                                \
  static std::expected<T, ::orvexfe::api::DecodeError> deserialize(::json::Reader& r);                       \
  static std::expected<std::optional<T>, ::orvexfe::api::DecodeError> deserialize_option(::json::Reader& r); \
  static std::expected<std::vector<T>, ::orvexfe::api::DecodeError> deserialize_vec(::json::Reader& r);      \
  static size_t field_index(std::string_view key);                                                           \
  bool operator==(const T&) const = default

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
