// Any bytes parse into a filter or one parse error, never anything else.
#include "filter_query/parse.hpp"
#include "text/space.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto filter = filter_query::parse(text);
  // parse trims by itself while parse_expr does not, so the trimmed text makes the two comparable.
  const auto tree = filter_query::parse_expr(text::trim(text));
  if (text::trim(text).empty()) {
    if (!filter || !filter->comparisons.empty() || !filter->words.empty()) std::abort();
    return 0;
  }
  if (filter.has_value() != tree.has_value()) std::abort();
  if (!tree) {
    // An error at the end has pos equal to the length of the trimmed text, so only a larger one is
    // wrong.
    if (tree.error().pos > size || filter.error() != tree.error().display()) std::abort();
    return 0;
  }
  filter_query::Filter again;
  // Flattening the tree separately must rebuild exactly what parse returned.
  filter_query::flatten(*tree, again);
  if (again != *filter) std::abort();
  return 0;
}
