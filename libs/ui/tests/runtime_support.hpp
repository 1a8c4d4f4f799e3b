#pragma once
// One build of a view as the runtime makes it, without input and scrolling:
// layout, lowering, exit fades, survival of hover and capture, pruning, the
// last seen ids and the hit grid.

#include <algorithm>
#include <limits>

#include "ui/element/element.hpp"
#include "ui/layout/layout.hpp"
#include "ui/runtime/build.hpp"
#include "ui/runtime/cache.hpp"
#include "ui/runtime/caches.hpp"
#include "ui/runtime/lower.hpp"
#include "ui/runtime/state.hpp"
#include "ui/terminal_mode.hpp"

namespace runtime_test {

using ui::runtime::State;
using ui::runtime::lower::Lowered;

struct Builder {
  State state{};
  float width = 40;
  float height = 12;
  bool cell_mode = false;  // the terminal's frames

  Lowered build(const ui::element::Node& root, float now) {
    State& st = state;
    st.now = now;
    st.dt = std::clamp(now - st.last_time, 0.0f, 0.1f);
    st.last_time = now;
    st.animate_until = -std::numeric_limits<float>::infinity();
    st.keep_animating = 0;
    const gfx::Rect viewport{0, 0, width, height};
    const ui::CellMeasuring in_cells(cell_mode);  // as the runtime's own build measures
    const auto node = ui::layout::layout(root, viewport, ui::layout::no_scroll(), cell_mode);
    ui::runtime::lower::LowerCtx ctx(st, now, cell_mode);
    ctx.out.scene.background = st.theme.background();
    ui::runtime::lower::lower(ctx, root, node, 0, viewport, 1.0f);
    ui::runtime::run_exit_fades(st, ctx.seen, std::move(ctx.fades), ctx.out.scene);
    if (st.hover && !ctx.seen.contains(*st.hover)) st.hover.reset();
    if (st.capture && !ctx.seen.contains(*st.capture)) st.capture.reset();
    ui::runtime::prune_per_id(st, ctx.seen);
    st.last_seen = std::move(ctx.seen);
    st.hit_grid.rebuild(ctx.out.regions, width, height);
    return std::move(ctx.out);
  }

  template <class M>
  Lowered build(const ui::element::Element<M>& root, float now = 0) {
    return build(root.node(), now);
  }
};

// The runtime's own build (build_frame) on one state and subtree cache,
// with the frame time stepping by `step` each build; `cached` false empties
// the cache before every build. With `reuse_regions` every build gets a copy
// of the last build's regions back, as the runtime hands its list back.
struct Session {
  State state;
  ui::runtime::lower::cache::SubtreeCache cache;
  gfx::input::FrameInput in;
  std::vector<ui::runtime::hit::HitRegion> last_regions;
  bool cached = true;
  bool reuse_regions = false;
  float t = 0;
  float step = 0.01f;

  explicit Session(float w = 30, float h = 12) {
    in.viewport = {w, h};
    in.cell_px = gfx::input::Extent{8, 16};
  }
  Lowered build_at(const ui::element::Node& root, float time) {
    if (!cached) cache.clear();
    in.time = t = time;
    std::vector<ui::runtime::hit::HitRegion> regions;
    if (reuse_regions) regions = std::move(last_regions);
    Lowered out = ui::runtime::build_frame(state, root, in, std::move(regions), {}, {}, cache);
    if (reuse_regions) last_regions = out.regions;
    return out;
  }
  template <class M>
  Lowered build(const ui::element::Element<M>& root) {
    return build_at(root.node(), t + step);
  }
};

}  // namespace runtime_test

#include <span>
#include <string>

#include "gfx/geom.hpp"
#include "gfx/scene/scene.hpp"

namespace runtime_test {

// One line per item, for failure messages.
inline std::string dump(std::span<const gfx::scene::Item> items) {
  using gfx::scene::Item;
  std::string out;
  const auto f = [](float v) { return gfx::debug_float(v); };
  const auto rect = [&](const gfx::Rect& r) { return f(r.x) + "," + f(r.y) + "," + f(r.w) + "," + f(r.h); };
  const auto col = [&](const gfx::Color& c) { return f(c.r) + "," + f(c.g) + "," + f(c.b) + "," + f(c.a); };
  for (const Item& it : items) {
    it.visit([&](const auto& v) {
      using T = std::decay_t<decltype(v)>;
      if constexpr (std::is_same_v<T, Item::FillRect>) {
        out += "FillRect(" + rect(v.rect) + " | " + col(v.color) + " | r " + f(v.radius) + ")";
      } else if constexpr (std::is_same_v<T, Item::StrokeRect>) {
        out += "StrokeRect(" + rect(v.rect) + " | " + col(v.color) + " | r " + f(v.radius) + ")";
      } else if constexpr (std::is_same_v<T, Item::Text>) {
        out += "Text(\"" + std::string(v.text.view()) + "\" at " + f(v.pos.x) + "," + f(v.pos.y) + " | " +
               col(v.color) + " | size " + f(v.size) + ")";
      } else if constexpr (std::is_same_v<T, Item::Path>) {
        out += v.fill ? "Path(fill " + col(*v.fill) + ")" : "Path(stroke " + f(v.stroke->width) + ")";
      } else if constexpr (std::is_same_v<T, Item::Image>) {
        out += "Image(" + rect(v.rect) + ")";
      } else if constexpr (std::is_same_v<T, Item::Shadow>) {
        out += "Shadow(" + rect(v.rect) + ")";
      } else if constexpr (std::is_same_v<T, Item::PushClip>) {
        out += "PushClip(" + rect(v.rect) + ")";
      } else if constexpr (std::is_same_v<T, Item::PushTransform>) {
        const auto& t = v.transform;
        out += "PushTransform(" + f(t.a) + "," + f(t.d) + "," + f(t.tx) + "," + f(t.ty) + ")";
      } else if constexpr (std::is_same_v<T, Item::PushOpacity>) {
        out += "PushOpacity(" + f(v.opacity) + ")";
      } else if constexpr (std::is_same_v<T, Item::PopClip>) {
        out += "PopClip";
      } else if constexpr (std::is_same_v<T, Item::PopTransform>) {
        out += "PopTransform";
      } else if constexpr (std::is_same_v<T, Item::PopOpacity>) {
        out += "PopOpacity";
      } else {
        out += "ClipPath";
      }
    });
    out += "\n";
  }
  return out;
}

// True when every colour channel of two 0x00RRGGBB pixels differs by at
// most 2.
inline bool near_rgb(std::uint32_t px, std::uint32_t want) {
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((px >> shift) & 0xff), b = static_cast<int>((want >> shift) & 0xff);
    if (a - b > 2 || b - a > 2) return false;
  }
  return true;
}

// `c` with its alpha scaled by `a`, as an element's opacity draws it.
inline gfx::Color alpha(gfx::Color c, float a) { return c.with_alpha(c.a * a); }

// The region a build registered for `id`, or null.
inline const ui::runtime::hit::HitRegion* region_of(const Lowered& out, std::uint64_t id) {
  for (const auto& r : out.regions) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

inline gfx::scene::Item text_item(std::string_view s, float x, float y, gfx::Color color, float size = 1) {
  return gfx::scene::Item::Text{s, {x, y}, color, size, 0, false, false, false, false};
}

}  // namespace runtime_test
