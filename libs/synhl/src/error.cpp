/*
 * Turns a GrammarError into one line of text by visiting its variant: cases that carry a message
 * put it after a fixed prefix, the others give fixed text or formatted fields.
 */
#include "synhl/grammar/error.hpp"

#include <fmt/format.h>

namespace synhl::grammar {

namespace {
// Merges one lambda per error case into a single visitor; a case added to the variant without a
// lambda here fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
}  // namespace

std::string GrammarError::to_string() const {
  return std::visit(
      Overload{
          [](const NotBuilt&) { return std::string("not built"); },
          [](const Dlopen& e) { return "dlopen failed: " + e.message; },
          [](const MissingSymbol& e) { return "missing language symbol: " + e.message; },
          [](const AbiVersion& e) {
            return fmt::format("grammar ABI {} outside supported {}..={}", e.version, kMinAbi, kMaxAbi);
          },
          [](const NoManifestEntry&) { return std::string("no manifest entry"); },
          [](const Git& e) { return "git failed: " + e.message; },
          [](const NoParserSource&) { return std::string("grammar source has no src/parser.c"); },
          [](const Compile& e) { return "compile failed: " + e.message; },
          [](const ParserInit& e) { return "tree-sitter parser init failed: " + e.message; },
          [](const Query& e) { return fmt::format("invalid {}.scm: {}", e.kind, e.message); },
      },
      value);
}

}  // namespace synhl::grammar
