// Feeds arbitrary text to the formula parser and both writers. A source
// that parses renders in both forms; one that does not gives the same
// message from each entry; every HTML fragment is well-formed UTF-8 when the
// source is.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "md_parser/math.hpp"
#include "text/utf8.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const auto tree = md_parser::math::parse(source);
  const auto html = md_parser::math::render_html(source, size % 2 == 1);
  const auto text = md_parser::math::to_unicode(source);
  check(tree.has_value() == html.has_value() && tree.has_value() == text.has_value());
  if (!tree) {
    check(!tree.error().empty());
    check(html.error() == tree.error() && text.error() == tree.error());
    return 0;
  }
  const auto* eq = tree->as<md_parser::math::MathNode::Equation>();
  check(eq != nullptr && !eq->members.empty());
  check(md_parser::math::node_to_unicode(*tree) == *text);
  const std::string mathml = md_parser::math::node_to_mathml(*tree);
  check(html->find(mathml) != std::string::npos);
  if (text::valid(source)) check(text::valid(*html) && text::valid(*text));
  return 0;
}
