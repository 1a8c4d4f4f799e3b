/*
 * Reads the next key of a reply envelope and tells its caller which field follows.
 */
#include "orvexfe/api/envelope.hpp"

namespace orvexfe::api {

std::expected<EnvelopeField, DecodeError> envelope_field_index(json::Reader& r, bool first) {
  std::string_view key;
  switch (r.next_key(first, key)) {
    case json::Next::End:
      return EnvelopeField::End;
    case json::Next::Error:
      return std::unexpected(r.take_error());
    case json::Next::Item:
      break;
  }
  if (key == "success") return EnvelopeField::Success;
  if (key == "data") return EnvelopeField::Data;
  if (key == "error") return EnvelopeField::Error;
  // An unknown key is not an error; its value is still unread, left to the caller.
  return EnvelopeField::Other;
}

}  // namespace orvexfe::api
