#pragma once
// A loaded font face over FreeType. The character map is read once into an
// immutable table, so glyph lookups take no lock. FreeType face objects may
// be used by one thread at a time: a face keeps a small pool of FreeType
// instances over the same bytes, each behind its own mutex, so that several
// threads can measure and rasterise the same face at once.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/font/font.hpp"

struct FT_FaceRec_;

namespace gfx::font {

// Font file bytes kept alive by `owner` (null for bytes that live forever).
struct FontBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::shared_ptr<const void> owner;
};

class FaceData {
 public:
  // Parses the first face of a font file. Outline (scalable) faces only.
  static std::expected<std::unique_ptr<FaceData>, std::string> load(FontBytes bytes);
  ~FaceData();
  FaceData(const FaceData&) = delete;
  FaceData& operator=(const FaceData&) = delete;

  // 0 when the face has no glyph for c.
  std::uint32_t glyph_index(char32_t c) const noexcept;

  int units_per_em() const noexcept { return units_per_em_; }
  int ascent() const noexcept { return ascent_; }    // font units
  int descent() const noexcept { return descent_; }  // font units, negative
  bool has_horizontal_metrics() const noexcept { return has_hmetrics_; }

  // Advance width of a glyph in font units.
  std::int32_t unscaled_advance(std::uint32_t glyph) const;

  // The glyph's outline scaled by `scale` pixels per font unit, placed with
  // its baseline `baseline` pixels below the top of the line (0 for a raster
  // relative to the baseline itself), rendered into coverage.
  GlyphRaster rasterize(std::uint32_t glyph, float scale, float baseline) const;

 private:
  FaceData() = default;
  struct Instance {
    std::mutex mutex;
    FT_FaceRec_* face = nullptr;
  };
  static constexpr int max_instances = 8;

  FT_FaceRec_* open_instance() const;
  template <class F>
  auto with_face(F&& f) const;

  FontBytes bytes_;
  int units_per_em_ = 0;
  int ascent_ = 0;
  int descent_ = 0;
  bool has_hmetrics_ = false;

  // Two-level character map: page c >> 8 -> 256 glyph indices.
  using Page = std::array<std::uint16_t, 256>;
  std::vector<std::unique_ptr<Page>> pages_;

  mutable std::array<Instance, max_instances> instances_;
  mutable std::atomic<int> instance_count_{0};
  mutable std::mutex grow_mutex_;
};

// Counts a rasterisation for rasterizations().
void count_rasterization() noexcept;

// The embedded monospace font file.
std::span<const std::uint8_t> embedded_mono_bytes() noexcept;

}  // namespace gfx::font
