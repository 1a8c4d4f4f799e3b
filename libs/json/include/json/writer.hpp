#pragma once
// A streaming JSON writer, compact ("{\"a\":[1,2]}") or pretty: two spaces per
// level, members and elements one per line with "," at the line's end, ": "
// after keys, "[]" and "{}" for empty containers, no line break at the end.
// Strings use the escapes of `append_quoted`, doubles `append_double`.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace json {

class Value;

class Writer {
 public:
  explicit Writer(bool pretty = false) : pretty_(pretty) {}

  void null() { before_value(), out_ += "null"; }
  void boolean(bool v) { before_value(), out_ += v ? "true" : "false"; }
  void number(int64_t v);
  void number(uint64_t v);
  void number(double v);
  void string(std::string_view s);
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  // The key of the next member of the innermost object.
  void key(std::string_view k);
  void value(const Value& v);

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void open(char c);
  void close(char c);
  void newline();

  std::string out_;
  std::vector<bool> has_items_;  // per open container
  bool after_key_ = false;
  bool pretty_ = false;
};

}  // namespace json
