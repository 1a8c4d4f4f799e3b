#pragma once
// Building a grammar: its C source, from a git repository at a pinned
// revision (checked out under <home>/build/<name>) or from a local folder
// used in place, compiled by the system C compiler into the grammar library
// <home>/grammars/<name>.so. After a compile, a grammar home without the
// grammar's highlights query gets the grammar's own query files.
//
// Running other programs safely:
// - git and the compiler get argument vectors, never a shell command line;
//   a manifest `git` or `rev` that begins with "-" is refused before anything
//   runs, and git's options end with "--end-of-options" (or, for checkout, the
//   revision is followed by "--"). Paths handed to the compiler are absolute.
// - Children read no input (git never prompts: GIT_TERMINAL_PROMPT=0, a
//   session without terminal), their output is captured, and each runs under
//   a time limit (`TimeLimits`) after which its session is killed and the step
//   fails with "timed out after N s".
// - A pinned checkout is verified: HEAD must be the commit `rev` names.
// - The library is compiled to a temporary name and renamed into place, so a
//   rebuilt library is a new file (and loads as new code, see load.hpp) and a
//   failed compile never leaves a part.
// - User names and passwords in git URLs are shown as "***" in every error
//   text.
//
// Every failure is a GrammarError; nothing here logs.

#include <chrono>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "synhl/grammar/error.hpp"

namespace synhl::grammar {

// The time limits of grammar work; tests shorten them.
struct TimeLimits {
  std::chrono::milliseconds fetch{120'000};    // each git command
  std::chrono::milliseconds compile{300'000};  // the C compiler
  // How long after a failed load `request_load` starts no new one for that
  // grammar (so a view rebuilt every frame does not rerun git and the
  // compiler every frame).
  std::chrono::milliseconds retry_after_failure{30'000};
};

// Replaces the process-wide limits; safe from any thread.
void set_time_limits(const TimeLimits& limits);
TimeLimits time_limits();

// <home>/grammars/<name>.so; touches no file. Git with kNoHomeText without a
// grammar home.
std::expected<std::filesystem::path, GrammarError> dll_path(std::string_view name);

// Runs git with `args` in `folder` under the fetch time limit. Errors (all
// Git): "failed to run git: <system error>", "timed out after N s", or git's
// standard error trimmed of white space.
std::expected<void, GrammarError> run_git(const std::filesystem::path& folder,
                                          std::span<const std::string> args);

// Fetches (git sources, unless the checkout already holds src/parser.c) and
// compiles grammar `name`, announcing the stages fetching and building.
// Errors: those of read_manifest; Git for refused manifest values, work
// folder problems, git failures and a checkout that does not match its pin;
// Compile "local grammar source has no <parser.c>" for a path source without
// it; NoParserSource for a checkout without it; Compile for a grammars folder
// that cannot be made, a compiler that cannot start ("failed to run compiler:
// ..."), times out or fails (its standard error).
std::expected<void, GrammarError> build_grammar(std::string_view name);

// `text` with the user name and password of every "scheme://user:pass@host"
// URL in it replaced by "***" ("https://***@host/x").
std::string hide_credentials(std::string_view text);

}  // namespace synhl::grammar
