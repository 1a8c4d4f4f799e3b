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

#include <fmt/format.h>

#include "json/text.hpp"
#include "json/value.hpp"
#include "loglib/level.hpp"

namespace loglib {

// Payload values are JSON values; an object keeps its keys in ascending
// byte order whatever order they are added in (json::Value::insert).
using Value = json::Value;
using Array = json::Value::Array;

// An object payload: a JSON value that starts as the empty object, or holds
// the given members (sorted; a repeated key keeps its last value).
struct Object : Value {
  Object() : Value(Value::object({})) {}
  Object(std::initializer_list<Value::Member> members) : Value(Value::object(members)) {}
};

// Appends `v` as compact JSON.
inline void append_json(std::string& out, const Value& v) { out += v.dump(); }
inline std::string to_json(const Value& v) { return v.dump(); }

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
    static_assert(fmt::is_formattable<U>::value,
                  "a log payload value must be JSON-like or formattable by fmt");
    json::append_quoted(out, fmt::to_string(v));
  }
}

}  // namespace loglib
