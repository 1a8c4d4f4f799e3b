#pragma once
// Toasts: the short notices shown in the window's bottom right corner. The
// list keeps at most five, oldest first. A toast's five seconds run from
// the frame that first shows it (the view says which are on screen; one
// kept waiting for room runs no clock), so every toast kept is on screen
// for its whole time at least once; it goes at the first tick at or after
// its deadline, or when the user dismisses it, or when a sixth one pushes
// it out. Ids come from a counter and are never reused. A message of more
// than 300 characters is cut to its first 299 and "…".
//
// A notice that announces a request carries the request's number (its
// ticket). When the request is refused, withdraw() takes back such a notice
// unless it is on screen: one not shown yet, or kept off screen by newer
// cards, would otherwise show after the refusal. One on screen keeps its
// time: its deadline holds even when the refusal's card takes its room, so
// it never outlasts the refusal nor shows again after it. Notices of
// anything else are never withdrawn.
//
//   toasts.push(ToastLevel::Error, "service and secret are required");
//   toasts.push(ToastLevel::Info, "storing secret DB", command.ticket);
//   if (toasts.tick(now)) ...  // something expired: redraw
//   ... build the view, which shows the newest `n` ...
//   toasts.shown(n);           // their clocks start at this frame's time
//   toasts.withdraw(ticket);   // that request was refused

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
  std::optional<float> deadline;  // none until a frame shows it
  std::uint64_t id = 0;
  ToastLevel level = ToastLevel::Info;
  std::uint64_t request = 0;  // the ticket of the request it announces; 0: none
  bool keeps_time = false;    // its deadline holds off screen too (its request was refused)

  bool operator==(const Toast&) const = default;
};

inline constexpr std::size_t kMaxToasts = 5;
inline constexpr float kToastSeconds = 5.0f;
inline constexpr std::size_t kMaxToastChars = 300;  // with the "…" of a cut message

struct Toasts {
  std::vector<Toast> items;   // push order, oldest first
  std::uint64_t counter = 0;  // the last id given out
  float clock = 0;            // the time of the last tick: the frame's time

  // Appends a toast with the next id; the oldest goes when five were kept.
  // `request`: the ticket of the request it announces (0: none).
  void push(ToastLevel level, std::string message, std::uint64_t request = 0);
  void push_str(ToastLevel level, std::string_view message) { push(level, std::string(message)); }
  // Keeps the toasts with now < deadline and those with none (not shown
  // yet), and takes `now` as the frame's time. True when a toast was
  // removed, so the caller knows the screen must change even when the
  // list became empty. A NaN time removes every toast with a deadline and
  // gives the ones shown next NaN deadlines, which expire at the next tick.
  bool tick(float now);
  // The newest `count` toasts (all when more) are on screen in this frame:
  // those without a deadline get clock + 5 s. The older ones are off
  // screen (newer cards took the room): they drop their deadlines and get
  // the full five seconds again when they show next, except those that
  // keep their time.
  void shown(std::size_t count);
  // Removes the toast with this id; an unknown id changes nothing.
  void dismiss(std::uint64_t id);
  // The request was refused: removes the toasts announcing it that are not
  // on screen (no deadline); those on screen keep their time. Request 0
  // (no request) changes nothing.
  void withdraw(std::uint64_t request);

  bool empty() const { return items.empty(); }
};

}  // namespace ui_components::toast
