/*
 * Turns scene items into the boxes, contours, masks and characters that drawing and culling work
 * with. CullIndex cuts an item list into runs of neighbouring drawing items under one transform
 * and keeps one box for each run; rebuild makes the runs, update works out again the boxes of runs
 * holding changed items, and both go through measure. ScreenTextSink takes draw ops one after
 * another and records opaque rectangles and characters inside the clip, both stamped with one op
 * counter so that their order can be told.
 */
#include "gfx/scene/resolve.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "gfx/font/font.hpp"
#include "gfx/raster/dash.hpp"
#include "gfx/raster/mask.hpp"
#include "gfx/raster/stroke.hpp"
#include "text/utf8.hpp"

namespace gfx::scene::resolve {

namespace detail {

Rect intersect_clip(const Rect& c, const Rect& r) {
  // num::min and num::max return the other operand for a NaN, so a NaN in r
  // leaves c's edge in place.
  const float left = num::max(c.x, r.x);
  const float top = num::max(c.y, r.y);
  const float right = num::min(c.x + c.w, r.x + r.w);
  const float bottom = num::min(c.y + c.h, r.y + r.h);
  // Rectangles that lie apart give a size of 0, not a negative one: c from 0 to 10 and r from 12
  // to 17 give left 12, right 10 and w 0.
  return {left, top, num::max(right - left, 0.0f), num::max(bottom - top, 0.0f)};
}

Contours rect_contours(const Rect& r, const Transform& t, float tolerance) {
  return Path::rect(r).flatten(t, tolerance);
}

Contours stroke_outline(const Contours& cells, const Stroke& stroke) {
  const Contours square = raster::square_contours(cells);
  const Contours outline =
      raster::stroke_dashed(square, stroke.width, stroke.cap, stroke.dash, stroke.dash_offset);
  return raster::scale_contours(outline, 1.0f, 0.5f);
}

// Boxes the points of the commands, control points included; a curve stays inside the hull of
// those, so nothing is flattened here. An item that paints nothing gives an empty box, and a
// coordinate, box or reach that is not finite gives no value.
std::optional<Rect> path_box(const Item::Path& item, const Transform& t) {
  if (!item.stroke && !item.fill) return Rect{};
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const PathCmd& cmd : item.path.cmds) {
    for (size_t i = 0; i + 1 < cmd.arity(); i += 2) {
      const float x = cmd.v[i], y = cmd.v[i + 1];
      if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (!(x0 <= x1)) return Rect{};  // no point
  const Rect box = mapped_box(t, {x0, y0, x1 - x0, y1 - y0});
  // Room on each side for the stroke: a width of 2 adds 8 left and right, so w grows by 16. A
  // negative or NaN width fails the reach test below.
  const float reach = item.stroke ? 4.0f * item.stroke->width : 0.0f;
  if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.w) || !std::isfinite(box.h) ||
      !(reach >= 0) || !std::isfinite(reach))
    return std::nullopt;
  return Rect{box.x - reach, box.y - reach, box.w + 2 * reach, box.h + 2 * reach};
}

void broken_index() {
  std::fputs("gfx: a walk was given the cull index of another item list\n", stderr);
  std::abort();
}

}  // namespace detail

CullIndex CullIndex::build(std::span<const Item> items) {
  CullIndex index;
  index.rebuild(items);
  return index;
}

void CullIndex::rebuild(std::span<const Item> items) {
  count_ = items.size();
  runs_.clear();
  if (items.size() > std::numeric_limits<uint32_t>::max()) return;
  // The transforms as the walk keeps them.
  transforms_.assign(1, Transform::identity());
  Run run;
  const auto close = [&](uint32_t end) {
    if (end == run.begin) return;
    run.end = end;
    measure(items, run);
    runs_.push_back(run);
  };
  for (uint32_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (detail::draws(item.kind())) {
      if (i - run.begin == kRun) {
        close(i);
        run.begin = i;
      }
      continue;
    }
    close(i);
    if (const auto* push = item.get_if<Item::PushTransform>()) {
      transforms_.push_back(transforms_.back().nested(push->transform));
    } else if (item.kind() == Item::Kind::PopTransform && transforms_.size() > 1) {
      // The identity at the bottom stays, so a pop without a push cannot empty the stack that
      // back() reads.
      transforms_.pop_back();
    }
    run.begin = i + 1;
    run.t = transforms_.back();
  }
  close(static_cast<uint32_t>(items.size()));
}

// Needs the non-drawing items to be those of the last rebuild: each run keeps the range and
// transform found there, and only its box is worked out again.
void CullIndex::update(std::span<const Item> items, std::span<const size_t> positions) {
  if (items.size() != count_) detail::broken_index();
  if (count_ > std::numeric_limits<uint32_t>::max()) return;  // no runs to keep
  const Run* last = nullptr;
  for (const size_t p : positions) {
    if (p >= items.size() || !detail::draws(items[p].kind())) detail::broken_index();
    // The run holding p: the last one that begins at or before it.
    auto it =
        std::upper_bound(runs_.begin(), runs_.end(), p, [](size_t v, const Run& r) { return v < r.begin; });
    // With runs beginning at 0, 5 and 9, position 7 finds 9 and steps back to 5. It must also lie
    // before that run's end, or it falls in a gap between runs.
    if (it == runs_.begin() || p >= (it - 1)->end) detail::broken_index();
    Run& run = *(it - 1);
    if (&run == last) continue;  // positions come in order: measured already
    measure(items, run);
    last = &run;
  }
}

void CullIndex::measure(std::span<const Item> items, Run& run) const {
  // Each box's edges as a culling test sees them (x and x + w, either way
  // round), gathered into one box whose own x + w reaches at least as far.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  run.bounded = true;
  for (uint32_t i = run.begin; i < run.end; ++i) {
    const std::optional<Rect> b = detail::cull_box(items[i], run.t);
    if (!b) {
      // One item without a box leaves the whole run without one; box then keeps its old value and
      // must not be read.
      run.bounded = false;
      return;
    }
    const float r = b->x + b->w, d = b->y + b->h;
    x0 = std::min({x0, b->x, r});
    x1 = std::max({x1, b->x, r});
    y0 = std::min({y0, b->y, d});
    y1 = std::max({y1, b->y, d});
  }
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    run.bounded = false;
    return;
  }
  // x0 + w can round to just under x1, so w and h go up one float at a time until the far edges
  // are covered.
  float w = x1 - x0, h = y1 - y0;
  while (x0 + w < x1) w = std::nextafter(w, INFINITY);
  while (y0 + h < y1) h = std::nextafter(h, INFINITY);
  run.box = {x0, y0, w, h};
}

ClipMask clip_mask(ClipMaskCache& cache, const Clip& clip, float sx, float sy, const Rect& bounds) {
  const ClipPath* last = clip.last_path();
  if (!last) return nullptr;
  // Only the last path is compared; sx, sy and bounds take part when the mask is first built.
  for (const auto& [key, mask] : cache.entries) {
    if (key == *last) return mask;
  }
  auto mask = std::make_shared<const raster::SpanTable>(raster::clip_mask_spans(clip.paths, sx, sy, bounds));
  cache.entries.emplace_back(*last, mask);
  return mask;
}

void ScreenTextSink::operator()(DrawOp&& op, const Clip& clip) {
  if (const auto* fill = std::get_if<DrawOp::FillRect>(&op)) {
    if (fill->color.a >= 1) {
      const Rect& r = fill->rect;
      const Rect& k = clip.rect;
      const float left = num::max(r.x, k.x);
      const float top = num::max(r.y, k.y);
      const float w = num::max(num::min(r.x + r.w, k.x + k.w) - left, 0.0f);
      const float h = num::max(num::min(r.y + r.h, k.y + k.h) - top, 0.0f);
      if (w > 0 && h > 0) occluders_.push_back({counter_, {left, top, w, h}});
    }
  } else if (const auto* text = std::get_if<DrawOp::Text>(&op)) {
    this->text(*text, clip);
  }
  // A polygon's contours go with the op.
  ++counter_;
}

void ScreenTextSink::text(const DrawOp::Text& t, const Clip& clip) {
  const float fy = std::floor(t.pos.y);
  // Written so that a NaN row is turned away too; the comparison is in double because a float
  // cannot hold every large integer.
  if (!(fy >= 0) || !(static_cast<double>(rows_) > static_cast<double>(fy))) return;
  const ClipMask mask = clip_mask(cache_, clip, 1, 1, clip.rect);
  const std::vector<float> offsets = font::char_offsets(t.text, t.font);
  const uint64_t row = num::sat_cast<uint64_t>(std::floor(t.pos.y + 0.5f));
  const Rect& k = clip.rect;
  const bool row_inside = k.y <= fy && fy < k.y + k.h;
  size_t i = 0;
  // Character i lies between offsets i and i + 1; next moves `at` on before the tests, so skipped
  // characters still advance both.
  for (size_t at = 0; at < t.text.size() && i + 1 < offsets.size(); ++i) {
    const char32_t c = ::text::next(t.text, at);
    const float left = t.pos.x + offsets[i] * t.size;
    const float right = t.pos.x + offsets[i + 1] * t.size;
    const float mid = (left + right) / 2;
    // A character is kept or dropped whole by its centre: spanning 10 to 11, it is out of a clip
    // that ends at 10.5 and in one that starts there.
    if (!row_inside || !(k.x <= mid && mid < k.x + k.w)) continue;
    if (mask && !mask->contains(mid, fy + 0.5f)) continue;
    chars_.push_back({counter_, row, t.pos.y, left, right, c});
  }
}

}  // namespace gfx::scene::resolve
