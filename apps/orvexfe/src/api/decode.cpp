/*
 * Builds decode errors: one made by the reader where it stands, one from an index with zeros.
 */
#include "orvexfe/api/decode.hpp"

namespace orvexfe::api {

DecodeError decode_error_at(const json::Reader& r, json::Code code) {
  return r.error_here(std::string(json::message_of(code)));
}

DecodeError invalid_length(size_t index, std::string_view expected) {
  return DecodeError{json::invalid_length(index, expected), 0, 0};
}

}  // namespace orvexfe::api
