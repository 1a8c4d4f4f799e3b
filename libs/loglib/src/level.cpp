/*
 * Parses level names and supplies the process's minimum level. min_level reads a cached gate byte,
 * and while that is 0 it calls read_level_gate, which takes LOG_LEVEL from the environment once,
 * falls back to Info when the variable is unset or names no level, and stores the gate for later
 * calls.
 */
#include <cstdlib>
#include <string>

#include "loglib/level.hpp"
#include "text.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace loglib {

std::optional<LogLevel> LogLevel::parse(std::string_view text) noexcept {
  // This length check also keeps the copy below within lower.
  if (text.size() != 4 && text.size() != 5) return std::nullopt;
  char lower[5];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view word(lower, text.size());
  if (word == "info") return Info;
  if (word == "warn") return Warn;
  if (word == "trace") return Trace;
  if (word == "debug") return Debug;
  if (word == "error") return Error;
  return std::nullopt;
}

namespace detail {

std::uint8_t read_level_gate() noexcept {
  static const std::uint8_t gate = [] {
    LogLevel level = LogLevel::Info;
    if (const char* value = std::getenv("LOG_LEVEL"); value != nullptr && text::valid(value)) {
      if (const auto parsed = LogLevel::parse(value)) level = *parsed;
    }
    // The high bit keeps the gate non-zero whatever the level's code, because 0 means not read
    // yet; min_level masks it off.
    const auto g = static_cast<std::uint8_t>(0x80 | level.code());
    level_gate.store(g, std::memory_order_relaxed);
    return g;
  }();
  return gate;
}

}  // namespace detail

LogLevel min_level() noexcept {
  std::uint8_t gate = detail::level_gate.load(std::memory_order_relaxed);
  if (gate == 0) gate = detail::read_level_gate();
  return static_cast<LogLevel::Code>(gate & 0x7F);
}

}  // namespace loglib
