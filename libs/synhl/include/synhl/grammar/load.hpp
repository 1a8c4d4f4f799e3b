#pragma once
// Loading a grammar: opening its library, taking and checking its language,
// building it first when it is missing or its local source is newer, one
// rebuild after a load or query-validation failure, and recording the result
// in the grammar registry. Runs on the thread that asks (a loader thread or a
// blocking caller) and may take seconds: it can run git and the compiler.
//
// A query file the compiler refuses (too long, too many captures, or it
// failed its trial compile in a child: see ts.hpp) is no fault of the
// library, so it causes no rebuild: the grammar loads without that kind (as
// if its file were unreadable), with the warn record "loading grammar without
// refused query" carrying the Query error, and the health report shows the
// kind as not compiling. Any other query error fails the validation.
//
// Every load opens its own hard link grammars/.load/<name>-<n>.so, removed as
// soon as it is open: the dynamic loader hands back an already open library
// for a path it has seen, so loading a rebuilt grammar by its usual path
// would keep running the old code. Libraries are opened with RTLD_NOW and
// RTLD_LOCAL by absolute path.
//
// The entry symbol of a grammar library is "tree_sitter_<name>"; accepted ABI
// versions are 13 to 15 (the parsing runtime may accept fewer: its refusal is
// ParserInit from `check_language`).

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "synhl/grammar/error.hpp"
#include "synhl/grammar/queries.hpp"
#include "synhl/grammar/registry.hpp"
#include "synhl/ts.hpp"

namespace synhl::grammar {

// A loaded grammar's library and its query texts.
struct LoadedGrammar {
  GrammarLibrary library;
  QuerySet queries;
};

// Opens `library` and takes the language of grammar `name` from it. Errors:
// Dlopen and MissingSymbol with the dynamic loader's text (naming `library`);
// AbiVersion for a version outside 13..=15 (the library is closed).
std::expected<GrammarLibrary, GrammarError> load_dll(std::string_view name,
                                                     const std::filesystem::path& library);

// Whether the parsing runtime takes the language; ParserInit "Incompatible
// language version V. Expected minimum 13, maximum 15" when it does not.
std::expected<void, GrammarError> check_language(const TSLanguage* language);

// Loads grammar `name`, building it when its library is missing or (path
// sources) older than its src/parser.c, scanner.c or scanner.cc; rebuilds once
// after a library that existed fails to load, and once after its queries fail
// validation (then the second attempt's first error is returned). Refused
// query files are left out of the result, each logged. Logs each rebuild.
// Announces stage loading before each load.
std::expected<LoadedGrammar, GrammarError> load_or_build(std::string_view name);

// `load_or_build` unless the registry has the grammar loaded; then records
// the result: the stage entry goes, a success enters `loaded` and `queries`
// (a library it replaces goes to `retired`), a failure is remembered for the
// back-off of background loads. The lock is not held while loading.
std::expected<void, GrammarError> load_grammar(std::string_view name);

// A parser set to `language`, or nothing (with the warn record "failed to
// initialize tree-sitter parser" naming `name`).
std::optional<ts::Parser> make_parser(std::string_view name, const TSLanguage* language);

}  // namespace synhl::grammar
