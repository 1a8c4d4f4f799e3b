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

std::string u(std::string_view s) { return "\x1b[4m" + std::string(s) + "\x1b[0m"; }

}  // namespace

TEST(HelpText, FlagColumnsAndHints) {
  Command c = Command::make("tool <x>", "Does things")
                  .flag({"url", "l", "Base URL", false, false, false, ""})
                  .flag({"verbose", "v", "More output", false, true, false, ""})
                  .flag({"name", "n", "The name", true, false, false, ""})
                  .flag({"in", "i", "Input", false, false, false, "FILE"})
                  .flag({"format", "f", "Output form", false, false, false, "json|text"});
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

TEST(HelpText, WorkedExampleOfTwoFlags) {
  Command c = Command::make("t", "")
                  .flag({"url", "l", "Base URL", false, false, false, ""})
                  .flag({"verbose", "v", "More output", false, true, false, ""});
  std::string help = c.help_text();
  EXPECT_NE(help.find("\n-l --url      [value]  Base URL\n-v --verbose           More output\n"),
            std::string::npos)
      << help;
}

TEST(HelpText, PositionalsAndNoFlags) {
  Command c = Command::make("cp", "Copies").positionals(2);
  EXPECT_EQ(c.help_text(), u("cp") + ": Copies\n" + u("Positional Arguments") + ":\n" +
                               "  <arg1>  \n"
                               "  <arg2>  \n" +
                               u("Arguments") + ":\n  No flags available\n" + u("Subcommands") +
                               ":\n  No subcommands available\n");
}

TEST(HelpText, ParentListsSubcommandsByFullName) {
  Command p = Command::parent("git", "vcs",
                              {Command::make("remote <name>", "Remotes"), Command::make("st", "Status")});
  EXPECT_EQ(p.help_text(), u("git") + ": vcs\n" + u("Positional Arguments") + ": 0\n" + u("Arguments") +
                               ":\n  No flags available\n" + u("Subcommands") + ":\n" +
                               "remote <name>: Remotes\n"
                               "st           : Status\n");
}

TEST(HelpText, WidthsCountBytes) {
  Command c = Command::make("t", "")
                  .flag({"caf\u00e9", "\u00e9", "x", false, true, false, ""})
                  .flag({"abcdefg", "a", "y", false, true, false, ""});
  // "café" + "é" is 7 bytes against 8 for "abcdefg" + "a": one space of fill, then two empty hint columns.
  EXPECT_NE(c.help_text().find("-\u00e9 --caf\u00e9     x\n-a --abcdefg    y\n"), std::string::npos)
      << c.help_text();
}

TEST(ErrorText, EveryAlternative) {
  struct Case {
    CommandError::Kind error;
    std::string text;
  };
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
      {CommandError::UnknownSubcommand{"ad", "git", {"add", "rm", "status"}},
       "Unknown subcommand 'ad' for command 'git'\n  Available subcommands:\n    add\n    rm\n    status\n"
       "  Did you mean: add, rm"},
      {CommandError::UnknownSubcommand{"ad", "git", {}}, "Unknown subcommand 'ad' for command 'git'"},
      {CommandError::PositionalCount{"cp", 2, 0},
       "Command 'cp' expects 2 positional argument(s), but 0 were provided\n  Missing 2 argument(s)"},
      {CommandError::PositionalCount{"cp", 0, 3},
       "Command 'cp' expects 0 positional argument(s), but 3 were provided\n  Too many arguments provided"},
      {CommandError::FlagParse{"x", "Flags must start with '-' or '--'"},
       "Failed to parse flag 'x': Flags must start with '-' or '--'"},
      {CommandError::Message{"as {} is"}, "as {} is"},
      {CommandError::HelpShown{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandError{c.error}.display(), c.text);
}

// Arguments reach the error texts with their control characters escaped.
TEST(ErrorText, ArgumentsShowControlCharactersEscaped) {
  struct Case {
    CommandError::Kind error;
    std::string text;
  };
  const Case cases[] = {
      {CommandError::UnknownFlag{"x\x1b]0;pwned\x07\x1b[2J", "tool", {}},
       "Error: Unknown flag 'x\\e]0;pwned\\x07\\e[2J' for command 'tool'"},
      {CommandError::UnknownSubcommand{"a\xc2\x9b"
                                       "1m\x7f\n\x01é",
                                       "git",
                                       {}},
       std::string("Unknown subcommand 'a\\u{9b}1m\\x7f\\x0a\\x01é' for command 'git'")},
      {CommandError::FlagParse{"\x9b\xff", "bad \x1b[31m"}, "Failed to parse flag '\\x9b\\xff': bad \\e[31m"},
      // Characters that reorder or break the line unseen: bidirectional controls,
      // other format characters and the separators but the ASCII space.
      {CommandError::UnknownFlag{"tui\u202Eexe.txt \u2066x\u2069\u2028y\u2029\u200B\u00A0z", "tool", {}},
       "Error: Unknown flag 'tui\\u{202e}exe.txt \\u{2066}x\\u{2069}\\u{2028}y\\u{2029}\\u{200b}\\u{a0}z' "
       "for "
       "command 'tool'"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandError{c.error}.display(), c.text);
}

TEST(Suggest, Rules) {
  struct Case {
    std::string typed;
    std::vector<std::string> candidates;
    std::string prefix;
    std::vector<std::string> expected;
  };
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

TEST(Suggest, EditDistance) {
  EXPECT_EQ(command::edit_distance("", ""), 0u);
  EXPECT_EQ(command::edit_distance("", "abc"), 3u);
  EXPECT_EQ(command::edit_distance("kitten", "sitting"), 3u);
  EXPECT_EQ(command::edit_distance("tu", "cpu"), 2u);
  EXPECT_EQ(command::edit_distance("tu", "url"), 3u);
  EXPECT_EQ(command::edit_distance("\u00e9t\u00e9", "ete"), 2u);
  EXPECT_EQ(command::edit_distance("\U0001F600a", "a"), 1u);
}

TEST(Suggest, GreekFinalSigma) {
  // ΟΔΟΣ lowers to οδος with a final sigma; a candidate spelled with the medial form is one edit away.
  EXPECT_THAT(command::suggest("\u039f\u0394\u039f\u03a3",
                               {std::vector<std::string>{"\u03bf\u03b4\u03bf\u03c2"}}, ""),
              ElementsAre("\u03bf\u03b4\u03bf\u03c2"));
  EXPECT_EQ(command::edit_distance("\u03bf\u03b4\u03bf\u03c2", "\u03bf\u03b4\u03bf\u03c3"), 1u);
}
