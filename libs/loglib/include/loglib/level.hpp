#pragma once
// Severity levels and the process-wide minimum level.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace loglib {

// Five levels in ascending severity, one byte, compared by value.
class LogLevel {
 public:
  enum Code : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

  constexpr LogLevel(Code code) noexcept : code_(code) {}

  // ASCII letters are compared without case; nothing is trimmed: "WARN" and
  // "Warn" give warn, " warn", "warning" and "" give no level.
  static std::optional<LogLevel> parse(std::string_view text) noexcept;

  // The lower-case name written in records: "trace" .. "error".
  constexpr std::string_view name() const noexcept {
    constexpr std::string_view names[] = {"trace", "debug", "info", "warn", "error"};
    return names[code_];
  }
  constexpr Code code() const noexcept { return code_; }

  friend constexpr bool operator==(LogLevel, LogLevel) noexcept = default;
  friend constexpr auto operator<=>(LogLevel, LogLevel) noexcept = default;

 private:
  Code code_;
};

namespace detail {
// 0 until the minimum level has been read, then 0x80 | the minimum level, so
// that a record below the minimum is turned away by a single comparison.
inline std::atomic<std::uint8_t> level_gate{0};
std::uint8_t read_level_gate() noexcept;
}  // namespace detail

// The minimum level: `LOG_LEVEL` read once, on the first call in the process
// (concurrent first callers wait for it); "info" when it is unset, not UTF-8
// or not a level name. Later changes of the variable have no effect.
LogLevel min_level() noexcept;

// Whether a record of `level` is wanted (level >= min_level()).
inline bool enabled(LogLevel level) noexcept {
  const std::uint8_t gate = detail::level_gate.load(std::memory_order_relaxed);
  const std::uint8_t mine = 0x80 | level.code();
  if (mine < gate) return false;
  return gate != 0 || mine >= detail::read_level_gate();
}

}  // namespace loglib
