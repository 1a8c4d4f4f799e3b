#pragma once
// The grammar home and its manifest.
//
// The grammar home is a folder below the user's home folder (".kiv" unless
// overridden) holding grammars.toml (the manifest), grammars/ (compiled
// libraries, grammars/<name>.so), queries/<grammar>/<kind>.scm and build/.
//
// The manifest is TOML: a top-level array `grammar` of tables, each with a
// string `name` and a table `source` that is either the git form (`git`,
// optional `rev`, optional `subpath`) or the path form (`path`, optional
// `subpath`; a relative `path` starts from the home, so the manifest holds
// no folder of the machine that wrote it). Any TOML spelling of the same tree
// reads the same; a value of the wrong type counts as absent; other keys are
// ignored.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "synhl/grammar/error.hpp"

namespace synhl::grammar {

// The text of the error of `home_dir` when there is no grammar home.
inline constexpr std::string_view kNoHomeText = "no grammar home: HOME is unset, empty or not absolute";

// The grammar home: $HOME joined with the folder name (".kiv" or the
// override; an absolute override replaces HOME and needs none). Read afresh
// at every call. With HOME unset, empty or relative there is no grammar home
// (kNoHomeText): never a folder relative to the current one.
std::expected<std::filesystem::path, std::string> home_dir();

// Sets the folder name `home_dir` uses in place of ".kiv"; the first call in
// the process wins, later calls change nothing. `name` must live as long as
// the program.
void set_home_override(std::string_view name);

// The platform's file name of a compiled grammar: "<name>.so".
std::string library_file_name(std::string_view grammar);

// Where one grammar's C source comes from.
struct GrammarSource {
  enum class Kind : std::uint8_t { Git, Path };
  Kind kind = Kind::Git;
  std::string git;                 // git form
  std::optional<std::string> rev;  // git form
  std::filesystem::path path;      // path form, absolute
  std::optional<std::string> subpath;

  friend bool operator==(const GrammarSource&, const GrammarSource&) = default;
};

// The source of grammar `name` from the home's grammars.toml: the first
// entry with that name; the path form when `path` is a string (a `git`
// beside it is ignored; a relative path is joined to the grammar home), else
// the git form when `git` is a string.
// Errors: Git with kNoHomeText without a grammar home; Git "cannot read
// manifest: <system error>" for a file that cannot
// be read or is not UTF-8; Git "bad manifest: <parser error>" for text that
// is not TOML; NoManifestEntry when there is no `grammar` array, no entry of
// that name, no `source` table, or neither `path` nor `git`.
std::expected<GrammarSource, GrammarError> read_manifest(std::string_view name);

}  // namespace synhl::grammar
