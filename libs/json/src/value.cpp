/*
 * Builds, parses, searches and prints JSON values held in a variant. Parsing runs recursively over
 * one Reader, which holds the position and the first failure, and parse hands that failure out.
 * Object members are kept in a vector sorted by key without duplicates: object and read set this
 * order up, insert preserves it, and find depends on it for its binary search. Code that changes
 * members through the mutable as_object must keep the order too.
 */
#include "json/value.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace json {

namespace {

// Sorts members by key; of equal keys the one that came last stays.
void normalise(Value::Object& members) {
  // Stable sorting keeps equal keys in their given order, so the last of each group is the latest:
  // b:1, a:2, b:3 becomes a:2, b:1, b:3 and then a:2, b:3.
  std::stable_sort(members.begin(), members.end(),
                   [](const Value::Member& a, const Value::Member& b) { return a.first < b.first; });
  size_t out = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    if (out != i) members[out] = std::move(members[i]);
    ++out;
  }
  members.resize(out);
}

}  // namespace

Value Value::object(Object members) {
  normalise(members);
  Value v;
  v.v_ = std::move(members);
  return v;
}

bool Value::read(Reader& r, Value& out) {
  switch (r.peek()) {
    case -1:
      return r.fail_peek(Code::EofWhileParsingValue);
    case 'n':
      out = Value();
      return r.read_null();
    case 't':
    case 'f': {
      bool b = false;
      if (!r.read_bool(b)) return false;
      out = Value(b);
      return true;
    }
    case '"': {
      std::string s;
      if (!r.read_string(s)) return false;
      out = Value(std::move(s));
      return true;
    }
    case '[': {
      if (!r.begin_array()) return false;
      Array items;
      for (bool first = true;; first = false) {
        const Next next = r.next_element(first);
        if (next == Next::End) break;
        if (next == Next::Error) return false;
        // The nested read fills the new element in place; on failure the whole local array is
        // dropped and out is untouched.
        if (!read(r, items.emplace_back())) return false;
      }
      if (!r.end_array()) return false;
      out = Value(std::move(items));
      return true;
    }
    case '{': {
      if (!r.begin_object()) return false;
      Object members;
      std::string_view key;
      bool sorted = true;
      for (bool first = true;; first = false) {
        const Next next = r.next_key(first, key);
        if (next == Next::End) break;
        if (next == Next::Error) return false;
        // An equal key clears the flag as well, so duplicates are removed by normalise; text with
        // strictly ascending keys skips the sort.
        if (!members.empty() && !(members.back().first < key)) sorted = false;
        // The key is copied now, because reading the value may overwrite the buffer it views.
        auto& m = members.emplace_back(std::string(key), Value());
        if (!r.colon() || !read(r, m.second)) return false;
      }
      if (!r.end_object()) return false;
      if (!sorted) normalise(members);
      out.v_ = std::move(members);
      return true;
    }
    default: {
      // Also takes bytes that start no value; read_number turns them into a failure.
      Number n;
      if (!r.read_number(n)) return false;
      switch (n.kind) {
        case Number::Kind::Unsigned:
          out.v_ = n.u;
          break;
        case Number::Kind::Signed:
          out.v_ = n.i;
          break;
        case Number::Kind::Float:
          out.v_ = n.f;
          break;
      }
      return true;
    }
  }
}

std::expected<Value, Error> Value::parse(std::string_view text) {
  Reader r(text);
  Value v;
  if (!read(r, v) || !r.finish()) return std::unexpected(r.take_error());
  return v;
}

std::optional<uint64_t> Value::as_u64() const {
  // The signed alternative holds negative numbers only, so it never fits.
  if (const auto* u = std::get_if<uint64_t>(&v_)) return *u;
  return std::nullopt;
}

std::optional<int64_t> Value::as_i64() const {
  if (const auto* u = std::get_if<uint64_t>(&v_)) {
    if (*u <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(*u);
    return std::nullopt;
  }
  if (const auto* i = std::get_if<int64_t>(&v_)) return *i;
  return std::nullopt;
}

std::optional<double> Value::as_f64() const {
  if (const auto* u = std::get_if<uint64_t>(&v_)) return static_cast<double>(*u);
  if (const auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  const auto* obj = as_object();
  if (obj == nullptr) return nullptr;
  const auto it = std::lower_bound(obj->begin(), obj->end(), key,
                                   [](const Member& m, std::string_view k) { return m.first < k; });
  if (it == obj->end() || it->first != key) return nullptr;
  return &it->second;
}

Value& Value::insert(std::string key, Value value) {
  if (is_null()) v_ = Object{};
  auto* obj = as_object();
  if (obj == nullptr) {
    std::fputs("json::Value::insert on a value that is no object\n", stderr);
    std::abort();
  }
  auto it = std::lower_bound(obj->begin(), obj->end(), key,
                             [](const Member& m, const std::string& k) { return m.first < k; });
  if (it != obj->end() && it->first == key) {
    it->second = std::move(value);
  } else {
    // emplace may move the vector's storage, so the iterator is taken anew; for the same reason
    // the returned reference lasts only until members are added again.
    it = obj->emplace(it, std::move(key), std::move(value));
  }
  return it->second;
}

std::string Value::dump(bool pretty) const {
  Writer w(pretty);
  w.value(*this);
  return w.take();
}

}  // namespace json
