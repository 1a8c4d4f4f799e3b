#pragma once
// A count (a size, a total) as a record member: an unsigned 64-bit number
// that decoding errors name "usize". Its codec is in json/decode.hpp; this
// header lets a record declare one without the decoder.

#include <cstdint>

namespace json {

struct Count {
  uint64_t value = 0;
  bool operator==(const Count&) const = default;
  operator uint64_t() const { return value; }
};

}  // namespace json
