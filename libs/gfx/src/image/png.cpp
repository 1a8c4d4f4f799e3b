/*
 * Writes PNG chunks into a byte vector and computes Adler-32 sums. Both checksums run through one
 * helper that carries the running value from piece to piece, so the result equals that of a single
 * pass.
 */
#include "gfx/image/png.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace gfx::image::png {
namespace {

// zlib takes lengths as uInt; feed it in pieces that fit.
template <class Fn>
uLong checksum(uLong value, std::span<const uint8_t> bytes, Fn fn) {
  constexpr size_t kPiece = std::numeric_limits<uInt>::max() / 2;
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kPiece);
    value = fn(value, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return value;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

uint32_t adler32(std::span<const uint8_t> bytes) {
  // The call with a null buffer yields zlib's starting value, 1, which is also the result for
  // empty input.
  return static_cast<uint32_t>(checksum(::adler32(0, nullptr, 0), bytes, ::adler32));
}

void write_chunk(std::vector<uint8_t>& out, ChunkType type, std::span<const uint8_t> data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type.bytes.begin(), type.bytes.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length field, so it starts after the length
  // is written.
  uLong crc = ::crc32(0, nullptr, 0);
  crc = ::crc32(crc, type.bytes.data(), 4);
  crc = checksum(crc, data, ::crc32);
  put_be32(out, static_cast<uint32_t>(crc));
}

}  // namespace gfx::image::png
