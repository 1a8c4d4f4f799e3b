#pragma once
// Toasts: the short notices shown in the window's bottom right corner. The
// list keeps at most five, oldest first; a toast gets its deadline (five
// seconds on) at the first tick after it was pushed and goes at the first
// tick at or after that deadline, or when the user dismisses it, or when a
// sixth one pushes it out. Ids come from a counter and are never reused.
// A message of more than 300 characters is cut to its first 299 and "…".
//
//   toasts.push(ToastLevel::Error, "service and secret are required");
//   if (toasts.tick(now)) ...  // something expired: redraw

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui_components::toast {

enum class ToastLevel : std::uint8_t { Info = 0, Success = 1, Error = 2 };

struct Toast {
  std::string message;
  std::optional<float> deadline;  // none until the first tick after the push
  std::uint64_t id = 0;
  ToastLevel level = ToastLevel::Info;

  bool operator==(const Toast&) const = default;
};

inline constexpr std::size_t kMaxToasts = 5;
inline constexpr float kToastSeconds = 5.0f;
inline constexpr std::size_t kMaxToastChars = 300;  // with the "…" of a cut message

struct Toasts {
  std::vector<Toast> items;   // push order, oldest first
  std::uint64_t counter = 0;  // the last id given out

  // Appends a toast with the next id; the oldest goes when five were kept.
  void push(ToastLevel level, std::string message);
  void push_str(ToastLevel level, std::string_view message) { push(level, std::string(message)); }
  // Gives every toast without a deadline now + 5 s, then keeps the toasts
  // with now < deadline. True when a toast was removed, so the caller knows
  // the screen must change even when the list became empty. A NaN time
  // gives NaN deadlines, which expire at the next tick.
  bool tick(float now);
  // Removes the toast with this id; an unknown id changes nothing.
  void dismiss(std::uint64_t id);

  bool empty() const { return items.empty(); }
};

}  // namespace ui_components::toast
