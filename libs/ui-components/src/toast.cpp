#include "ui_components/toast.hpp"

#include <algorithm>

namespace ui_components::toast {

void Toasts::push(ToastLevel level, std::string message) {
  ++counter;
  if (items.size() >= kMaxToasts) items.erase(items.begin());
  items.push_back(Toast{std::move(message), std::nullopt, counter, level});
}

bool Toasts::tick(float now) {
  for (auto& toast : items)
    if (!toast.deadline) toast.deadline = now + kToastSeconds;
  // `now < deadline` keeps; written as "not kept" so a NaN expires.
  const auto removed = std::erase_if(items, [now](const Toast& t) { return !(now < *t.deadline); });
  return removed > 0;
}

void Toasts::dismiss(std::uint64_t id) {
  std::erase_if(items, [id](const Toast& t) { return t.id == id; });
}

}  // namespace ui_components::toast
