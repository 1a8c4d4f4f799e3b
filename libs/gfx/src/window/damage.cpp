#include "gfx/window/damage.hpp"

#include <vector>

#include "gfx/font/font.hpp"
#include "gfx/num.hpp"
#include "gfx/scene/resolve.hpp"

namespace gfx::scene {

std::optional<Rect> Item::bounds() const {
  using window::damage::kShadowReachX;
  using window::damage::kShadowReachY;
  switch (kind_) {
    case Kind::FillRect:
      return as<FillRect>().rect;
    case Kind::StrokeRect:
      return as<StrokeRect>().rect;
    case Kind::Shadow: {
      const Shadow& s = as<Shadow>();
      // Out to three standard deviations, as the renderers paint it; a
      // negative blur paints like none.
      const float blur = num::max(s.blur, 0.0f);
      const float gx = kShadowReachX * blur;
      const float gy = kShadowReachY * blur;
      return Rect{s.rect.x + s.offset.x - gx, s.rect.y + s.offset.y - gy, s.rect.w + 2 * gx,
                  s.rect.h + 2 * gy};
    }
    case Kind::Text: {
      const Text& t = as<Text>();
      const float scale = num::max(t.size, 1.0f);
      // Registered faces draw `size` rows high; the cell font one row.
      return Rect{t.pos.x, t.pos.y, scale * font::text_width(t.text.view(), t.font),
                  t.font == 0 ? 1.0f : scale};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace gfx::scene

namespace gfx::window::damage {
namespace {

using scene::Item;

// Damage maps rectangles exactly as the walk that draws them does.
using scene::resolve::detail::mapped_box;

bool is_translation(const Transform& m) { return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1; }

// Where an item with bounds b paints in the viewport under the open
// transforms m. A transform moves and scales rectangles, but text size,
// shadow blur and shadow offset stay as they are: under anything but a
// translation, those are placed the way the resolve walk places them.
Rect viewport_box(const Item& item, const Rect& b, const Transform& m) {
  if (is_translation(m)) return mapped_box(m, b);
  if (const auto* t = item.get_if<Item::Text>()) {
    const Vec2 p = m.apply(t->pos);
    return {p.x, p.y, b.w, b.h};
  }
  if (const auto* s = item.get_if<Item::Shadow>()) {
    if (m.rotates_or_skews()) {
      // A polygon of the moved rectangle grown by at most a cell.
      const float g = num::min(s->blur * 0.25f, 1.0f);
      return mapped_box(m, {s->rect.x + s->offset.x - g, s->rect.y + s->offset.y - g, s->rect.w + 2 * g,
                            s->rect.h + 2 * g});
    }
    const Rect r = mapped_box(m, s->rect);
    const float blur = num::max(s->blur, 0.0f);
    const float gx = kShadowReachX * blur;
    const float gy = kShadowReachY * blur;
    return {r.x + s->offset.x - gx, r.y + s->offset.y - gy, r.w + 2 * gx, r.h + 2 * gy};
  }
  return mapped_box(m, b);
}

// The open transforms as a running product: entry k is the composition of
// the first k + 1 open transforms.
class OpenTransforms {
 public:
  void push(const Transform& t) { stack_.push_back(stack_.empty() ? t : stack_.back().nested(t)); }
  void pop() {
    if (!stack_.empty()) stack_.pop_back();
  }
  Transform current() const { return stack_.empty() ? Transform::identity() : stack_.back(); }
  // Follows an unchanged item.
  void follow(const Item& item) {
    switch (item.kind()) {
      case Item::Kind::PushTransform:
        push(item.get_if<Item::PushTransform>()->transform);
        break;
      case Item::Kind::PopTransform:
        pop();
        break;
      default:
        break;
    }
  }

 private:
  std::vector<Transform> stack_;
};

class Union {
 public:
  void add(const Rect& r) {
    const float x1 = r.x + r.w;
    const float y1 = r.y + r.h;
    if (!any_) {
      x0_ = r.x, y0_ = r.y, x1_ = x1, y1_ = y1;
      any_ = true;
      return;
    }
    x0_ = num::min(x0_, r.x);
    y0_ = num::min(y0_, r.y);
    x1_ = num::max(x1_, x1);
    y1_ = num::max(y1_, y1);
  }
  bool any() const { return any_; }
  Rect rect() const { return {x0_, y0_, x1_ - x0_, y1_ - y0_}; }

 private:
  bool any_ = false;
  float x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

// Adds a changed item's box; false when it has no bounds.
bool add_item(Union& u, const Item& item, const Transform& m) {
  const std::optional<Rect> b = item.bounds();
  if (!b) return false;
  u.add(viewport_box(item, *b, m));
  return true;
}

bool is_boundless_kind(const Item& item) {
  switch (item.kind()) {
    case Item::Kind::FillRect:
    case Item::Kind::StrokeRect:
    case Item::Kind::Text:
    case Item::Kind::Shadow:
      return false;
    default:
      return true;
  }
}

Damage same_length(std::span<const Item> old_items, std::span<const Item> new_items,
                   std::vector<size_t>* positions) {
  const size_t n = old_items.size();
  // Most frames change little: runs of equal pairs are skipped with the
  // comparison alone, and the open transforms are brought up to date only
  // where a pair differs.
  OpenTransforms open;
  size_t followed = 0;
  Union u;
  for (size_t i = 0;; ++i) {
    i += scene::equal_prefix(old_items.subspan(i), new_items.subspan(i));
    if (i == n) break;
    const Item& a = old_items[i];
    if (is_boundless_kind(a)) return Damage::full();
    for (; followed < i; ++followed) open.follow(old_items[followed]);
    const Transform m = open.current();
    if (!add_item(u, a, m) || !add_item(u, new_items[i], m)) return Damage::full();
    if (positions) positions->push_back(i);
    followed = i + 1;  // a drawing item: nothing to follow
  }
  return u.any() ? Damage::area(u.rect()) : Damage::none();
}

Damage different_length(std::span<const Item> old_items, std::span<const Item> new_items) {
  const size_t n = old_items.size();
  const size_t m = new_items.size();
  const size_t k = std::min(n, m);
  const size_t prefix = scene::equal_prefix(old_items.first(k), new_items.first(k));
  size_t suffix = 0;
  while (suffix < k - prefix && old_items[n - 1 - suffix].eq(new_items[m - 1 - suffix])) ++suffix;
  if (n - suffix == prefix && m - suffix == prefix) return Damage::none();
  OpenTransforms open;
  for (size_t i = 0; i < prefix; ++i) open.follow(old_items[i]);
  const Transform t = open.current();
  Union u;
  for (size_t i = prefix; i < n - suffix; ++i) {
    if (!add_item(u, old_items[i], t)) return Damage::full();
  }
  for (size_t i = prefix; i < m - suffix; ++i) {
    if (!add_item(u, new_items[i], t)) return Damage::full();
  }
  return Damage::area(u.rect());
}

}  // namespace

Damage display_list_damage(std::span<const Item> old_items, std::span<const Item> new_items,
                           ChangedItems* changed) {
  if (changed) changed->reset();
  if (old_items.size() != new_items.size()) return different_length(old_items, new_items);
  const Damage d = same_length(old_items, new_items, changed ? &changed->positions : nullptr);
  if (changed) changed->known = !d.is_full();
  return d;
}

Damage frame_damage(const std::optional<PreviousFrame>& previous,
                    const std::shared_ptr<const scene::Scene>& scene, uint32_t width, uint32_t height,
                    uint32_t zoom, const Rect& viewport, ChangedItems* changed) {
  if (changed) changed->reset();
  if (!previous || !previous->scene || !scene) return Damage::full();
  if (previous->width != width || previous->height != height || previous->zoom != zoom) return Damage::full();
  const Color& a = previous->scene->background;
  const Color& b = scene->background;
  if (!(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)) return Damage::full();
  if (previous->scene == scene) {
    if (changed) changed->known = true;
    return Damage::none();
  }
  const Damage d = display_list_damage(previous->scene->items, scene->items, changed);
  if (!d.is_rect()) return d;
  const Rect& r = d.rect;
  const Rect g{r.x - 1, r.y - 1, r.w + 2, r.h + 2};
  const float left = num::max(g.x, viewport.x);
  const float top = num::max(g.y, viewport.y);
  const float right = num::min(g.x + g.w, viewport.x + viewport.w);
  const float bottom = num::min(g.y + g.h, viewport.y + viewport.h);
  const float w = num::max(right - left, 0.0f);
  const float h = num::max(bottom - top, 0.0f);
  if (w > 0 && h > 0) return Damage::area({left, top, w, h});
  return Damage::none();
}

Rect union_rect(const Rect& a, const Rect& b) {
  const float x0 = num::min(a.x, b.x), y0 = num::min(a.y, b.y);
  const float x1 = num::max(a.x + a.w, b.x + b.w), y1 = num::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

void DamageHistory::push(uint64_t frame, const Rect& damage) {
  if (size_ == kCapacity) {
    start_ = (start_ + 1) % kCapacity;
    --size_;
  }
  ring_[(start_ + size_) % kCapacity] = {frame, damage};
  ++size_;
}

Rect DamageHistory::region_for_age(uint64_t counter, uint32_t age, const Rect& current,
                                   const Rect& viewport) const {
  const Damage missed = damage_since(*this, counter > age ? counter - age : 0);
  if (missed.is_none()) return current;
  if (missed.is_full()) return viewport;
  return union_rect(missed.rect, current);
}

Damage damage_since(const DamageHistory& history, uint64_t since) {
  std::optional<Rect> missed;
  for (size_t i = 0; i < history.size(); ++i) {
    const DamageHistory::Entry& e = history[i];
    if (e.frame > since) missed = missed ? union_rect(*missed, e.damage) : e.damage;
  }
  if (!missed) return Damage::none();
  // since + 1 cannot overflow here: some entry is newer than since.
  if (history[0].frame > since + 1) return Damage::full();
  return Damage::area(*missed);
}

}  // namespace gfx::window::damage
