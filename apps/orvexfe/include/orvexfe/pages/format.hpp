#pragma once
// The fixed textual forms in which every page prints sizes, counts,
// durations, short prefixes, lists and environment-variable names, so the
// same quantity reads the same everywhere. All of them are pure.
//
//   format_bytes(1536)      "1.5 KB"     (B below 1024, then KB, MB, GB; never more)
//   format_count(12345)     "12.3k"      (the unit is chosen on the integer: 999999 is "1000.0k")
//   format_duration(3661)   "1h 1m"      (the two largest units: d h, h m, m s, or s)
//   cut16("abcdefghijklmnopq")  "abcdefghijklmnop"
//   join_or({}, "none")     "none"
//   env_var_name("my-db.url") "MY_DB_URL"
//
// Edges: every unsigned 64-bit value formats (UINT64_MAX bytes are
// "17179869184.0 GB"). One-decimal forms round the stored double to the
// nearest tenth, an exact tie to the even digit. cut16 never splits a
// character: when byte 16 falls inside one, the cut moves back to where that
// character starts. env_var_name reads ill-formed bytes as U+FFFD, which
// becomes "_" like every other character outside a-z, A-Z and 0-9.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

namespace orvexfe::pages {

std::string format_bytes(std::uint64_t bytes);
std::string format_count(std::uint64_t n);
std::string format_duration(std::uint64_t secs);

// The quantity a formatted text stands for, so columns of such texts sort
// by it: a duration ("6m 41s", "1d 2h", "45s") in seconds, a byte size
// ("79.5 MB") in bytes, a percentage ("18.1%") as its number. None for any
// other text ("--", "", "5 apples", "1x 2s").
std::optional<double> quantity_value(std::string_view text) noexcept;

// Seconds from the server timestamp `then` to `now`, both seconds since the
// epoch: 0 when `then` lies in the future, and exact for every pair of
// 64-bit values (the difference is taken in unsigned arithmetic, so
// INT64_MIN to INT64_MAX is 18446744073709551615, never an overflow).
std::uint64_t elapsed_seconds(std::int64_t now, std::int64_t then) noexcept;

// Whether `s` holds anything besides white space (what a form field needs
// before its form can be sent).
bool filled(std::string_view s) noexcept;

// The first `n` bytes of `s` (all of it when shorter), cut back to the start
// of the character that byte n falls in. A view into `s`.
std::string_view cut_bytes(std::string_view s, std::size_t n) noexcept;
// cut_bytes(s, 16).
std::string_view cut16(std::string_view s) noexcept;

// The items joined with ", " in order, or a copy of `fallback` when there are none.
template <std::ranges::input_range R>
  requires std::convertible_to<std::ranges::range_reference_t<R>, std::string_view>
std::string join_or(R&& items, std::string_view fallback) {
  std::string out;
  bool first = true;
  for (auto&& item : items) {
    if (!first) out += ", ";
    out += std::string_view(item);
    first = false;
  }
  if (first) out = fallback;
  return out;
}

// Appends one character per character of `id`: a-z upper-cased, A-Z and 0-9
// as they are, "_" for anything else.
void env_var_name(std::string_view id, std::string& out);
// The same into a new text.
std::string env_var_name(std::string_view id);

}  // namespace orvexfe::pages
