#pragma once
// The image atlas of the GPU renderer, as pure code: the video choice, the
// still images, the incremental shelf packer with its free slots, the
// complete downscaled rebuild, the lookup table of texture coordinates and
// the uploads that put bitmaps at their rectangles.
//
// Packer: the first image sizes the atlas 1,024 × 1,024; images are placed
// left to right on shelves with 2 pixels after each image and below each
// shelf, and keep their rectangle while they stay. A rectangle freed by an
// image that left goes to the free slots of its exact size (at most 128
// sizes and 32 positions per size; more are forgotten) and the next image
// of that size takes the last one freed. When the rest do not fit, the
// attempt is undone, both sides double (up to 4,096, the free slots are
// forgotten) and packing retries; at 4,096 × 4,096 the packer reports an
// overflow and the caller rebuilds the whole atlas.
//
// Rebuild: every still image packed tallest first into 4,096 × 4,096 with
// 2-pixel gaps, all sizes halved (each side at least 1) until every image
// fits. Once every image is 1 × 1 halving stops: the images that still do
// not fit get no rectangle and are not drawn. An image drawn smaller than
// its bitmap takes the bitmap's nearest samples at its rectangle's size.
//
// Uploads always have the extent of their rectangle: an image whose
// rectangle is smaller than its bitmap (after a downscaled rebuild) is
// uploaded as the nearest samples at the rectangle's size, exactly as the
// rebuild drew it.
//
// Texture coordinates keep half a texel inside the rectangle:
// u_min = (x + 0.5) / W, v_min = (y + 0.5) / H, u_max = (x + w − 0.5) / W,
// v_max = (y + h − 0.5) / H.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx-gpu/buffers.hpp"
#include "gfx/bitmap.hpp"

namespace gfx::window::gpu::images {

inline constexpr uint32_t kFirstAtlasSide = 1024;
inline constexpr uint32_t kMaxAtlasSide = 4096;
inline constexpr uint32_t kAtlasGap = 2;
inline constexpr size_t kMaxFreeSizes = 128;
inline constexpr size_t kMaxFreePositions = 32;

struct AtlasRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const AtlasRect&) const = default;
};

struct ImagePlacement {
  uint64_t id = 0;
  AtlasRect rect;
  bool operator==(const ImagePlacement&) const = default;
};

// An image the packer is asked to place.
struct PackEntry {
  uint64_t id = 0;
  uint32_t width = 0, height = 0;
};

struct AtlasSize {
  uint32_t width = 0, height = 0;
  bool operator==(const AtlasSize&) const = default;
};

struct UvRect {
  float u_min = 0, v_min = 0, u_max = 0, v_max = 0;
  bool operator==(const UvRect&) const = default;
};
// Bitmap id -> texture coordinates in the atlas.
using ImageLookup = std::unordered_map<uint64_t, UvRect>;

UvRect uv_rect(const AtlasRect& rect, AtlasSize atlas);

struct PlaceResult {
  std::vector<ImagePlacement> placed;  // new placements, in placing order
  std::optional<AtlasSize> resized;    // the atlas was sized or grew to this
  bool overflow = false;
};

class ImageAtlasPacker {
 public:
  struct Cursor {
    uint32_t x = 0, y = 0, row_height = 0;
    bool operator==(const Cursor&) const = default;
  };
  struct SizeHash {
    size_t operator()(const AtlasSize& s) const noexcept {
      return std::hash<uint64_t>{}(uint64_t{s.width} << 32 | s.height);
    }
  };
  struct Position {
    uint32_t x = 0, y = 0;
    bool operator==(const Position&) const = default;
  };
  using FreeSlots = std::unordered_map<AtlasSize, std::vector<Position>, SizeHash>;

  // Places the entries (the scene's still images, in order): frees the
  // rectangles of images not among them, then places those without one.
  PlaceResult place(std::span<const PackEntry> entries);
  // Makes these placements the whole state of a W × H atlas: no free slots,
  // the cursor below the atlas (x 0, y H, row height 0).
  void reseed(std::span<const ImagePlacement> placements, AtlasSize atlas);

  std::optional<AtlasRect> placement(uint64_t id) const;
  const std::unordered_map<uint64_t, AtlasRect>& placements() const { return placements_; }
  const FreeSlots& free_slots() const { return free_; }
  AtlasSize size() const { return size_; }
  Cursor cursor() const { return cursor_; }

 private:
  // Shelf packing from the cursor; everything or nothing.
  std::optional<std::vector<ImagePlacement>> pack(std::span<const PackEntry> entries, Cursor& cursor) const;

  std::unordered_map<uint64_t, AtlasRect> placements_;
  FreeSlots free_;
  Cursor cursor_;
  AtlasSize size_;
};

// The index of the video of a frame: among the images flagged as video the
// largest (width × height); on a tie the later one.
std::optional<size_t> choose_video(std::span<const Bitmap> images);
// The still images: every RGBA8 image but the chosen video, in order; an
// NV12 image other than the video is dropped (the first drop in the process
// writes the several-videos warning).
std::vector<Bitmap> filter_videos(std::span<const Bitmap> images, std::optional<uint64_t> video_id);

// A bitmap (RGBA8) with the rectangle it is drawn into.
struct PlacedBitmap {
  AtlasRect rect;
  Bitmap bitmap;
};
// Every still image that has a placement.
std::vector<PlacedBitmap> collect_known(std::span<const Bitmap> still, const ImageAtlasPacker& packer);
// Every new placement with its bitmap.
std::vector<PlacedBitmap> collect_matched(std::span<const ImagePlacement> placed,
                                          std::span<const Bitmap> still);

// An RGBA8 bitmap's pixels at w × h: the bitmap's own plane at its size,
// else pixel (i, j) the nearest sample at ((i + 0.5) / w, (j + 0.5) / h).
// NV12 is a broken invariant ("atlas bitmaps are RGBA8").
Bitmap::Plane pixels_at(const Bitmap& bitmap, uint32_t w, uint32_t h);

struct BuiltAtlas {
  std::vector<uint8_t> pixels;  // width × height × 4, transparent where no image is
  AtlasSize size;
  ImageLookup lookup;
};
// The complete rebuild of the atlas from these (RGBA8) images.
BuiltAtlas build_image_atlas(std::span<const Bitmap> still);

// A lookup table back into rectangles of a W × H atlas.
std::vector<ImagePlacement> collect_placements(const ImageLookup& lookup, AtlasSize atlas);
// The lookup table of the still images placed by the packer.
ImageLookup build_image_lookup(std::span<const Bitmap> still, const ImageAtlasPacker& packer);

}  // namespace gfx::window::gpu::images

namespace gfx::window::gpu::renderer {

// One rectangle to copy into an image: destination texel, extent and the
// tightly packed texels (width × height × bytes per texel).
struct ImageUpload {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  Bitmap::Plane bytes;
};

}  // namespace gfx::window::gpu::renderer

namespace gfx::window::gpu::renderer::texture {

// The uploads of bitmaps into their rectangles, each of the rectangle's
// extent (see pixels_at). NV12 is a broken invariant ("atlas uploads are
// RGBA8").
std::vector<ImageUpload> collect_atlas_uploads(std::span<const images::PlacedBitmap> placed);

}  // namespace gfx::window::gpu::renderer::texture
