#pragma once
// Building blocks of PNG data: the zlib stream trailer and chunk framing.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace gfx::image::png {

// A chunk type: four ASCII bytes such as "IHDR".
struct ChunkType {
  std::array<uint8_t, 4> bytes;
  constexpr ChunkType(const char (&name)[5])  // NOLINT: implicit from a literal on purpose
      : bytes{static_cast<uint8_t>(name[0]), static_cast<uint8_t>(name[1]), static_cast<uint8_t>(name[2]),
              static_cast<uint8_t>(name[3])} {}
};

// The Adler-32 checksum of RFC 1950; 1 for no bytes.
uint32_t adler32(std::span<const uint8_t> bytes);

// Appends one chunk: the data length (4 bytes big-endian), the type, the
// data and the CRC-32 of type and data (4 bytes big-endian).
void write_chunk(std::vector<uint8_t>& out, ChunkType type, std::span<const uint8_t> data);

}  // namespace gfx::image::png
