/*
 * Hashes a byte string in one call, with a fresh hasher each time.
 */
#include "ui/hash.hpp"

namespace ui::hash {

std::uint64_t siphash13(std::string_view bytes) noexcept {
  SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

}  // namespace ui::hash
