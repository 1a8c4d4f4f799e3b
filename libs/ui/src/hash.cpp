#include "ui/hash.hpp"

#include <bit>
#include <cstring>

namespace ui::hash {

namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

// Little-endian load of n <= 8 bytes.
inline std::uint64_t load_le(const unsigned char* p, std::size_t n) noexcept {
  std::uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, n);
  } else {
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  }
  return v;
}

}  // namespace

void SipHasher13::compress(std::uint64_t m) noexcept {
  v3_ ^= m;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::write(const void* data, std::size_t len) noexcept {
  auto p = static_cast<const unsigned char*>(data);
  length_ += len;
  // Fill up a partial word first.
  if (ntail_ != 0) {
    const std::size_t fill = len < 8 - ntail_ ? len : 8 - ntail_;
    tail_ |= load_le(p, fill) << (8 * ntail_);
    p += fill;
    len -= fill;
    ntail_ += static_cast<std::uint32_t>(fill);
    if (ntail_ < 8) return;
    compress(tail_);
    tail_ = 0;
    ntail_ = 0;
  }
  while (len >= 8) {
    compress(load_le(p, 8));
    p += 8;
    len -= 8;
  }
  if (len != 0) {
    tail_ = load_le(p, len);
    ntail_ = static_cast<std::uint32_t>(len);
  }
}

std::uint64_t SipHasher13::finish() const noexcept {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  const std::uint64_t b = ((length_ & 0xFF) << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xFF;
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) noexcept {
  SipHasher13 h;
  h.write(bytes);
  return h.finish();
}

}  // namespace ui::hash
