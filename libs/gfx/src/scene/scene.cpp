#include "gfx/scene/scene.hpp"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gfx::scene {

bool Item::eq_fields(const Item& other) const {
  if (kind_ != other.kind_) return false;
  bool same = false;
  dispatch(kind_, [&]<class T>() { same = as<T>() == other.as<T>(); });
  return same;
}

namespace {

using PrefixFn = size_t (*)(const Item*, const Item*, size_t);

size_t prefix_by_items(const Item* a, const Item* b, size_t n) {
  size_t i = 0;
  while (i < n && a[i].eq(b[i])) ++i;
  return i;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Items with equal bytes are equal unless a compared float is a NaN or the
// kind is compared by its fields (paths, images and clip paths own data
// elsewhere); texts kept on the heap are then the same block. Other pairs
// (0 against -0, texts on different heap blocks) take Item::eq.
[[gnu::target("avx512f,avx512bw")]] size_t prefix_wide(const Item* a, const Item* b, size_t n) {
  static_assert(sizeof(Item) == 64);
  size_t i = 0;
  for (; i < n; ++i) {
    const __m512i va = _mm512_loadu_si512(a + i);
    const __m512i vb = _mm512_loadu_si512(b + i);
    const auto k = static_cast<unsigned>(a[i].kind());
    if (_mm512_cmpneq_epi8_mask(va, vb) == 0 && !((ItemLayout::kByFields >> k) & 1)) {
      const unsigned want = ItemLayout::kFloatLanes[k];
      const __m512 fa = _mm512_castsi512_ps(va);
      if ((_mm512_cmp_ps_mask(fa, fa, _CMP_ORD_Q) & want) == want) continue;
      break;  // a NaN in a compared float: unequal even to itself
    }
    if (!a[i].eq(b[i])) break;
  }
  return i;
}

PrefixFn pick_prefix() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return prefix_wide;
  return prefix_by_items;
}
#else
PrefixFn pick_prefix() { return prefix_by_items; }
#endif

}  // namespace

size_t equal_prefix(std::span<const Item> a, std::span<const Item> b) {
  static const PrefixFn prefix = pick_prefix();
  return prefix(a.data(), b.data(), std::min(a.size(), b.size()));
}

bool items_equal(std::span<const Item> a, std::span<const Item> b) {
  return a.size() == b.size() && equal_prefix(a, b) == a.size();
}

void Scene::translate_all(float dx, float dy) {
  if (items.empty()) return;
  if (dx == 0 && dy == 0) return;
  items.reserve(items.size() + 2);
  items.emplace_back(Item::PopTransform{});
  items.insert(items.begin(), Item(Item::PushTransform{Transform::translate(dx, dy)}));
}

}  // namespace gfx::scene
