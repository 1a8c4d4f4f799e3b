#pragma once
// Blocking grammar loads and grammar inspection, for tools, tests and
// diagnostics; all run on the calling thread.
//
// - `finish_blocking_load` loads a language's grammar now, sharing the
//   registry's pending set with the background loaders: while another load of
//   the grammar runs it waits for it on the load condition (and loads itself
//   when that one failed). It ignores the back-off of background loads. Its
//   time is bounded by the time limits of git and the compiler.
// - `ensure_for_test` seeds the home and loads, apart from the pending set.
// - `health_report` tells for every grammar of the language table whether its
//   library loads and which of its queries compile (a file the compiler
//   refused, left out of a loaded grammar, shows here as failed), changing
//   nothing in the registry; `load_status` lists the stages of the loads in
//   progress.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "synhl/lang.hpp"

namespace synhl::grammar {

// One query kind of the health report.
struct QueryCheck {
  enum class State : std::uint8_t { Compiled, Failed, Absent };
  State state = State::Absent;
  std::uint32_t patterns = 0;  // when compiled

  friend bool operator==(const QueryCheck&, const QueryCheck&) = default;
};

struct GrammarHealth {
  std::array<QueryCheck, 6> queries;             // in the order of kQueryKinds
  std::variant<std::uint32_t, std::string> abi;  // the ABI version, or why there is no language
  std::string_view grammar;
};

// True when the language's grammar is loaded at the end; false for the
// grammar-less languages and after a failed load (logged as "grammar load
// failed"). Sends `Loaded` for the grammar's languages when it loaded it.
bool finish_blocking_load(lang::Language language);

// True when the grammar is loaded or loading it succeeded; false for the
// grammar-less languages (nothing seeded) and after a failure (logged as
// "grammar load failed (test)").
bool ensure_for_test(lang::Language language);

// One entry per distinct grammar of the language table, in table order. The
// abi is "not built" for a grammar without library file, or the error's text
// of a library that fails to load; without a language every check is absent.
std::vector<GrammarHealth> health_report();

// (grammar, stage) for each load in progress, in no particular order.
std::vector<std::pair<std::string, std::uint8_t>> load_status();

}  // namespace synhl::grammar
