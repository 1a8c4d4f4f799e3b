#include <algorithm>

#include "loglib/value.hpp"

namespace loglib {

Value& Object::insert(std::string key, Value value) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, const std::string& k) { return e.first < k; });
  if (it != entries_.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    it = entries_.emplace(it, std::move(key), std::move(value));
  }
  return it->second;
}

const Value* Object::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& e, std::string_view k) { return e.first < k; });
  return it != entries_.end() && it->first == key ? &it->second : nullptr;
}

namespace detail {

void append_integer(std::string& out, std::int64_t n) {
  const fmt::format_int f(n);
  out.append(f.data(), f.size());
}

void append_unsigned(std::string& out, std::uint64_t n) {
  const fmt::format_int f(n);
  out.append(f.data(), f.size());
}

}  // namespace detail

void append_json(std::string& out, const Object& o) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : o) {
    if (!first) out.push_back(',');
    first = false;
    json::append_quoted(out, key);
    out.push_back(':');
    append_json(out, value);
  }
  out.push_back('}');
}

void append_json(std::string& out, const Value& v) {
  std::visit(
      [&out](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Array>) {
          out.push_back('[');
          bool first = true;
          for (const auto& item : x) {
            if (!first) out.push_back(',');
            first = false;
            append_json(out, item);
          }
          out.push_back(']');
        } else if constexpr (std::is_same_v<T, Object>) {
          append_json(out, x);
        } else {
          append_value(out, x);
        }
      },
      v.storage());
}

}  // namespace loglib
