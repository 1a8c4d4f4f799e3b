#include "gfx/scene/scene.hpp"

namespace gfx::scene {

bool Item::eq_fields(const Item& other) const {
  if (kind_ != other.kind_) return false;
  bool same = false;
  dispatch(kind_, [&]<class T>() { same = as<T>() == other.as<T>(); });
  return same;
}

bool items_equal(std::span<const Item> a, std::span<const Item> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a[i].eq(b[i])) return false;
  }
  return true;
}

void Scene::translate_all(float dx, float dy) {
  if (items.empty()) return;
  if (dx == 0 && dy == 0) return;
  items.reserve(items.size() + 2);
  items.emplace_back(Item::PopTransform{});
  items.insert(items.begin(), Item(Item::PushTransform{Transform::translate(dx, dy)}));
}

}  // namespace gfx::scene
