#pragma once
// The error value of every grammar operation: reading the manifest,
// validating queries, building, loading and checking a grammar. It is never
// shown to a user directly; callers log its display text or put it into
// status messages. `to_string` is the only rendering: no variant name ever
// appears in it.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace synhl::grammar {

struct GrammarError {
  struct NotBuilt {};  // "not built"
  struct Dlopen {
    std::string message;
  };  // "dlopen failed: {}"
  struct MissingSymbol {
    std::string message;
  };  // "missing language symbol: {}"
  struct AbiVersion {
    std::uint32_t version;
  };                          // "grammar ABI {} outside supported 13..=15"
  struct NoManifestEntry {};  // "no manifest entry"
  struct Git {
    std::string message;
  };                         // "git failed: {}"
  struct NoParserSource {};  // "grammar source has no src/parser.c"
  struct Compile {
    std::string message;
  };  // "compile failed: {}"
  struct ParserInit {
    std::string message;
  };              // "tree-sitter parser init failed: {}"
  struct Query {  // "invalid {kind}.scm: {message}"
    std::string message;
    std::string_view kind;  // one of the six query kind names, static
  };

  using Value = std::variant<NotBuilt, Dlopen, MissingSymbol, AbiVersion, NoManifestEntry, Git,
                             NoParserSource, Compile, ParserInit, Query>;
  Value value;

  // The oldest and newest grammar ABI versions a grammar library may have.
  static constexpr std::uint32_t kMinAbi = 13;
  static constexpr std::uint32_t kMaxAbi = 15;

  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&value);
  }

  // The display text.
  std::string to_string() const;
};

}  // namespace synhl::grammar
