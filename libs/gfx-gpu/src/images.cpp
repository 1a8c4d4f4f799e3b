/*
 * Gives images rectangles in one shared RGBA8 atlas texture and turns those rectangles into
 * texture coordinates and upload data. The packer works incrementally: place reuses freed slots of
 * the exact size, then fills shelves from a cursor, then doubles the atlas. build_image_atlas
 * instead packs everything from scratch on the CPU, shrinking all images together until they fit.
 * Its lookup can go through collect_placements into reseed, so that incremental packing goes on
 * from the rebuilt atlas. Texture coordinates depend on the atlas size, so a lookup holds only for
 * the size it was computed with.
 */
#include "gfx-gpu/images.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <unordered_set>

#include "broken.hpp"
#include "gfx/num.hpp"

namespace gfx::window::gpu::images {

// Insets each edge by half a texel, so the corners lie on the centres of the outermost pixels and
// linear filtering does not blend in a neighbour. For x = 0, width = 4 in an atlas 8 wide, u runs
// from 0.5 / 8 = 0.0625 to 3.5 / 8 = 0.4375.
UvRect uv_rect(const AtlasRect& r, AtlasSize atlas) {
  const auto w = static_cast<float>(atlas.width), h = static_cast<float>(atlas.height);
  return {(static_cast<float>(r.x) + 0.5f) / w, (static_cast<float>(r.y) + 0.5f) / h,
          (static_cast<float>(r.x + r.width) - 0.5f) / w, (static_cast<float>(r.y + r.height) - 0.5f) / h};
}

// ---- Packer ----

PlaceResult ImageAtlasPacker::place(std::span<const PackEntry> entries) {
  // The entries must be the full set of wanted images, not just the new ones: an id absent from
  // them loses its rectangle below.
  PlaceResult out;
  std::unordered_set<uint64_t> ids;
  ids.reserve(entries.size());
  for (const PackEntry& e : entries) ids.insert(e.id);

  // Rectangles of images that left become free slots of their size.
  for (auto it = placements_.begin(); it != placements_.end();) {
    if (ids.contains(it->first)) {
      ++it;
      continue;
    }
    const AtlasRect& r = it->second;
    const AtlasSize size{r.width, r.height};
    // Both limits bound the memory of the free list. A slot over a limit is forgotten, and its
    // area stays unused until a reseed.
    if (free_.size() < kMaxFreeSizes || free_.contains(size)) {
      auto& list = free_[size];
      if (list.size() < kMaxFreePositions) list.push_back({r.x, r.y});
    }
    it = placements_.erase(it);
  }

  // An id listed twice is packed once, with the size of its first entry. An id already placed
  // keeps its rectangle and is not reported in out.placed.
  std::vector<PackEntry> missing;
  std::unordered_set<uint64_t> seen;
  for (const PackEntry& e : entries)
    if (!placements_.contains(e.id) && seen.insert(e.id).second) missing.push_back(e);

  // Free slots of exactly the size, the last one freed first.
  std::erase_if(missing, [&](const PackEntry& e) {
    auto it = free_.find({e.width, e.height});
    if (it == free_.end() || it->second.empty()) return false;
    const Position p = it->second.back();
    it->second.pop_back();
    // Empty lists are removed so that free_.size() counts only sizes that still have a slot, which
    // is what the kMaxFreeSizes test needs.
    if (it->second.empty()) free_.erase(it);
    const ImagePlacement placed{e.id, {p.x, p.y, e.width, e.height}};
    placements_[e.id] = placed.rect;
    out.placed.push_back(placed);
    return true;
  });
  if (missing.empty()) return out;

  // A width of 0 means no atlas exists yet; it is created only once an image needs room.
  if (size_.width == 0) {
    size_ = {kFirstAtlasSide, kFirstAtlasSide};
    out.resized = size_;
  }
  for (;;) {
    // pack advances a copy of the cursor, and the copy is stored only on success. A failed attempt
    // therefore leaves no trace and can be repeated in the larger atlas.
    Cursor cursor = cursor_;
    if (auto placed = pack(missing, cursor)) {
      for (const ImagePlacement& p : *placed) placements_[p.id] = p.rect;
      out.placed.insert(out.placed.end(), placed->begin(), placed->end());
      cursor_ = cursor;
      return out;
    }
    // On overflow the images still missing get no rectangle, while those that took free slots stay
    // placed and reported. The growth done so far also stays in size_ and out.resized.
    if (size_.width >= kMaxAtlasSide && size_.height >= kMaxAtlasSide) {
      out.overflow = true;
      return out;
    }
    // Existing rectangles keep their pixel positions when the atlas grows, but their normalised
    // coordinates change, so the lookup has to be built again after a resize.
    size_ = {std::min(size_.width * 2, kMaxAtlasSide), std::min(size_.height * 2, kMaxAtlasSide)};
    out.resized = size_;
    free_.clear();
  }
}

// Fills shelves from left to right without changing the packer. It is all or nothing: one entry
// that does not fit gives nullopt, and the caller drops the advanced cursor.
std::optional<std::vector<ImagePlacement>> ImageAtlasPacker::pack(std::span<const PackEntry> entries,
                                                                  Cursor& c) const {
  std::vector<ImagePlacement> out;
  out.reserve(entries.size());
  for (const PackEntry& e : entries) {
    if (e.width > size_.width || e.height > size_.height) return std::nullopt;
    bool new_shelf = false;
    // The sums are 64-bit so that they cannot wrap around and pass as fitting.
    if (uint64_t{c.x} + e.width > size_.width) {
      c.y = c.y + c.row_height + kAtlasGap;
      c.x = 0;
      new_shelf = true;
    }
    if (uint64_t{c.y} + e.height > size_.height) return std::nullopt;
    out.push_back({e.id, {c.x, c.y, e.width, e.height}});
    // The first image of a shelf sets its height; later ones can only raise it. The next shelf
    // starts below the tallest.
    c.row_height = new_shelf ? e.height : std::max(c.row_height, e.height);
    c.x = c.x + e.width + kAtlasGap;
  }
  return out;
}

void ImageAtlasPacker::reseed(std::span<const ImagePlacement> placements, AtlasSize atlas) {
  placements_.clear();
  for (const ImagePlacement& p : placements) placements_[p.id] = p.rect;
  free_.clear();
  size_ = atlas;
  // The cursor starts at the bottom edge because the free space inside a rebuilt atlas is unknown.
  // The next new image finds no room and forces growth: after a reseed at 1024 × 1024, with both
  // sides free to double, it lands at (0, 1024).
  cursor_ = {0, atlas.height, 0};
}

std::optional<AtlasRect> ImageAtlasPacker::placement(uint64_t id) const {
  auto it = placements_.find(id);
  if (it == placements_.end()) return std::nullopt;
  return it->second;
}

// ---- Videos and still images ----

std::optional<size_t> choose_video(std::span<const Bitmap> images) {
  std::optional<size_t> best;
  uint64_t best_area = 0;
  for (size_t i = 0; i < images.size(); ++i) {
    if (!images[i].video()) continue;
    const uint64_t area = uint64_t{images[i].width()} * images[i].height();
    // With >= the later of two equally large videos wins. Testing best first lets a video of area
    // 0 be chosen too.
    if (!best || area >= best_area) {
      best = i;
      best_area = area;
    }
  }
  return best;
}

std::vector<Bitmap> filter_videos(std::span<const Bitmap> images, std::optional<uint64_t> video_id) {
  std::vector<Bitmap> out;
  out.reserve(images.size());
  for (const Bitmap& b : images) {
    if (video_id && b.id() == *video_id) continue;
    if (bitmap::is_still_image(b)) out.push_back(b);
  }
  return out;
}

std::vector<PlacedBitmap> collect_known(std::span<const Bitmap> still, const ImageAtlasPacker& packer) {
  std::vector<PlacedBitmap> out;
  for (const Bitmap& b : still)
    if (auto rect = packer.placement(b.id())) out.push_back({*rect, b});
  return out;
}

std::vector<PlacedBitmap> collect_matched(std::span<const ImagePlacement> placed,
                                          std::span<const Bitmap> still) {
  std::unordered_map<uint64_t, size_t> index;
  // emplace keeps the first bitmap of a repeated id, the same one whose size place used. The
  // result follows the order of placed.
  for (size_t i = 0; i < still.size(); ++i) index.emplace(still[i].id(), i);
  std::vector<PlacedBitmap> out;
  for (const ImagePlacement& p : placed)
    if (auto it = index.find(p.id); it != index.end()) out.push_back({p.rect, still[it->second]});
  return out;
}

// ---- Rebuild ----

Bitmap::Plane pixels_at(const Bitmap& bitmap, uint32_t w, uint32_t h) {
  // At the original size the bitmap's own plane is handed out, with no resampling.
  if (w == bitmap.width() && h == bitmap.height()) {
    if (bitmap.is_nv12()) broken("atlas bitmaps are RGBA8");
    return bitmap.pixel_plane();
  }
  auto out = std::make_shared<std::vector<uint8_t>>(size_t{w} * h * 4);
  uint8_t* o = out->data();
  for (uint32_t j = 0; j < h; ++j) {
    const float v = (static_cast<float>(j) + 0.5f) / static_cast<float>(h);
    for (uint32_t i = 0; i < w; ++i) {
      // Samples at the centre of each target pixel: for w = 2 at 0.25 and 0.75. The packed pixel
      // is written lowest byte first.
      const uint32_t px = bitmap.sample((static_cast<float>(i) + 0.5f) / static_cast<float>(w), v);
      *o++ = static_cast<uint8_t>(px);
      *o++ = static_cast<uint8_t>(px >> 8);
      *o++ = static_cast<uint8_t>(px >> 16);
      *o++ = static_cast<uint8_t>(px >> 24);
    }
  }
  return out;
}

namespace {

constexpr uint32_t kRebuildSide = 4096;

struct ScaledSize {
  uint32_t w, h;
};

// Shelf packing of the rebuild, tallest first; an image that does not fit
// gets no rectangle. True when every image fits.
bool pack_rebuild(std::span<const ScaledSize> sizes, std::vector<std::optional<AtlasRect>>& rects) {
  std::vector<size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // The stable sort keeps the input order among equal heights, so the same images give the same
  // layout.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a].h > sizes[b].h; });
  rects.assign(sizes.size(), std::nullopt);
  bool all = true;
  uint32_t x = 0, y = 0, row = 0;
  for (size_t i : order) {
    const ScaledSize s = sizes[i];
    if (s.w > kRebuildSide - 2 * kAtlasGap || s.h > kRebuildSide - 2 * kAtlasGap) {
      all = false;
      continue;
    }
    bool new_shelf = false;
    if (x + s.w + kAtlasGap > kRebuildSide) {
      y = y + row + kAtlasGap;
      x = 0;
      new_shelf = true;
    }
    if (uint64_t{y} + s.h + kAtlasGap > kRebuildSide) {
      // The loop goes on, since a later image is no taller and may be narrow enough to fit.
      all = false;
      continue;
    }
    rects[i] = AtlasRect{x, y, s.w, s.h};
    row = new_shelf ? s.h : std::max(row, s.h);
    x = x + s.w + kAtlasGap;
  }
  return all;
}

// Rounds up to a power of two within 1 to kRebuildSide: 0 gives 1, 600 gives 1024.
uint32_t atlas_side(uint32_t extent) { return std::min(std::bit_ceil(std::max(extent, 1u)), kRebuildSide); }

}  // namespace

// One factor applies to all images, so a single oversized one shrinks the rest too: 5000 × 300
// exceeds the side and is tried again as 2500 × 150. No images at all give a 1 × 1 zeroed atlas
// with an empty lookup.
BuiltAtlas build_image_atlas(std::span<const Bitmap> still) {
  std::vector<ScaledSize> sizes(still.size());
  std::vector<std::optional<AtlasRect>> rects;
  float f = 1.0f;
  for (;;) {
    bool all_unit = true;
    for (size_t i = 0; i < still.size(); ++i) {
      sizes[i] = {std::max(1u, num::sat_cast<uint32_t>(static_cast<float>(still[i].width()) * f)),
                  std::max(1u, num::sat_cast<uint32_t>(static_cast<float>(still[i].height()) * f))};
      all_unit = all_unit && sizes[i].w == 1 && sizes[i].h == 1;
    }
    // Once every image is 1 × 1 halving changes nothing: what does not fit
    // then stays out.
    if (pack_rebuild(sizes, rects) || all_unit) break;
    f *= 0.5f;
  }

  // The atlas is cut to the used area before any coordinates are computed, because uv_rect needs
  // the final size.
  uint32_t right = 0, bottom = 0;
  for (const auto& r : rects) {
    if (!r) continue;
    right = std::max(right, r->x + r->width);
    bottom = std::max(bottom, r->y + r->height);
  }
  BuiltAtlas out;
  out.size = {atlas_side(right), atlas_side(bottom)};
  out.pixels.assign(size_t{out.size.width} * out.size.height * 4, 0);
  for (size_t i = 0; i < still.size(); ++i) {
    if (!rects[i]) continue;
    const AtlasRect& r = *rects[i];
    const Bitmap::Plane src = pixels_at(still[i], r.width, r.height);
    const size_t row_bytes = size_t{r.width} * 4;
    // Copies row by row, since the atlas rows are longer than the image's. In an atlas 64 wide, a
    // rectangle at (10, 2) starts at byte (2 * 64 + 10) * 4 = 552.
    for (uint32_t row = 0; row < r.height; ++row)
      std::memcpy(out.pixels.data() + ((size_t{r.y} + row) * out.size.width + r.x) * 4,
                  src->data() + row * row_bytes, row_bytes);
    out.lookup[still[i].id()] = uv_rect(r, out.size);
  }
  return out;
}

// Goes the opposite way to uv_rect, so atlas must be the size the lookup was computed with.
std::vector<ImagePlacement> collect_placements(const ImageLookup& lookup, AtlasSize atlas) {
  std::vector<ImagePlacement> out;
  out.reserve(lookup.size());
  for (const auto& [id, uv] : lookup) {
    const bitmap::PixelRect r =
        bitmap::atlas_pixel_rect(uv.u_min, uv.v_min, uv.u_max, uv.v_max, atlas.width, atlas.height);
    out.push_back({id, {r.x, r.y, r.w, r.h}});
  }
  return out;
}

ImageLookup build_image_lookup(std::span<const Bitmap> still, const ImageAtlasPacker& packer) {
  ImageLookup out;
  for (const Bitmap& b : still)
    if (auto rect = packer.placement(b.id())) out[b.id()] = uv_rect(*rect, packer.size());
  return out;
}

}  // namespace gfx::window::gpu::images

namespace gfx::window::gpu::renderer::texture {

std::vector<ImageUpload> collect_atlas_uploads(std::span<const images::PlacedBitmap> placed) {
  std::vector<ImageUpload> out;
  out.reserve(placed.size());
  for (const auto& [rect, bitmap] : placed) {
    // Checked here for every bitmap, as pixels_at looks at the format only when no scaling is
    // needed.
    if (bitmap.is_nv12()) broken("atlas uploads are RGBA8");
    out.push_back({static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y), rect.width, rect.height,
                   images::pixels_at(bitmap, rect.width, rect.height)});
  }
  return out;
}

}  // namespace gfx::window::gpu::renderer::texture
