#pragma once
// SipHash-1-3 with a zero key: the one stable 64-bit hash of the toolkit.
// Element ids and the text-measuring caches feed their bytes through it, so
// the values are the same on every run and every machine.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace ui::hash {

class SipHasher13 {
 public:
  constexpr SipHasher13() noexcept = default;

  void write(const void* data, std::size_t len) noexcept;
  void write(std::string_view bytes) noexcept { write(bytes.data(), bytes.size()); }
  void write_u8(std::uint8_t v) noexcept { write(&v, 1); }
  void write_u16(std::uint16_t v) noexcept { write_le(v); }
  void write_u32(std::uint32_t v) noexcept { write_le(v); }
  void write_u64(std::uint64_t v) noexcept { write_le(v); }
  void write_f32(float v) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    write_le(bits);
  }
  // A text closed by one 0xFF byte, so that ("ab", "c") and ("a", "bc") differ.
  void write_str(std::string_view text) noexcept {
    write(text);
    write_u8(0xFF);
  }

  [[nodiscard]] std::uint64_t finish() const noexcept;

 private:
  template <class T>
  void write_le(T v) noexcept {
    unsigned char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    write(bytes, sizeof(T));
  }
  void compress(std::uint64_t m) noexcept;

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
