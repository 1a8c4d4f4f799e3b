/*
 * Builds JSON text in out_ as calls arrive, with commas and indentation worked out from
 * has_items_, a stack with one flag per open container. Everything written passes through
 * before_value(), and value() feeds a whole tree through the same calls by recursion. Inside an
 * object each value needs a key() call first, which this code does not check.
 */
#include "json/writer.hpp"

#include <charconv>

#include "json/text.hpp"
#include "json/value.hpp"

namespace json {

void Writer::newline() {
  out_.push_back('\n');
  out_.append(2 * has_items_.size(), ' ');
}

// A value right after its key needs no comma or line break, since the key already got them. At top
// level the stack is empty and nothing is added.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_items_.empty()) return;
  if (has_items_.back()) out_.push_back(',');
  has_items_.back() = true;
  if (pretty_) newline();
}

void Writer::open(char c) {
  before_value();
  out_.push_back(c);
  has_items_.push_back(false);
}

// The pop comes before newline() so the bracket lines up with its container's parent. An empty
// container stays on one line, as [].
void Writer::close(char c) {
  const bool items = !has_items_.empty() && has_items_.back();
  if (!has_items_.empty()) has_items_.pop_back();
  if (pretty_ && items) newline();
  out_.push_back(c);
}

void Writer::key(std::string_view k) {
  before_value();
  append_quoted(out_, k);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::number(int64_t v) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::number(uint64_t v) {
  before_value();
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, res.ptr);
}

void Writer::number(double v) {
  before_value();
  append_double(out_, v);
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      null();
      break;
    case Value::Kind::Bool:
      boolean(*v.as_bool());
      break;
    case Value::Kind::Unsigned:
      number(*v.as_u64());
      break;
    case Value::Kind::Signed:
      number(*v.as_i64());
      break;
    case Value::Kind::Float:
      number(*v.as_f64());
      break;
    case Value::Kind::String:
      string(*v.as_string());
      break;
    case Value::Kind::Array:
      begin_array();
      for (const auto& e : *v.as_array()) value(e);
      end_array();
      break;
    case Value::Kind::Object:
      begin_object();
      for (const auto& [k, e] : *v.as_object()) {
        key(k);
        value(e);
      }
      end_object();
      break;
  }
}

}  // namespace json
