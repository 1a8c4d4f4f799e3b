#pragma once
// A generic JSON value for free-form payloads (log items, metric rows).
// Numbers keep their form: a non-negative integer that fits 64 unsigned
// bits, a negative one that fits 64 signed bits, or a double. Objects keep
// their members ordered by key (ascending bytes); a key repeated in the text
// keeps its last value.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/error.hpp"

namespace json {

class Reader;

class Value {
 public:
  enum class Kind : uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
  using Array = std::vector<Value>;
  using Member = std::pair<std::string, Value>;
  using Object = std::vector<Member>;  // sorted by key, keys unique

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int v) : Value(static_cast<int64_t>(v)) {}
  Value(int64_t v) {
    if (v >= 0) {
      v_ = static_cast<uint64_t>(v);
    } else {
      v_ = v;
    }
  }
  Value(unsigned v) : v_(static_cast<uint64_t>(v)) {}
  Value(uint64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  // Members in any order; sorted here, a repeated key keeping its last value.
  static Value object(Object members);

  // Parses a whole document (one value, then only whitespace).
  static std::expected<Value, Error> parse(std::string_view text);
  // Reads one value at the reader's position.
  static bool read(Reader& r, Value& out);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_number() const {
    return kind() == Kind::Unsigned || kind() == Kind::Signed || kind() == Kind::Float;
  }
  // Integers without fraction or exponent.
  bool is_integer() const { return kind() == Kind::Unsigned || kind() == Kind::Signed; }

  const bool* as_bool() const { return std::get_if<bool>(&v_); }
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const Array* as_array() const { return std::get_if<Array>(&v_); }
  const Object* as_object() const { return std::get_if<Object>(&v_); }
  Array* as_array() { return std::get_if<Array>(&v_); }
  Object* as_object() { return std::get_if<Object>(&v_); }
  // An integer that fits the type; none for anything else (floats included).
  std::optional<uint64_t> as_u64() const;
  std::optional<int64_t> as_i64() const;
  // Any number, converted to the nearest double.
  std::optional<double> as_f64() const;

  // The member with this key of an object; null for a missing key or a value that is no object.
  const Value* find(std::string_view key) const;
  // Adds the member `key` to an object, in key order, or replaces its value;
  // returns the member's value. A null value becomes an object first; any
  // other kind is a programming error and stops the program.
  Value& insert(std::string key, Value value);

  // Compact JSON ("[1,2]", "{\"a\":1}"), or the two-space indented layout.
  std::string dump(bool pretty = false) const;

  bool operator==(const Value&) const = default;

 private:
  std::variant<std::monostate, bool, uint64_t, int64_t, double, std::string, Array, Object> v_;
};

}  // namespace json
