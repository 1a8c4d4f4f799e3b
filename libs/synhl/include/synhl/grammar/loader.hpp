#pragma once
// Background grammar loading: callers that highlight text ask whether a
// language's grammar is loaded, and when it is not they request a load, show
// the text plain meanwhile and ask again later.
//
// `request_load` never waits: it starts one detached loader thread per
// grammar (languages sharing a grammar share the thread), and nothing before
// `init` has given the registry its status channel. A loader reports on that
// channel: `Loaded` for every language of the grammar, in table order, or
// `Failed` with the error's display text (also logged). A grammar whose load
// failed is not loaded in the background again until the back-off of
// `TimeLimits::retry_after_failure` (30 s) has passed; the next request after
// that retries. Grammar-less languages are never loaded: requests do nothing,
// lookups find nothing.
//
// `load_all` and `rebuild_all` load every grammar of the language table on
// the calling thread; they take no part in the pending set, the back-off or
// the status channel.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "synhl/grammar/queries.hpp"
#include "synhl/lang.hpp"
#include "synhl/ts.hpp"

namespace synhl::grammar {

// What a syntax state receives for a loaded grammar. The language stays
// valid for the rest of the process (registry libraries are never closed).
struct ReadyGrammar {
  const TSLanguage* language;
  QuerySet queries;  // all absent when none were recorded
};

// The result of `load_all`: grammar names in table order.
struct LoadReport {
  std::vector<std::string> loaded;
  std::vector<std::pair<std::string, std::string>> failed;  // name, error text
};

// Starts a background load of the language's grammar unless it is
// grammar-less, `init` has not run, the grammar is loaded or pending, or its
// last load failed within the back-off.
void request_load(lang::Language language);

// Whether the language's grammar is loaded (false for grammar-less ones,
// without taking the lock).
bool is_loaded(lang::Language language);

// The loaded grammar's language and a copy of its queries, or nothing.
std::optional<ReadyGrammar> loaded_grammar(lang::Language language);

// Seeds the home (its error ignored) and loads each grammar of the table
// once, in table order, on this thread; every failure goes into the report.
LoadReport load_all();

// Retires every loaded library (they stay open), forgets the queries, deletes
// the home's grammars/ and build/ folders, reseeds and returns `load_all`.
LoadReport rebuild_all();

}  // namespace synhl::grammar
