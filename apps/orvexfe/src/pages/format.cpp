/*
 * Turns raw numbers into short display text, reads such text back into numbers, and checks, cuts
 * or rewrites strings. The formatters pick a unit by size, and quantity_value() inverts
 * format_bytes() and format_duration() up to the precision they dropped, so a change to their
 * output needs the same change in its unit tables. Nothing here keeps state between calls.
 */
#include "orvexfe/pages/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <utility>

#include "text/space.hpp"
#include "text/utf8.hpp"

namespace orvexfe::pages {

// GB is the largest unit, so 2 TiB prints as "2048.0 GB", while 1536 gives "1.5 KB".
std::string format_bytes(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  double x = static_cast<double>(bytes) / 1024.0;
  std::string_view unit = "KB";
  if (x >= 1024.0) {
    x /= 1024.0;
    unit = "MB";
    if (x >= 1024.0) {
      x /= 1024.0;
      unit = "GB";
    }
  }
  return fmt::format("{:.1f} {}", x, unit);
}

std::string format_count(std::uint64_t n) {
  if (n < 1000) return fmt::format("{}", n);
  if (n < 1'000'000) return fmt::format("{:.1f}k", static_cast<double>(n) / 1000.0);
  return fmt::format("{:.1f}m", static_cast<double>(n) / 1'000'000.0);
}

// The result is in the unit of the arguments: last_seen_text() passes milliseconds and divides
// afterwards. A `then` at or after `now` gives 0.
std::uint64_t elapsed_seconds(std::int64_t now, std::int64_t then) noexcept {
  if (then >= now) return 0;
  // Subtracting as unsigned gives the right distance even where the signed difference would
  // overflow, as with a very negative `then`.
  return static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(then);
}

// Shows the two largest units and drops the rest without rounding: 90061 is 1d 1h 1m 1s and prints
// "1d 1h".
std::string format_duration(std::uint64_t secs) {
  const std::uint64_t d = secs / 86400, h = secs % 86400 / 3600, m = secs % 3600 / 60, s = secs % 60;
  if (secs >= 86400) return fmt::format("{}d {}h", d, h);
  if (secs >= 3600) return fmt::format("{}h {}m", h, m);
  if (secs >= 60) return fmt::format("{}m {}s", m, s);
  return fmt::format("{}s", s);
}

namespace {

// A decimal number at the start of `s` (digits, one optional fraction),
// and the rest after it.
std::optional<std::pair<double, std::string_view>> leading_number(std::string_view s) noexcept {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  // from_chars accepts a minus sign and the words "inf" and "nan", so those are refused here.
  if (ec != std::errc() || s.empty() || s.front() == '-' || s.front() == '+' || !std::isfinite(v))
    return std::nullopt;
  return std::pair(v, s.substr(static_cast<std::size_t>(end - s.data())));
}

std::optional<double> unit_factor(std::string_view unit,
                                  std::span<const std::pair<std::string_view, double>> units) {
  for (const auto& [name, factor] : units)
    if (name == unit) return factor;
  return std::nullopt;
}

}  // namespace

// Tries a percentage, then bytes, then a duration: "45%" gives 45, "1.5 KB" gives 1536, "2h 5m"
// gives 7500. A bare number has no unit and gives nullopt.
std::optional<double> quantity_value(std::string_view text) noexcept {
  static constexpr std::pair<std::string_view, double> kDuration[] = {
      {"d", 86400.0}, {"h", 3600.0}, {"m", 60.0}, {"s", 1.0}};
  static constexpr std::pair<std::string_view, double> kBytes[] = {
      {"B", 1.0}, {"KB", 1024.0}, {"MB", 1048576.0}, {"GB", 1073741824.0}};
  const auto first = leading_number(text);
  if (!first) return std::nullopt;
  const auto [value, rest] = *first;
  if (rest == "%") return value;
  if (rest.starts_with(' ')) {
    if (const auto f = unit_factor(rest.substr(1), kBytes)) return value * *f;
  }
  // A duration: one or two parts "{n}{unit}" separated by one space.
  double total = 0;
  std::string_view part = text;
  for (int parts = 0; parts < 2; ++parts) {
    const auto n = leading_number(part);
    if (!n) return std::nullopt;
    // Without a space find() returns npos, and the minimum turns that into the end of the text,
    // which marks the last part.
    const std::size_t unit_end = std::min(n->second.find(' '), n->second.size());
    const auto f = unit_factor(n->second.substr(0, unit_end), kDuration);
    if (!f) return std::nullopt;
    total += n->first * *f;
    if (unit_end == n->second.size()) return total;
    part = n->second.substr(unit_end + 1);
  }
  // Reached when more text follows the second part, as in "1d 2h 3m".
  return std::nullopt;
}

bool filled(std::string_view s) noexcept { return !text::trim(s).empty(); }

std::string_view cut_bytes(std::string_view s, std::size_t n) noexcept {
  if (s.size() <= n) return s;
  // A character is at most four bytes: at most three continuation bytes
  // precede byte n within the same character.
  std::size_t cut = n;
  while (cut > 0 && cut + 3 > n && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  // Still on a continuation byte after three steps back means the text is not valid UTF-8, so it
  // is cut at exactly n bytes.
  if ((static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) return s.substr(0, n);
  return s.substr(0, cut);
}

std::string_view cut16(std::string_view s) noexcept { return cut_bytes(s, 16); }

// Appends to `out` without clearing it, one output character per decoded character: "my-app" adds
// "MY_APP".
void env_var_name(std::string_view id, std::string& out) {
  text::for_each(id, [&out](char32_t c) {
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '_';
    }
  });
}

std::string env_var_name(std::string_view id) {
  std::string out;
  // A character takes at most four bytes, so this is the least length the name can have; ASCII ids
  // grow past it.
  out.reserve((id.size() + 3) / 4);
  env_var_name(id, out);
  return out;
}

}  // namespace orvexfe::pages
