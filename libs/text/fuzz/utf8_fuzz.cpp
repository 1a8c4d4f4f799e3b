// Feeds arbitrary bytes to the decoders, the repair and the lower-casing.
// Repair always gives well-formed text and leaves well-formed text alone;
// well-formed text decodes and encodes back to the same bytes under both
// policies; lower-casing keeps well-formed text well-formed.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  const bool valid = text::valid(s);
  const std::size_t prefix = text::valid_prefix(s);
  check(prefix <= s.size() && (prefix == s.size()) == valid);
  check(text::valid(s.substr(0, prefix)));

  const std::string repaired = text::repair(s);
  check(text::valid(repaired));
  if (valid) check(repaired == s);

  // Every walk moves forward and ends exactly at the end; the well-formed
  // steps of both policies are the same.
  std::string again, again_per_byte;
  std::size_t steps = 0, per_byte_steps = 0;
  for (std::size_t i = 0; i < s.size(); ++steps) {
    const auto d = text::decode(s, i);
    check(d.len >= 1 && d.len <= 4 && i + d.len <= s.size());
    check(d.ok ? text::decode_per_byte(s, i).len == d.len : d.cp == text::replacement);
    text::append_utf8(again, d.cp);
    i += d.len;
  }
  for (std::size_t i = 0; i < s.size(); ++per_byte_steps)
    text::append_utf8(again_per_byte, text::next_per_byte(s, i));
  check(again == repaired);
  check(per_byte_steps >= steps);
  check(text::valid(again_per_byte));
  if (valid) check(again_per_byte == s && steps == per_byte_steps);

  const std::string low = text::lower(s);
  if (valid) check(text::valid(low));
  const std::string_view t = text::trim(s);
  check(t.data() >= s.data() && t.data() + t.size() <= s.data() + s.size());
  return 0;
}
