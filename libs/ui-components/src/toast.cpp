/*
 * Keeps a bounded list of toasts, oldest first, and decides when each one leaves. A pushed toast
 * has no deadline until shown counts it among the newest visible ones; tick then drops it once its
 * time is up. shown adds to the clock that tick stored last, so tick should run first in a frame.
 */
#include "ui_components/toast.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace ui_components::toast {

namespace {

// The byte length of the first `chars` characters of `s` (all of it when shorter).
std::size_t toast_prefix_bytes(std::string_view s, std::size_t chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < chars && i < s.size(); ++n) text::next(s, i);
  return i;
}

}  // namespace

void Toasts::push(ToastLevel level, std::string message, std::uint64_t request) {
  if (toast_prefix_bytes(message, kMaxToastChars) < message.size()) {
    // One character fewer than the limit is kept, because the ellipsis takes the last place.
    message.resize(toast_prefix_bytes(message, kMaxToastChars - 1));
    message += "\u2026";
  }
  ++counter;
  if (items.size() >= kMaxToasts) items.erase(items.begin());
  items.push_back(Toast{std::move(message), std::nullopt, counter, level, request, false});
}

bool Toasts::tick(float now) {
  clock = now;
  // `now < deadline` keeps; written as "not kept" so a NaN expires.
  const auto removed =
      std::erase_if(items, [now](const Toast& t) { return t.deadline && !(now < *t.deadline); });
  return removed > 0;
}

void Toasts::shown(std::size_t count) {
  const std::size_t hidden = items.size() - std::min(count, items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::optional<float>& deadline = items[i].deadline;
    if (i < hidden) {
      // A hidden toast loses its deadline and gets the full time when it reappears, unless
      // withdraw marked it.
      if (!items[i].keeps_time) deadline.reset();
    } else if (!deadline) {
      deadline = clock + kToastSeconds;
    }
  }
}

void Toasts::dismiss(std::uint64_t id) {
  std::erase_if(items, [id](const Toast& t) { return t.id == id; });
}

void Toasts::withdraw(std::uint64_t request) {
  if (request == 0) return;
  std::erase_if(items, [request](const Toast& t) { return t.request == request && !t.deadline; });
  for (Toast& t : items)
    if (t.request == request) t.keeps_time = true;
}

}  // namespace ui_components::toast
