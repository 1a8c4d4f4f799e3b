#pragma once
// SipHash-1-3 with a zero key: the one stable 64-bit hash of the toolkit.
// Element ids and the text-measuring caches feed their bytes through it, so
// the values are the same on every run and every machine.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace ui::hash {

class SipHasher13 {
 public:
  constexpr SipHasher13() noexcept = default;

  // Ids hash a few short texts and integers each, for every element of
  // every rebuild: the writes are inline, and whole words skip the byte
  // buffering.
  void write(const void* data, std::size_t len) noexcept {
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
  void write(std::string_view bytes) noexcept { write(bytes.data(), bytes.size()); }
  void write_u8(std::uint8_t v) noexcept {
    length_ += 1;
    tail_ |= std::uint64_t{v} << (8 * ntail_);
    if (++ntail_ < 8) return;
    compress(tail_);
    tail_ = 0;
    ntail_ = 0;
  }
  void write_u16(std::uint16_t v) noexcept { write_word(v, 2); }
  void write_u32(std::uint32_t v) noexcept { write_word(v, 4); }
  void write_u64(std::uint64_t v) noexcept { write_word(v, 8); }
  void write_f32(float v) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    write_word(bits, 4);
  }
  // A text closed by one 0xFF byte, so that ("ab", "c") and ("a", "bc") differ.
  void write_str(std::string_view text) noexcept {
    write(text);
    write_u8(0xFF);
  }

  [[nodiscard]] std::uint64_t finish() const noexcept {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    const std::uint64_t b = ((length_ & 0xFF) << 56) | tail_;
    v3 ^= b;
    round(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xFF;
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
  }

 private:
  static void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) noexcept {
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
  static std::uint64_t load_le(const unsigned char* p, std::size_t n) noexcept {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
      if (n == 8) {
        std::memcpy(&v, p, 8);
        return v;
      }
    }
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
  }

  // The low `n` bytes of `v` (n = 2, 4 or 8), little-endian.
  void write_word(std::uint64_t v, std::uint32_t n) noexcept {
    length_ += n;
    const std::uint32_t filled = ntail_ + n;
    if (ntail_ == 0) {
      if (n == 8) return compress(v);
      tail_ = v;
      ntail_ = n;
      return;
    }
    tail_ |= v << (8 * ntail_);
    if (filled < 8) {
      ntail_ = filled;
      return;
    }
    compress(tail_);
    // The bytes of v that did not fit (none when it filled the word exactly).
    tail_ = filled == 8 ? 0 : v >> (8 * (8 - ntail_));
    ntail_ = filled - 8;
  }

  void compress(std::uint64_t m) noexcept {
    v3_ ^= m;
    round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
  }

  // Initial state for the key (0, 0).
  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;    // pending bytes, little-endian
  std::uint32_t ntail_ = 0;   // how many bytes of tail_ are filled
  std::uint64_t length_ = 0;  // total bytes written
};

// One-shot hash of a byte string.
[[nodiscard]] std::uint64_t siphash13(std::string_view bytes) noexcept;

}  // namespace ui::hash
