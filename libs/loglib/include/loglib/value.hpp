#pragma once
// Payload values of log records and how any argument of a log call is written
// as JSON.

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "json/text.hpp"
#include "loglib/level.hpp"

namespace loglib {

class Value;
using Array = std::vector<Value>;

// A JSON object whose keys stay in ascending byte order whatever order they
// are added in; adding a key that is present replaces its value.
class Object {
 public:
  using Entry = std::pair<std::string, Value>;

  Object() = default;
  Object(std::initializer_list<Entry> entries);

  // Adds or replaces the entry for `key` and returns its value.
  Value& insert(std::string key, Value value);
  const Value* find(std::string_view key) const;

  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  auto begin() const noexcept { return entries_.begin(); }
  auto end() const noexcept { return entries_.end(); }

  friend bool operator==(const Object&, const Object&) = default;

 private:
  std::vector<Entry> entries_;
};

// Any value the record writer can write: null, a boolean, an integer, a
// float, a string, an array or an object.
class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>;

  Value() noexcept : v_(nullptr) {}
  Value(std::nullptr_t) noexcept : v_(nullptr) {}
  Value(bool b) noexcept : v_(b) {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  Value(T n) noexcept {
    if constexpr (std::is_signed_v<T>) {
      v_ = static_cast<std::int64_t>(n);
    } else {
      v_ = static_cast<std::uint64_t>(n);
    }
  }
  template <std::floating_point T>
  Value(T x) noexcept : v_(static_cast<double>(x)) {}
  Value(std::string s) noexcept : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Array a) noexcept : v_(std::move(a)) {}
  Value(Object o) noexcept : v_(std::move(o)) {}

  const Storage& storage() const noexcept { return v_; }
  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&v_);
  }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage v_;
};

inline Object::Object(std::initializer_list<Entry> entries) {
  for (const auto& e : entries) insert(e.first, e.second);
}

// Appends `v` as compact JSON.
void append_json(std::string& out, const Value& v);
void append_json(std::string& out, const Object& o);
inline std::string to_json(const Value& v) {
  std::string s;
  append_json(s, v);
  return s;
}

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

void append_integer(std::string& out, std::int64_t n);
void append_unsigned(std::string& out, std::uint64_t n);
}  // namespace detail

// Appends any argument of a log call as a JSON value: booleans, numbers,
// strings, null (nullptr, std::nullopt, an empty optional or a null
// pointer), what a pointer points to, `Value`,
// `Object`, log levels by name, enumerations by number, ranges as arrays, and
// anything else that fmt can format as a JSON string of its text.
template <class T>
void append_value(std::string& out, const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_same_v<U, std::nullptr_t> || std::is_same_v<U, std::nullopt_t>) {
    out += "null";
  } else if constexpr (std::is_same_v<U, char>) {
    json::append_quoted(out, std::string_view(&v, 1));
  } else if constexpr (std::integral<U>) {
    if constexpr (std::is_signed_v<U>) {
      detail::append_integer(out, v);
    } else {
      detail::append_unsigned(out, v);
    }
  } else if constexpr (std::floating_point<U>) {
    json::append_double(out, static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    json::append_quoted(out, std::string_view(v));
  } else if constexpr (std::is_pointer_v<U>) {
    if (v) {
      append_value(out, *v);
    } else {
      out += "null";
    }
  } else if constexpr (std::is_same_v<U, Value> || std::is_same_v<U, Object>) {
    append_json(out, v);
  } else if constexpr (std::is_same_v<U, LogLevel>) {
    json::append_quoted(out, v.name());
  } else if constexpr (detail::is_optional<U>::value) {
    if (v) {
      append_value(out, *v);
    } else {
      out += "null";
    }
  } else if constexpr (std::is_enum_v<U>) {
    append_value(out, static_cast<std::underlying_type_t<U>>(v));
  } else if constexpr (std::ranges::input_range<const U&>) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : v) {
      if (!first) out.push_back(',');
      first = false;
      append_value(out, item);
    }
    out.push_back(']');
  } else {
    static_assert(fmt::is_formattable<U>::value, "a log payload value must be JSON-like or formattable by fmt");
    json::append_quoted(out, fmt::to_string(v));
  }
}

}  // namespace loglib
