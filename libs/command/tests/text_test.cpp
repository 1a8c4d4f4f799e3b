/*
 * Pins the exact wording and layout of what the command library shows: help screens, error
 * messages, escaped text and suggestions for mistyped names. Most cases compare whole strings, so
 * a single changed space or line break fails them. The suggestion lists inside the error texts
 * follow the same rules as the direct suggest() cases, and those rest on the distances checked at
 * the end; a change to matching or sorting therefore shows up in several places.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <command/command.hpp>

#include "client_flags.hpp"

using command::Command;
using command::CommandError;
using command::FlagMeta;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Wraps a text in the terminal codes for underline on and reset, as the help screen does with the
// command name and its headings.
std::string u(std::string_view s) { return "\x1b[4m" + std::string(s) + "\x1b[0m"; }

}  // namespace

TEST(HelpText, FlagColumnsAndHints) {
  // One flag for each way to fill the hint column: an optional value shows [value], a required one
  // <value>, a boolean flag leaves it blank, and a hint of its own replaces the default.
  Command c = Command::make("tool <x>", "Does things")
                  .flag({"url", "l", "Base URL", false, false, false, ""})
                  .flag({"verbose", "v", "More output", false, true, false, ""})
                  .flag({"name", "n", "The name", true, false, false, ""})
                  .flag({"in", "i", "Input", false, false, false, "FILE"})
                  .flag({"format", "f", "Output form", false, false, false, "json|text"});
  // The longest entry sets the width of each column, plus two spaces. "-v --verbose" has 12
  // characters, so hints start at 14; "json|text" has 9, so descriptions start 11 further on, at
  // 25.
  EXPECT_EQ(c.help_text(), u("tool <x>") + ": Does things\n" + u("Positional Arguments") + ": 0\n" +
                               u("Arguments") +
                               ":\n"
                               "-l --url      [value]    Base URL\n"
                               "-v --verbose             More output\n"
                               "-n --name     <value>    The name\n"
                               "-i --in       FILE       Input\n"
                               "-f --format   json|text  Output form\n" +
                               u("Subcommands") +
                               ":\n"
                               "  No subcommands available\n");
}

// With [value] as the widest hint, that column shrinks to 7 plus 2, and descriptions start at 23.
// The newline at the front of the searched text makes sure the first row starts its line.
TEST(HelpText, WorkedExampleOfTwoFlags) {
  Command c = Command::make("t", "")
                  .flag({"url", "l", "Base URL", false, false, false, ""})
                  .flag({"verbose", "v", "More output", false, true, false, ""});
  std::string help = c.help_text();
  EXPECT_NE(help.find("\n-l --url      [value]  Base URL\n-v --verbose           More output\n"),
            std::string::npos)
      << help;
}

// Declared positionals are listed as numbered placeholders, each followed by two spaces; with none
// declared, a 0 stands on the heading line instead. Empty sections keep their heading and say so.
TEST(HelpText, PositionalsAndNoFlags) {
  Command c = Command::make("cp", "Copies").positionals(2);
  EXPECT_EQ(c.help_text(), u("cp") + ": Copies\n" + u("Positional Arguments") + ":\n" +
                               "  <arg1>  \n"
                               "  <arg2>  \n" +
                               u("Arguments") + ":\n  No flags available\n" + u("Subcommands") +
                               ":\n  No subcommands available\n");
}

// The list shows the whole name, placeholder included, and pads shorter names to the longest:
// "remote <name>" has 13 characters, so "st" gets 11 spaces before the colon.
TEST(HelpText, ParentListsSubcommandsByFullName) {
  Command p = Command::parent("git", "vcs",
                              {Command::make("remote <name>", "Remotes"), Command::make("st", "Status")});
  EXPECT_EQ(p.help_text(), u("git") + ": vcs\n" + u("Positional Arguments") + ": 0\n" + u("Arguments") +
                               ":\n  No flags available\n" + u("Subcommands") + ":\n" +
                               "remote <name>: Remotes\n"
                               "st           : Status\n");
}

// The accented letters take two bytes each, so their row is padded too little for the screen: x
// lands in column 14 and y in column 16. Counting characters instead would change this expected
// text.
TEST(HelpText, WidthsCountBytes) {
  Command c = Command::make("t", "")
                  .flag({"caf\u00e9", "\u00e9", "x", false, true, false, ""})
                  .flag({"abcdefg", "a", "y", false, true, false, ""});
  // "café" + "é" is 7 bytes against 8 for "abcdefg" + "a": one space of fill, then two empty hint columns.
  EXPECT_NE(c.help_text().find("-\u00e9 --caf\u00e9     x\n-a --abcdefg    y\n"), std::string::npos)
      << c.help_text();
}

// Compares the full message of each kind of error, including the shorter forms used when a list is
// empty.
TEST(ErrorText, EveryAlternative) {
  struct Case {
    CommandError::Kind error;
    std::string text;
  };
  // Available names keep the order they were given in, while suggestions are sorted. An empty list
  // drops its whole block, heading included. An unknown subcommand is reported by its position
  // alone; the typed word serves only to find suggestions. The count message depends on the
  // direction: 2 expected and 0 given says how many are missing, 0 expected and 3 given says too
  // many. Braces in a message are plain text, not a format field.
  const Case cases[] = {
      {CommandError::MissingRequiredFlag{"name", "n", "The name", "tool"},
       "Missing required flag '--name' (or '-n') for command 'tool'\n"
       "  Description: The name\n"
       "  Usage: --name <value>  or  -n <value>"},
      {CommandError::UnknownFlag{"tu", "orvexfe", kClientFlags},
       "Error: Unknown flag 'tu' for command 'orvexfe'\n"
       "  Available flags:\n    --url\n    --user\n    --pass\n    --light\n    --tui\n    --cpu\n    --gpu\n"
       "  Did you mean: --cpu, --gpu, --tui"},
      {CommandError::UnknownFlag{"zzzzz", "orvexfe", kClientFlags},
       "Error: Unknown flag 'zzzzz' for command 'orvexfe'\n"
       "  Available flags:\n    --url\n    --user\n    --pass\n    --light\n    --tui\n    --cpu\n    --gpu"},
      {CommandError::UnknownFlag{"x", "tool", {}}, "Error: Unknown flag 'x' for command 'tool'"},
      {CommandError::MissingSubcommand{"git", {"add", "rm"}},
       "Command 'git' requires a subcommand\n  Available subcommands:\n    add\n    rm\n"
       "  Use 'git --help' for more information"},
      {CommandError::MissingSubcommand{"git x", {}},
       "Command 'git x' requires a subcommand\n  Use 'git x --help' for more information"},
      {CommandError::UnknownSubcommand{"ad", "git", {"add", "rm", "status"}, 1},
       "Unknown subcommand at argument 1 for command 'git'\n  Available subcommands:\n    add\n    rm\n"
       "    status\n  Did you mean: add, rm"},
      {CommandError::UnknownSubcommand{"ad", "git x", {}, 2},
       "Unknown subcommand at argument 2 for command 'git x'"},
      {CommandError::PositionalCount{"cp", 2, 0},
       "Command 'cp' expects 2 positional argument(s), but 0 were provided\n  Missing 2 argument(s)"},
      {CommandError::PositionalCount{"cp", 0, 3},
       "Command 'cp' expects 0 positional argument(s), but 3 were provided\n  Too many arguments provided"},
      {CommandError::FlagParse{1, "Flags must start with '-' or '--'"},
       "Unexpected argument 1: Flags must start with '-' or '--'"},
      {CommandError::Message{"as {} is"}, "as {} is"},
      {CommandError::HelpShown{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandError{c.error}.display(), c.text);
}

// An unknown flag is quoted up to the end of its name, and its suggestions
// are chosen for that name; no other argument is ever quoted.
TEST(ErrorText, QuotesNoMoreOfAnArgumentThanAName) {
  // Ends without a line break, so that a case can either stop here or add the suggestion line.
  const std::string kAvailable =
      "\n  Available flags:\n    --url\n    --user\n    --pass\n    --light\n    --tui\n    --cpu\n    --gpu";
  struct Case {
    CommandError::Kind error;
    std::string text;
  };
  // Letters, digits and hyphens belong to the name. The first control character, separator,
  // direction override or invalid byte ends it, and an ellipsis replaces the rest. Suggestions use
  // the part that was kept, so "USER=me" finds --user. A bare ellipsis is what the parser stores
  // when a name may itself be a secret, and it must not lead to suggestions.
  const Case cases[] = {
      {CommandError::UnknownFlag{"my-flag2", "tool", {}},
       "Error: Unknown flag 'my-flag2' for command 'tool'"},
      {CommandError::UnknownFlag{"x\x1b]0;pwned\x07\x1b[2J", "tool", {}},
       "Error: Unknown flag 'x\u2026' for command 'tool'"},
      {CommandError::UnknownFlag{"tui\u202Eexe.txt", "tool", {}},
       "Error: Unknown flag 'tui\u2026' for command 'tool'"},
      {CommandError::UnknownFlag{"\xff", "tool", {}}, "Error: Unknown flag '\u2026' for command 'tool'"},
      // Letters of any script are a name; a letter that draws nothing shows escaped.
      {CommandError::UnknownFlag{"\u00e9t\u00e9\u3164x", "tool", {}},
       "Error: Unknown flag '\u00e9t\u00e9\\u{3164}x' for command 'tool'"},
      // A value after a separator is not shown; the suggestions come from the name.
      {CommandError::UnknownFlag{"pass:S3cret", "orvexfe", kClientFlags},
       "Error: Unknown flag 'pass\u2026' for command 'orvexfe'" + kAvailable + "\n  Did you mean: --pass"},
      {CommandError::UnknownFlag{"USER=me", "orvexfe", kClientFlags},
       "Error: Unknown flag 'USER\u2026' for command 'orvexfe'" + kAvailable + "\n  Did you mean: --user"},
      // Nothing of the key to show: no suggestions either; an empty key is suggested the first three.
      {CommandError::UnknownFlag{"\u2026", "orvexfe", kClientFlags},
       "Error: Unknown flag '\u2026' for command 'orvexfe'" + kAvailable},
      {CommandError::UnknownFlag{"", "orvexfe", kClientFlags},
       "Error: Unknown flag '' for command 'orvexfe'" + kAvailable +
           "\n  Did you mean: --cpu, --gpu, --light"},
      {CommandError::UnknownSubcommand{"statu\x1b", "git", {"status"}, 3},
       "Unknown subcommand at argument 3 for command 'git'\n  Available subcommands:\n    status\n"
       "  Did you mean: status"},
      {CommandError::FlagParse{2, "bad \x1b[31m"}, "Unexpected argument 2: bad \\e[31m"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandError{c.error}.display(), c.text);
}

// Whatever could drive the terminal or hide in the text comes out escaped.
TEST(EscapeControls, ControlsFormatCharactersSeparatorsAndInvisibleLetters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"x\x1b]0;pwned\x07\x7f\n", "x\\e]0;pwned\\x07\\x7f\\x0a"},
      {"a\xc2\x9b"
       "1m\xff",
       "a\\u{9b}1m\\xff"},
      {"\u202E\u2066\u200B\u2028\u00A0", "\\u{202e}\\u{2066}\\u{200b}\\u{2028}\\u{a0}"},
      {"\u034F\uFE0F\U000E0100\u115F\u1160\u3164\uFFA0\u2800",
       "\\u{34f}\\u{fe0f}\\u{e0100}\\u{115f}\\u{1160}\\u{3164}\\u{ffa0}\\u{2800}"},
      {"caf\u00e9 \u2026 \U0001F600", "caf\u00e9 \u2026 \U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(command::escape_controls(c.in), c.out) << c.in;
}

TEST(Suggest, Rules) {
  // The prefix is put in front of the results only; the typed word is compared with the bare
  // candidates.
  struct Case {
    std::string typed;
    std::vector<std::string> candidates;
    std::string prefix;
    std::vector<std::string> expected;
  };
  // Ignoring case, a candidate qualifies if either word contains the other or if they are at most
  // two edits apart, and no more than three are returned. For "tu", tui contains it and cpu and
  // gpu are two edits away, but url needs three and is left out. Results keep the candidate's own
  // spelling: "VERBOS" yields both VERBOSE and verbosity. For "ab" all four qualify, and "zab"
  // sorts last and drops out.
  const std::vector<Case> cases = {
      {"tu", kClientFlags, "--", {"--cpu", "--gpu", "--tui"}},
      // An empty key is contained in every candidate: the first three in sorted order.
      {"", kClientFlags, "--", {"--cpu", "--gpu", "--light"}},
      {"URL", kClientFlags, "--", {"--url"}},
      {"lights", kClientFlags, "--", {"--light"}},       // typed contains the candidate
      {"usr", kClientFlags, "--", {"--url", "--user"}},  // two edits and one
      {"passwd", kClientFlags, "", {"pass"}},
      {"VERBOS", {"VERBOSE", "verbosity"}, "", {"VERBOSE", "verbosity"}},
      {"qqqq", kClientFlags, "--", {}},
      // Four within reach: the three that sort first, by byte order not distance.
      {"ab", {"abd", "ab", "zab", "Ab"}, "", {"Ab", "ab", "abd"}},
      // Lower-casing is Unicode-aware and distances count characters, not bytes.
      {"\u00c9T\u00c9", {"\u00e9t\u00e9s"}, "", {"\u00e9t\u00e9s"}},
      {"\u00e9", {"xyz"}, "", {}},
      {"\xff\xfe", {"ab"}, "", {"ab"}},  // invalid UTF-8 still compares
  };
  for (const auto& c : cases)
    EXPECT_EQ(command::suggest(c.typed, c.candidates, c.prefix), c.expected) << c.typed;
}

// Insertions, deletions and substitutions cost one each: kitten to sitting takes two substitutions
// and an insertion. The unit is the character: each é turned into e costs one although it is two
// bytes long, and removing the emoji costs one, not four.
TEST(Suggest, EditDistance) {
  EXPECT_EQ(command::edit_distance("", ""), 0u);
  EXPECT_EQ(command::edit_distance("", "abc"), 3u);
  EXPECT_EQ(command::edit_distance("kitten", "sitting"), 3u);
  EXPECT_EQ(command::edit_distance("tu", "cpu"), 2u);
  EXPECT_EQ(command::edit_distance("tu", "url"), 3u);
  EXPECT_EQ(command::edit_distance("\u00e9t\u00e9", "ete"), 2u);
  EXPECT_EQ(command::edit_distance("\U0001F600a", "a"), 1u);
}

// Sigma has two lower-case forms and the one at the end of a word differs, so lower-casing has to
// look at the neighbouring letters and cannot go character by character.
TEST(Suggest, GreekFinalSigma) {
  // ΟΔΟΣ lowers to οδος with a final sigma; a candidate spelled with the medial form is one edit away.
  EXPECT_THAT(command::suggest("\u039f\u0394\u039f\u03a3",
                               {std::vector<std::string>{"\u03bf\u03b4\u03bf\u03c2"}}, ""),
              ElementsAre("\u03bf\u03b4\u03bf\u03c2"));
  EXPECT_EQ(command::edit_distance("\u03bf\u03b4\u03bf\u03c2", "\u03bf\u03b4\u03bf\u03c3"), 1u);
}
