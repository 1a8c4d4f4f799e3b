// Query files from any bytes: the input, split at its first two NUL bytes,
// becomes the highlights files of the folders a, b and c under queries/;
// a's resolved text is validated and compiled against the JSON grammar and
// run over a small JSON document. No crash, and a bad query is reported as
// the highlights kind's query error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_home.hpp"
#include "synhl/grammar/queries.hpp"

extern "C" const TSLanguage* tree_sitter_json();

namespace {
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "queries: %s\n", what);
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& home = synhl::fuzz::temp_home();
  const auto queries = home / ".kiv" / "queries";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (const char* folder : {"a", "b", "c"}) {
    const std::size_t cut = rest.find('\0');
    synhl::fuzz::write_file(queries / folder / "highlights.scm", rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }

  const synhl::grammar::QuerySet set = synhl::grammar::load_queries("a");
  check(!set.textobjects && !set.symbols && !set.locals && !set.injections && !set.indents, "stray kinds");
  if (!set.highlights) return 0;  // not UTF-8
  check(set.highlights->empty() || set.highlights->back() == '\n', "last line without a line feed");

  static const std::string_view doc = R"({"a": [1, 2.5, "x", true, null], "b": {"c": "d"}})";
  const TSLanguage* json = tree_sitter_json();
  auto valid = synhl::grammar::validate_queries(json, set);
  auto query = synhl::grammar::compile_query("json", json, *set.highlights);
  check(valid.has_value() == query.has_value(), "validate and compile disagree");
  if (!valid) {
    const auto* e = valid.error().get_if<synhl::grammar::GrammarError::Query>();
    check(e && e->kind == "highlights" && e->message.starts_with("Query error at "), "wrong error");
    return 0;
  }
  static auto parser = synhl::ts::Parser::make();
  static const auto tree = [] {
    check(parser && parser->set_language(tree_sitter_json()), "parser");
    return parser->parse(doc);
  }();
  synhl::ts::QueryCursor cursor;
  cursor.exec(*query, tree->root_node(), doc);
  for (int n = 0; n < 256 && cursor.next_capture(); ++n) {
  }
  return 0;
}
