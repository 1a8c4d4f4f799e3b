/*
 * Sorts hit regions into a uniform grid of buckets so that a pointer position is tested against a
 * few of them and not the whole list. The build stores the region indexes of each bucket in one
 * flat array; regions that do not fit the grid go to an overflow list that goes into every query.
 * A query hands out indexes from highest to lowest, so later regions come first. The candidates
 * view the grid's own arrays and the caller's span, so they must not be used after a rebuild, and
 * a query needs the same region order as the build.
 */
#include "ui/runtime/hit.hpp"

#include <cmath>

#include "gfx/num.hpp"

namespace ui::runtime::hit {

namespace {

// Buckets per side for a viewport extent and the cells per bucket side.
std::uint32_t side_count(float extent, float cells_per_bucket) noexcept {
  // A width of 100 at 8 cells per bucket gives ceil(12.5) = 13 columns; the result is held between
  // 1 and max_side.
  const auto n = gfx::num::sat_cast<std::uint64_t>(std::ceil(extent / cells_per_bucket));
  if (n == 0) return 1;
  return static_cast<std::uint32_t>(n < HitGrid::max_side ? n : HitGrid::max_side);
}

// The bucket range of a rect; `in_grid` false sends it to the overflow list.
struct Placement {
  std::int64_t c0, c1, r0, r1;
  bool in_grid;
};

// The far edge is pulled in by 0.001 so that a rect ending on a bucket border does not enter the
// next bucket: x = 0, w = 8 with buckets of 8 covers column 0 only.
Placement place(const Rect& r, Vec2 bucket, std::uint32_t columns, std::uint32_t rows) noexcept {
  using gfx::num::floor_i64;
  Placement p{floor_i64(r.x / bucket.x), floor_i64((r.x + r.w - 0.001f) / bucket.x),
              floor_i64(r.y / bucket.y), floor_i64((r.y + r.h - 0.001f) / bucket.y), false};
  const auto within = [](std::int64_t v, std::uint32_t n) {
    return v >= 0 && v < static_cast<std::int64_t>(n);
  };
  // A rect that is empty, leaves the grid on a side or covers more than max_cover buckets is not
  // entered bucket by bucket; the last limit bounds the entries one region can add.
  p.in_grid = r.w > 0 && r.h > 0 && within(p.c0, columns) && within(p.c1, columns) && within(p.r0, rows) &&
              within(p.r1, rows) &&
              (p.c1 - p.c0 + 1) * (p.r1 - p.r0 + 1) <= static_cast<std::int64_t>(HitGrid::max_cover);
  return p;
}

}  // namespace

bool stands_in_view(const HitRegion& r) noexcept {
  constexpr float hair = 0.01f;
  if (!(r.rect.w > 0.0f) || !(r.rect.h > 0.0f)) return false;
  if (r.kind == RegionKind::Scroll) return true;
  // The hair of tolerance absorbs rounding: 9.995 of 10 cells still counts as in view.
  return r.rect.w + hair >= r.content.x && r.rect.h + hair >= r.content.y;
}

const HitRegion* first_with(std::span<const HitRegion> regions, std::uint64_t id) noexcept {
  for (const auto& r : regions) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

std::uint32_t top_layer(std::span<const HitRegion> regions) noexcept {
  std::uint32_t top = 0;
  for (const auto& r : regions) {
    if (!r.any_layer && r.layer > top) top = r.layer;
  }
  return top;
}

std::optional<std::uint32_t> Candidates::next() noexcept {
  const bool a = !bucket_.empty();
  const bool b = !overflow_.empty();
  if (!a && !b) return std::nullopt;
  std::uint32_t v;
  // Both lists are in ascending order, so the larger of the two last entries is the highest index
  // left: {1, 5} and {3, 5} give 5, 3, 1.
  if (a && (!b || bucket_.back() >= overflow_.back())) {
    v = bucket_.back();
    bucket_ = bucket_.first(bucket_.size() - 1);
  } else {
    v = overflow_.back();
  }
  // An index in both lists comes out once.
  if (!overflow_.empty() && overflow_.back() == v) overflow_ = overflow_.first(overflow_.size() - 1);
  return v;
}

std::optional<std::uint32_t> Candidates::next_hit() noexcept {
  while (auto i = next()) {
    if (*i < regions_.size() && regions_[*i].rect.contains(point_)) return i;
  }
  return std::nullopt;
}

HitGrid::HitGrid() : starts_{0, 0} {}

HitGrid HitGrid::build(std::span<const HitRegion> regions, float width, float height) {
  HitGrid g;
  g.rebuild(regions, width, height);
  return g;
}

void HitGrid::rebuild(std::span<const HitRegion> regions, float width, float height) {
  region_count_ = regions.size();
  columns_ = side_count(width, 8.0f);
  rows_ = side_count(height, 4.0f);
  // The floor of 0.01 keeps a zero-sized viewport from causing a division by zero in place and
  // query.
  bucket_size_ = {gfx::num::max(width / static_cast<float>(columns_), 0.01f),
                  gfx::num::max(height / static_cast<float>(rows_), 0.01f)};
  const std::size_t n = std::size_t{columns_} * rows_;
  starts_.assign(n + 1, 0);
  entries_.clear();
  overflow_.clear();

  // Counts per bucket (shifted by one), then offsets, then the entries. The
  // bucket ranges of the first pass are kept for the second, so the regions
  // are read once, in one pass that also finds the top layer; the regions a
  // few places ahead are fetched while one is placed.
  std::vector<Range>& ranges = ranges_;
  ranges.clear();
  ranges.reserve(regions.size());
  constexpr std::size_t ahead = 8;
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (i + ahead < regions.size()) {
      __builtin_prefetch(&regions[i + ahead].rect);
      __builtin_prefetch(&regions[i + ahead].layer);
    }
    const HitRegion& region = regions[i];
    if (!region.any_layer && region.layer > top) top = region.layer;
    const Placement p = place(region.rect, bucket_size_, columns_, rows_);
    if (!p.in_grid) {
      overflow_.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    // In the grid every bound lies below max_side.
    static_assert(HitGrid::max_side <= 256, "bucket bounds are kept in bytes");
    ranges.push_back(Range{static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(p.c0),
                           static_cast<std::uint8_t>(p.c1), static_cast<std::uint8_t>(p.r0),
                           static_cast<std::uint8_t>(p.r1)});
    for (std::int64_t row = p.r0; row <= p.r1; ++row) {
      for (std::int64_t col = p.c0; col <= p.c1; ++col)
        ++starts_[static_cast<std::size_t>(row) * columns_ + col + 1];
    }
  }
  top_layer_ = top;
  // Bucket b was counted in starts_[b + 1]; the running sum makes starts_[b] its first entry and
  // starts_[b + 1] its end. Counts 2, 0, 3 become 0, 2, 2, 5.
  for (std::size_t b = 0; b < n; ++b) starts_[b + 1] += starts_[b];
  entries_.resize(starts_[n]);
  std::vector<std::uint32_t>& fill = scratch_;
  // A separate write cursor per bucket leaves starts_ intact. Regions are placed in index order,
  // which keeps each bucket ascending, as Candidates::next needs.
  fill.assign(starts_.begin(), starts_.end() - 1);
  for (const Range& r : ranges) {
    for (std::size_t row = r.r0; row <= r.r1; ++row) {
      for (std::size_t col = r.c0; col <= r.c1; ++col) entries_[fill[row * columns_ + col]++] = r.region;
    }
  }
}

std::span<const std::uint32_t> HitGrid::bucket(std::uint32_t column, std::uint32_t row) const noexcept {
  if (column >= columns_ || row >= rows_) return {};
  const std::size_t b = std::size_t{row} * columns_ + column;
  return std::span<const std::uint32_t>(entries_).subspan(starts_[b], starts_[b + 1] - starts_[b]);
}

Candidates HitGrid::query(std::span<const HitRegion> regions, Vec2 point) const noexcept {
  const std::int64_t col = gfx::num::floor_i64(point.x / bucket_size_.x);
  const std::int64_t row = gfx::num::floor_i64(point.y / bucket_size_.y);
  std::span<const std::uint32_t> b;
  // The range test comes before the narrowing casts, since a negative column would wrap. A point
  // off the grid still gets the overflow list.
  if (col >= 0 && col < columns_ && row >= 0 && row < rows_) {
    b = bucket(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row));
  }
  return Candidates(b, overflow_, regions, point);
}

}  // namespace ui::runtime::hit
