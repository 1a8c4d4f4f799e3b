#pragma once
// Shared by the payload record tests: a whole document read through a
// record's own entry point, and its outcome as one comparable text.

#include <expected>
#include <string>
#include <string_view>

#include "json/reader.hpp"

namespace records_test {

// The document read as T by `T::deserialize`, then only whitespace.
template <class T>
std::expected<T, std::string> read(std::string_view text) {
  json::Reader r(text);
  auto v = T::deserialize(r);
  if (!v) return std::unexpected(v.error().text());
  if (!r.finish()) return std::unexpected(r.take_error().text());
  return std::move(*v);
}

// "ok" for a record that decodes, else the decoding error's text.
template <class T>
std::string outcome(std::string_view text) {
  auto v = read<T>(text);
  return v ? std::string("ok") : v.error();
}

struct Case {
  std::string_view json;
  std::string_view outcome;
};

}  // namespace records_test
