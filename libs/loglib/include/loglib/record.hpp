#pragma once
// Log records: the thread label, payload keys, the one-line JSON form of a
// record, handing lines to the writer, and timing spans.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loglib/level.hpp"
#include "loglib/value.hpp"

namespace loglib {

// The label of the calling thread: its name, "#" and its number ("worker#7"),
// or the number twice when it has no name ("12#12"). Numbers are unique in
// the process; the main thread is named "main".
std::string thread_label();

// Names the calling thread in its log records (and, cut to 15 bytes, for the
// system).
void set_thread_name(std::string_view name);

// The payload key of an expression's source text: trimmed, a leading "&"
// and enclosing double quotes dropped, every run of characters that are not
// letters, digits, "." or "_" turned into one "_", and "_" trimmed from both
// ends ("&bytes" -> "bytes", "mode.name()" -> "mode.name", "a + b" -> "a_b").
std::string payload_key(std::string_view expression);

// The current UTC time in whole milliseconds since the Unix epoch.
std::int64_t now_millis() noexcept;

namespace detail {
// Everything of a record up to and including `"payload":`.
void append_head(std::string& out, std::int64_t timestamp_ms, LogLevel level, std::string_view thread,
                 std::string_view module, std::string_view function, std::string_view message);
// The calling thread's label, kept by the thread.
const std::string& thread_label_ref();

// The calling thread's buffer for formatting one line, empty; null while the
// thread already holds it (a payload value whose writing logs).
std::string* take_line_buffer() noexcept;
void give_back_line_buffer() noexcept;

// A string to format one line in: the thread's own buffer, so that a record
// costs no allocation once that has grown, or a fresh string when it is taken.
class LineScratch {
 public:
  LineScratch() noexcept : held_(take_line_buffer()) {}
  LineScratch(const LineScratch&) = delete;
  LineScratch& operator=(const LineScratch&) = delete;
  ~LineScratch() {
    if (held_ != nullptr) give_back_line_buffer();
  }
  std::string& text() noexcept { return held_ != nullptr ? *held_ : own_; }

 private:
  std::string* held_;
  std::string own_;
};
}  // namespace detail

// Appends one record as compact JSON: timestamp, level, thread, module,
// function, message and payload, in this order. The payload is any value
// `append_value` writes: an `Object` (keys in sorted order), a `Value`, or a
// plain string.
template <class Payload>
void append_entry(std::string& out, std::int64_t timestamp_ms, LogLevel level, std::string_view thread,
                  std::string_view module, std::string_view function, std::string_view message,
                  const Payload& payload) {
  detail::append_head(out, timestamp_ms, level, thread, module, function, message);
  append_value(out, payload);
  out.push_back('}');
}

// One record as a JSON line (no newline), stamped with the current time.
template <class Payload>
std::string format_entry(LogLevel level, std::string_view thread, std::string_view module,
                         std::string_view function, std::string_view message, const Payload& payload) {
  std::string line;
  line.reserve(160 + message.size());
  append_entry(line, now_millis(), level, thread, module, function, message, payload);
  return line;
}

// Hands a copy of one finished line to the writer thread, or writes it and a
// newline to standard error while no logger is set up. Never waits and never
// fails: a line the writer can no longer take is reported on standard error.
void send_line(std::string_view line);

// Returns once the writer has written out everything sent before; at once
// when no logger is set up or the writer has ended.
void flush();

// A timing span: measures from its creation to its destruction and then, when
// its level was wanted at creation, emits one "perf span" record whose
// payload holds the elapsed time and the source position.
class PerfSpan {
 public:
  PerfSpan(LogLevel level, std::string_view name, std::string_view module, std::string_view function,
           std::string_view file, std::uint32_t line) noexcept
      : enabled_(loglib::enabled(level)),
        level_(level),
        name_(name),
        module_(module),
        function_(function),
        file_(file),
        line_(line),
        start_(enabled_ ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{}) {}
  PerfSpan(const PerfSpan&) = delete;
  PerfSpan& operator=(const PerfSpan&) = delete;
  ~PerfSpan() {
    if (enabled_) finish();
  }

  bool enabled() const noexcept { return enabled_; }

  // The record of a span that ran for `elapsed`, as a JSON line.
  static std::string format(std::int64_t timestamp_ms, LogLevel level, std::string_view thread,
                            std::string_view name, std::string_view module, std::string_view function,
                            std::string_view file, std::uint32_t line, std::chrono::nanoseconds elapsed);

 private:
  void finish() noexcept;

  bool enabled_;
  LogLevel level_;
  std::string_view name_, module_, function_, file_;
  std::uint32_t line_;
  std::chrono::steady_clock::time_point start_;
};

namespace detail {

// One argument of a log call, seen through a pointer and its JSON writer.
struct ArgRef {
  const void* value;
  void (*write)(std::string& out, const void* value);

  template <class T>
  static ArgRef of(const T& v) noexcept {
    return {&v, [](std::string& out, const void* p) { append_value(out, *static_cast<const T*>(p)); }};
  }
};

// The payload keys of one log call site, derived once from the source text
// of its arguments; writes the arguments as an object in key order.
class PayloadKeys {
 public:
  PayloadKeys(std::string_view arguments_text, std::size_t count);
  void write(std::string& out, const ArgRef* args) const;
  const std::vector<std::string>& keys() const noexcept { return keys_; }

 private:
  std::vector<std::string> keys_;      // one per argument, in call order
  std::vector<std::string> prefixes_;  // `"key":` in write order
  std::vector<std::size_t> order_;     // argument index of each prefix
};

// Splits the source text of a macro's arguments at its top-level commas.
std::vector<std::string_view> split_arguments(std::string_view text);

template <class... A>
char (&count_arguments(const A&...))[sizeof...(A) + 1];

template <class... A>
void emit(LogLevel level, std::string_view module, std::string_view function, std::string_view message,
          const PayloadKeys& keys, const A&... args) {
  LineScratch scratch;
  std::string& line = scratch.text();
  append_head(line, now_millis(), level, thread_label_ref(), module, function, message);
  if constexpr (sizeof...(A) == 0) {
    line += "{}";
  } else {
    const ArgRef refs[] = {ArgRef::of(args)...};
    keys.write(line, refs);
  }
  line.push_back('}');
  send_line(line);
}

template <class Text>
void emit_text(LogLevel level, std::string_view module, std::string_view function, std::string_view message,
               const Text& text) {
  LineScratch scratch;
  append_entry(scratch.text(), now_millis(), level, thread_label_ref(), module, function, message, text);
  send_line(scratch.text());
}

}  // namespace detail
}  // namespace loglib

#define LOGLIB_CONCAT_(a, b) a##b
#define LOGLIB_CONCAT(a, b) LOGLIB_CONCAT_(a, b)

// Logs one record at `level` under `module` ("synhl::grammar") from the
// calling function with `message` and a payload object holding each further
// argument under the key derived from its source text:
//   LOGLIB_LOG(loglib::LogLevel::Info, "synhl::grammar", "grammar built", name, bytes.size());
// gives the payload {"bytes.size":..,"name":..}. Arguments are evaluated only
// when the level is wanted.
#define LOGLIB_LOG(level, module, message, ...)                                                          \
  do {                                                                                                   \
    if (::loglib::enabled(level)) {                                                                      \
      static const ::loglib::detail::PayloadKeys loglib_keys_{                                           \
          #__VA_ARGS__, sizeof(::loglib::detail::count_arguments(__VA_ARGS__)) - 1};                     \
      ::loglib::detail::emit(level, module, __func__, message, loglib_keys_ __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                                    \
  } while (false)

#define LOGLIB_TRACE(module, message, ...) \
  LOGLIB_LOG(::loglib::LogLevel::Trace, module, message __VA_OPT__(, ) __VA_ARGS__)
#define LOGLIB_DEBUG(module, message, ...) \
  LOGLIB_LOG(::loglib::LogLevel::Debug, module, message __VA_OPT__(, ) __VA_ARGS__)
#define LOGLIB_INFO(module, message, ...) \
  LOGLIB_LOG(::loglib::LogLevel::Info, module, message __VA_OPT__(, ) __VA_ARGS__)
#define LOGLIB_WARN(module, message, ...) \
  LOGLIB_LOG(::loglib::LogLevel::Warn, module, message __VA_OPT__(, ) __VA_ARGS__)
#define LOGLIB_ERROR(module, message, ...) \
  LOGLIB_LOG(::loglib::LogLevel::Error, module, message __VA_OPT__(, ) __VA_ARGS__)

// Logs one record whose payload is the plain string `text`.
#define LOGLIB_LOG_TEXT(level, module, message, text)                      \
  do {                                                                     \
    if (::loglib::enabled(level)) {                                        \
      ::loglib::detail::emit_text(level, module, __func__, message, text); \
    }                                                                      \
  } while (false)

// Times the rest of the enclosing scope as the step `name`.
#define LOGLIB_SPAN(level, module, name)                                          \
  const ::loglib::PerfSpan LOGLIB_CONCAT(loglib_span_, __LINE__) {                \
    level, name, module, __func__, __FILE__, static_cast<std::uint32_t>(__LINE__) \
  }
