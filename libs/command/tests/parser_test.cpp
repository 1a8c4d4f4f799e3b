/*
 * Runs argument lists through parse_command_args and Command::run and compares what comes back
 * with the expected parsed arguments or error. Most tests are tables: small builders make the
 * flags, parse() folds the library's result into a variant, and check() compares row by row. Two
 * grammars are covered: with a multi-value flag, flags stand before a tail of positionals; with
 * single-value and boolean flags alone, the two may mix. In both, a flag that was given is
 * expected under its long and its short name. Later tests cover subcommand paths, help requests
 * and the action a command runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <command/command.hpp>

#include "client_flags.hpp"

using command::Command;
using command::CommandError;
using command::FlagMap;
using command::FlagMeta;
using command::ParsedArgs;
using testing::ElementsAre;

namespace {

using Args = std::vector<std::string>;
using Outcome = std::variant<ParsedArgs, CommandError>;

// After the description come required, boolean, multi-value and the value hint, in that order. The
// flag built here is optional and collects a run of values.
FlagMeta multi(std::string name, std::string short_name) {
  return {std::move(name), std::move(short_name), "d", false, false, true, ""};
}
// A boolean flag takes no value at all, so what follows it is left for the positionals. A plain
// single flag takes at most the next argument.
FlagMeta single(std::string name, std::string short_name, bool required = false, bool is_bool = false) {
  return {std::move(name), std::move(short_name), "d", required, is_bool, false, ""};
}

// The client's shape: seven optional multi-value flags, no positional arguments.
Command client() {
  // Unknown-flag errors list the flags in the order they were added, and the tests compare that
  // list with kClientFlags element by element. The calls must therefore stay in the order of that
  // list.
  return Command::make("orvexfe", "client")
      .flag(multi("url", "l"))
      .flag(multi("user", "u"))
      .flag(multi("pass", "p"))
      .flag(multi("light", "L"))
      .flag(multi("tui", "t"))
      .flag(multi("cpu", "c"))
      .flag(multi("gpu", "g"));
}

// Parsing prints the help text for some inputs, such as a missing required flag, so standard
// output is captured and thrown away to keep the test log readable. GoogleTest allows one capture
// at a time: a caller must not hold its own while it calls this.
Outcome parse(const Command& c, const Args& args) {
  testing::internal::CaptureStdout();
  auto r = command::parse_command_args(c, args);
  testing::internal::GetCapturedStdout();
  if (r) return *r;
  return r.error();
}

// PrintToString puts quotes around the strings, so an empty argument or one with a space in it
// stays visible in a failure message.
std::string describe(const Args& args) { return testing::PrintToString(args); }

// The name goes in without its dashes, just as the parser stores it, and the last list holds long
// names without dashes too.
CommandError unknown(std::string flag, std::string cmd, std::vector<std::string> available) {
  return {CommandError::UnknownFlag{std::move(flag), std::move(cmd), std::move(available)}};
}

// The alternative held by the expected outcome decides the check: parsed arguments demand a
// successful parse, an error demands a failed one.
struct Case {
  Args args;
  Outcome expected;
};

// A row with the wrong kind of outcome ends this function through ASSERT, so the rows after it are
// not run, while the calling test carries on. A row of the right kind with wrong contents only
// records a failure and the loop goes on.
void check(const Command& c, const std::vector<Case>& cases) {
  for (const auto& tc : cases) {
    Outcome got = parse(c, tc.args);
    if (auto* want = std::get_if<ParsedArgs>(&tc.expected)) {
      auto* have = std::get_if<ParsedArgs>(&got);
      // The message is built only when the check fails. The outcome then has to hold the error, so
      // this std::get cannot throw.
      ASSERT_NE(have, nullptr) << describe(tc.args) << " failed: " << std::get<CommandError>(got).display();
      EXPECT_EQ(have->path, want->path) << describe(tc.args);
      EXPECT_EQ(have->positionals, want->positionals) << describe(tc.args);
      // Flags are compared as a map, so the order in which a row lists them has no effect. An
      // entry with an empty list means the flag was given without a value.
      EXPECT_EQ(have->flags, want->flags) << describe(tc.args);
    } else {
      auto* have = std::get_if<CommandError>(&got);
      ASSERT_NE(have, nullptr) << describe(tc.args) << " parsed";
      EXPECT_EQ(*have, std::get<CommandError>(tc.expected)) << describe(tc.args) << ": " << have->display();
    }
  }
}

}  // namespace

// With no positionals declared, a flag takes all arguments up to the next one that starts with a
// dash: in "--url a b -t", url gets a and b, then t starts afresh with none. Giving a flag again
// replaces its values instead of adding to them, so "--url a --url b" leaves b alone.
TEST(MultiValueGrammar, ClientCommandLines) {
  const std::string none = "";
  // The number of leading dashes does not matter: -url, --l and ---url all find the same flag.
  // Names are case-sensitive, and "=" does not split off a value, so "url=a" is looked up as one
  // name. A help flag behind another flag is an unknown flag like any other.
  check(client(),
        {
            {{}, ParsedArgs{}},
            {{"--tui"}, ParsedArgs{{}, {}, {{"tui", {}}, {"t", {}}}}},
            {{"--url", "h1", "--tui"},
             ParsedArgs{{}, {}, {{"url", {"h1"}}, {"l", {"h1"}}, {"tui", {}}, {"t", {}}}}},
            {{"--tui", "x"}, ParsedArgs{{}, {}, {{"tui", {"x"}}, {"t", {"x"}}}}},
            {{"--url", "a", "b", "-t"},
             ParsedArgs{{}, {}, {{"url", {"a", "b"}}, {"l", {"a", "b"}}, {"tui", {}}, {"t", {}}}}},
            {{"--url", "a", "--url", "b"}, ParsedArgs{{}, {}, {{"url", {"b"}}, {"l", {"b"}}}}},
            {{"-l", "a"}, ParsedArgs{{}, {}, {{"url", {"a"}}, {"l", {"a"}}}}},
            {{"-url", "a"}, ParsedArgs{{}, {}, {{"url", {"a"}}, {"l", {"a"}}}}},
            {{"--l", "a"}, ParsedArgs{{}, {}, {{"url", {"a"}}, {"l", {"a"}}}}},
            {{"---url", ""}, ParsedArgs{{}, {}, {{"url", {""}}, {"l", {""}}}}},
            // Both forms given: the short form's values win.
            {{"-l", "s", "--url", "long"}, ParsedArgs{{}, {}, {{"url", {"s"}}, {"l", {"s"}}}}},
            {{"--url", "long", "-l", "s"}, ParsedArgs{{}, {}, {{"url", {"s"}}, {"l", {"s"}}}}},
            {{"x", "--tui"}, CommandError{CommandError::FlagParse{1, "Flags must start with '-' or '--'"}}},
            {{""}, CommandError{CommandError::FlagParse{1, "Flags must start with '-' or '--'"}}},
            {{"--url=a"}, unknown("url=a", "orvexfe", kClientFlags)},
            {{"--tui", "--help"}, unknown("help", "orvexfe", kClientFlags)},
            {{"--"}, unknown(none, "orvexfe", kClientFlags)},
            {{"-"}, unknown(none, "orvexfe", kClientFlags)},
            {{"--URL", "a"}, unknown("URL", "orvexfe", kClientFlags)},
            // The first unknown flag of the command line is the one reported.
            {{"--zz", "--url", "a", "--yy"}, unknown("zz", "orvexfe", kClientFlags)},
            {{"--yy", "--zz"}, unknown("yy", "orvexfe", kClientFlags)},
        });
}

// The required positionals are set aside from the end of the list before flags are read. With one
// required, "--url a b" gives b to the tail and a to url.
TEST(MultiValueGrammar, PositionalTail) {
  Command one = Command::make("cp", "")
                    .flag(multi("url", "l"))
                    .flag(single("verbose", "v", false, true))
                    .positionals(1);
  // The reserved place is filled even by something that looks like a flag: a lone "--tui" or
  // "--url" becomes the positional, and no unknown flag is reported. An empty list has nothing to
  // fill it with, hence one expected and none given.
  check(one, {
                 {{"--url", "a", "b"}, ParsedArgs{{}, {"b"}, {{"url", {"a"}}, {"l", {"a"}}}}},
                 {{"--tui"}, ParsedArgs{{}, {"--tui"}, {}}},
                 {{"--url"}, ParsedArgs{{}, {"--url"}, {}}},
                 {{}, CommandError{CommandError::PositionalCount{"cp", 1, 0}}},
                 {{"-v", "file"}, ParsedArgs{{}, {"file"}, {{"verbose", {}}, {"v", {}}}}},
             });

  // One required and one optional position. Here a lone "-v" is read as the flag and the required
  // position stays empty, unlike the command above, which has no optional position.
  Command opt = Command::make("cp", "")
                    .flag(multi("url", "l"))
                    .flag(single("verbose", "v", false, true))
                    .positionals_with_optional(1, 1);
  // For "--url x a b" the tail may hold two, so url keeps x. With "--url x" the value stays with
  // url and nothing is left for the required position. With "a b c" the last two fit the tail, and
  // a, argument 1, stands where a flag is due. The count error names the required number, not the
  // maximum.
  check(opt,
        {
            {{"a"}, ParsedArgs{{}, {"a"}, {}}},
            {{"a", "b"}, ParsedArgs{{}, {"a", "b"}, {}}},
            // The flag before the tail keeps one value.
            {{"--url", "x", "a", "b"}, ParsedArgs{{}, {"a", "b"}, {{"url", {"x"}}, {"l", {"x"}}}}},
            {{"--url", "x", "a"}, ParsedArgs{{}, {"a"}, {{"url", {"x"}}, {"l", {"x"}}}}},
            {{"--url", "x"}, CommandError{CommandError::PositionalCount{"cp", 1, 0}}},
            // A boolean flag before the tail leaves all of it positional.
            {{"-v", "a", "b"}, ParsedArgs{{}, {"a", "b"}, {{"verbose", {}}, {"v", {}}}}},
            // More values than positions: the surplus stands where a flag must.
            {{"a", "b", "c"}, CommandError{CommandError::FlagParse{1, "Flags must start with '-' or '--'"}}},
            {{"-v"}, CommandError{CommandError::PositionalCount{"cp", 1, 0}}},
            {{"--zz", "a"}, unknown("zz", "cp", {"url", "verbose"})},
        });

  // No argument list can exceed this optional count, so all that follows the first value of url
  // goes to the tail, however long it is.
  Command open = Command::make("cat", "").flag(multi("url", "l")).positionals_with_optional(0, UINT64_MAX);
  check(open,
        {{{"--url", "x", "a", "b", "c"}, ParsedArgs{{}, {"a", "b", "c"}, {{"url", {"x"}}, {"l", {"x"}}}}}});
}

// There is no positional to hold "file" and the boolean flag does not take it, so it is refused as
// argument 2, counted from one. A multi-value flag after the boolean one still collects its
// values.
TEST(MultiValueGrammar, BooleanFlagTakesNoValues) {
  Command c = Command::make("tool", "").flag(multi("url", "l")).flag(single("verbose", "v", false, true));
  check(c, {
               {{"--verbose", "file"},
                CommandError{CommandError::FlagParse{2, "Flags must start with '-' or '--'"}}},
               {{"-v", "--url", "a"},
                ParsedArgs{{}, {}, {{"verbose", {}}, {"v", {}}, {"url", {"a"}}, {"l", {"a"}}}}},
           });
}

// A secret flag's value may be glued to its name, follow it in the same
// argument or be an argument that starts with "-": an unknown flag that could
// hold one is named only up to where the value could begin.
TEST(SecretFlags, UnknownFlagsAreNamedOnlyUpToWhereASecretValueCouldBegin) {
  // A secret flag parses like any other. The mark changes how much of an unknown flag's name the
  // error may carry.
  FlagMeta pass = multi("pass", "p");
  pass.secret = true;
  Command multi_value = Command::make("orvexfe", "client")
                            .flag(multi("url", "l"))
                            .flag(multi("user", "u"))
                            .flag(std::move(pass))
                            .flag(multi("tui", "t"))
                            .flag(multi("gpu", "g"));
  // Must follow the order of the .flag calls above, because the list inside the error is compared
  // in order.
  const std::vector<std::string> names{"url", "user", "pass", "tui", "gpu"};
  check(multi_value, {
                         {{"--pass:S3cret"}, unknown("p\u2026", "orvexfe", names)},
                         {{"--passS3cret"}, unknown("p\u2026", "orvexfe", names)},
                         {{"--tui", "--PASS=S3cret"}, unknown("P\u2026", "orvexfe", names)},
                         {{"--pass S3cret"}, unknown("p\u2026", "orvexfe", names)},
                         {{"-tpS3cret"}, unknown("tp\u2026", "orvexfe", names)},
                         {{"--url=http://a:S3cret@h"}, unknown("url=http\u2026", "orvexfe", names)},
                         // Right after the secret flag, an unknown flag may be its value.
                         {{"--pass", "-S3cret"}, unknown("\u2026", "orvexfe", names)},
                         {{"-p", "--tuu", "x"}, unknown("\u2026", "orvexfe", names)},
                         {{"--tui", "--pass", "-S3cret", "--gpu"}, unknown("\u2026", "orvexfe", names)},
                         // ... and so after an unknown flag that may end in its name.
                         {{"--tpx", "--user", "-xp", "-S3cret"}, unknown("tp\u2026", "orvexfe", names)},
                         {{"--user", "me", "-xp", "-S3cret"}, unknown("xp", "orvexfe", names)},
                         // Not after the secret flag's value, nor after other flags.
                         {{"--pass", "a", "--tuu"}, unknown("tuu", "orvexfe", names)},
                         {{"--gpu", "--tuu"}, unknown("tuu", "orvexfe", names)},
                         {{"--tui", "--help"}, unknown("help", "orvexfe", names)},
                         {{"--pass", "-"}, unknown("", "orvexfe", names)},
                     });
  // These two lists are checked through the finished message, so the secret may not turn up in any
  // part of it. In the second, the first -p already has its value, and it is the repeated flag
  // that makes "-S3cret" suspect.
  for (const Args& args : {Args{"-xp", "-S3cret"}, Args{"-p", "x", "--pass", "-S3cret"}}) {
    const Outcome got = parse(multi_value, args);
    const auto* error = std::get_if<CommandError>(&got);
    ASSERT_NE(error, nullptr) << describe(args);
    EXPECT_EQ(error->display().find("S3cret"), std::string::npos) << error->display();
  }

  // The same rule in the single-value grammar. Once -k has taken x, the next unknown flag cannot
  // be its value and is named in full; after --verbose the same holds for "zz".
  FlagMeta key = single("key", "k");
  key.secret = true;
  Command single_value =
      Command::make("tool", "").flag(std::move(key)).flag(single("verbose", "v", false, true));
  check(single_value, {
                          {{"--key", "-S3cret"}, unknown("\u2026", "tool", {"key", "verbose"})},
                          {{"-k", "x", "--S3cret"}, unknown("S3cret", "tool", {"key", "verbose"})},
                          {{"-k", "--verbose", "-zz"}, unknown("zz", "tool", {"key", "verbose"})},
                          {{"-vkS3cret"}, unknown("vk\u2026", "tool", {"key", "verbose"})},
                      });
}

// Without a multi-value flag, positionals may stand before, between and after flags. A bare "--"
// ends the flags: it is dropped, and all that follows is positional, a second "--" included.
TEST(SingleValueGrammar, FlagsAndPositionalsInterleave) {
  Command none = Command::make("tool", "");
  Command two = Command::make("tool", "")
                    .flag(single("name", "n", true))
                    .flag(single("verbose", "v", false, true))
                    .positionals_with_optional(0, 2);
  // In the first row a and --x count as positionals and the "--" between them does not, which
  // gives two where none are allowed.
  check(none, {
                  {{"a", "--", "--x"}, CommandError{CommandError::PositionalCount{"tool", 0, 2}}},
                  {{"--x", "-y"}, unknown("x", "tool", {})},
              });
  // A required flag only has to be present: "--name" alone passes with an empty value list. "--"
  // is not taken as a value, so "-n -- a" leaves name empty and a positional, whereas an empty
  // string is a real value or positional. The last row gives -n so that the surplus of
  // positionals, three against at most two, is the error reported.
  check(two,
        {
            {{"--name"}, ParsedArgs{{}, {}, {{"name", {}}, {"n", {}}}}},
            {{"--verbose", "file", "-n", "x"},
             ParsedArgs{{}, {"file"}, {{"verbose", {}}, {"v", {}}, {"name", {"x"}}, {"n", {"x"}}}}},
            {{"a", "-n", "x", "b"}, ParsedArgs{{}, {"a", "b"}, {{"name", {"x"}}, {"n", {"x"}}}}},
            {{"-n", "", "a"}, ParsedArgs{{}, {"a"}, {{"name", {""}}, {"n", {""}}}}},
            {{"", "-n"}, ParsedArgs{{}, {""}, {{"name", {}}, {"n", {}}}}},
            {{"-n", "x", "--", "-v", "--"}, ParsedArgs{{}, {"-v", "--"}, {{"name", {"x"}}, {"n", {"x"}}}}},
            {{"-n", "--", "a"}, ParsedArgs{{}, {"a"}, {{"name", {}}, {"n", {}}}}},
            {{"-n", "x", "-n", "y"}, ParsedArgs{{}, {}, {{"name", {"y"}}, {"n", {"y"}}}}},
            // An undeclared flag takes a value like any other, then is refused.
            {{"-n", "x", "--zz", "a"}, unknown("zz", "tool", {"name", "verbose"})},
            {{"a", "b", "c", "-n"}, CommandError{CommandError::PositionalCount{"tool", 0, 3}}},
        });
}

// "extra" is also one positional too many, so the expected error shows that the missing flag is
// reported ahead of the count.
TEST(SingleValueGrammar, MissingRequiredFlagPrintsHelpFirst) {
  Command c = Command::make("tool", "does").flag({"name", "n", "The name", true, false, false, ""});
  testing::internal::CaptureStdout();
  auto r = command::parse_command_args(c, Args{"extra"});
  // The capture ends before the first ASSERT, which could otherwise leave the test with standard
  // output still redirected.
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(r.has_value());
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(r.error(), (CommandError{CommandError::MissingRequiredFlag{"name", "n", "The name", "tool"}}));
  EXPECT_EQ(out, c.help_text());
}

TEST(Subcommands, PathHelpAndErrors) {
  // A subcommand is found by the first word of its name, so "remote thing" answers to "remote",
  // while errors raised inside it show the full name.
  Command tree =
      Command::parent("git", "vcs", {})
          .subcommand(
              Command::make("remote thing", "remotes")
                  .subcommand(
                      Command::make("add", "").flag(single("fetch", "f", false, true)).positionals(2)))
          .subcommand(Command::make("status", "").flag(single("short", "s", false, true)))
          .subcommand(Command::parent("empty", "", {}))
          .subcommand(Command::make("push", "").flag(multi("url", "l")));
  const std::vector<std::string> top{"remote", "status", "empty", "push"};
  // "remote thing" fails because thing is looked up among the children of remote, as argument 2. A
  // parent without children parses like a command that takes nothing. Help is recognised before
  // the path or directly after it; behind another flag it is unknown.
  check(tree,
        {
            {{"remote", "add", "-f", "o", "u"},
             ParsedArgs{{"remote", "add"}, {"o", "u"}, {{"fetch", {}}, {"f", {}}}}},
            {{"status", "-s"}, ParsedArgs{{"status"}, {}, {{"short", {}}, {"s", {}}}}},
            {{}, CommandError{CommandError::MissingSubcommand{"git", top}}},
            {{"-s"}, CommandError{CommandError::MissingSubcommand{"git", top}}},
            // Arguments are numbered from 1 over the whole list, the path included.
            {{"stat", "-s"}, CommandError{CommandError::UnknownSubcommand{"stat", "git", top, 1}}},
            {{"remote", "thing"},
             CommandError{CommandError::UnknownSubcommand{"thing", "remote thing", {"add"}, 2}}},
            {{"push", "x"}, CommandError{CommandError::FlagParse{2, "Flags must start with '-' or '--'"}}},
            {{"remote", "add", "o"}, CommandError{CommandError::PositionalCount{"add", 2, 1}}},
            {{"empty"}, ParsedArgs{{"empty"}, {}, {}}},
            {{"empty", "x"}, CommandError{CommandError::PositionalCount{"empty", 0, 1}}},
            {{"empty", "--x"}, unknown("x", "empty", {})},
            {{"status", "--help"}, CommandError{CommandError::HelpShown{}}},
            {{"-h", "remote"}, CommandError{CommandError::HelpShown{}}},
            {{"status", "-s", "--help"}, unknown("help", "status", {"short"})},
        });
}

// With children, running the parent fails for want of a subcommand. Without children an empty list
// parses, so the refusal in the second check comes from running it.
TEST(Subcommands, RunningAParent) {
  Command root = Command::parent("root", "", {Command::make("a", "")});
  EXPECT_EQ(root.run({}).error(), (CommandError{CommandError::MissingSubcommand{"root", {"a"}}}));
  EXPECT_EQ(Command::parent("root", "", {}).run({}).error(),
            CommandError{CommandError::Message{"Cannot run a parent command directly"}});
}

// Only the path changes. The flags are carried over as they stand, here under the one name they
// were given.
TEST(Subcommands, ShiftedDropsTheFirstPathElement) {
  ParsedArgs p{{"remote", "add"}, {"o"}, {{"f", {}}}};
  auto s = p.shifted();
  ASSERT_TRUE(s.has_value());
  EXPECT_THAT(s->path, ElementsAre("add"));
  EXPECT_EQ(s->positionals, p.positionals);
  EXPECT_EQ(s->flags, p.flags);
  // An empty path has no element to drop, which is reported by an empty result.
  EXPECT_FALSE(ParsedArgs{}.shifted().has_value());
}

TEST(Run, HelpRequestPrintsHelpAndSkipsTheAction) {
  // The action holds a reference to this variable, so it has to outlive every run of the command.
  bool ran = false;
  Command c =
      Command::make("tool", "").flag(single("name", "n", true)).with_run([&](const FlagMap&, const auto&) {
        ran = true;
        return command::RunResult{};
      });
  // Help as the first argument wins over the undeclared flag, the surplus argument and the missing
  // required name. The run counts as a success, although the parser reports help as an error.
  for (const char* help : {"--help", "-h"}) {
    testing::internal::CaptureStdout();
    auto r = c.run(Args{help, "--bogus", "x"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.help_text());
    EXPECT_TRUE(r.has_value());
  }
  EXPECT_FALSE(ran);
  testing::internal::CaptureStdout();
  // Here the help flag comes second, behind -n, so it is no help request: the run fails and the
  // action is still not called.
  EXPECT_FALSE(c.run(Args{"-n", "--help"}).has_value());
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ran);
}

TEST(Run, ActionGetsNormalisedFlagsAndItsErrorBecomesAMessage) {
  FlagMap seen;
  // The return type is spelled out because the branches return different things, an unexpected
  // string and an empty result, from which no common type could be deduced.
  Command c =
      client().with_run([&](const FlagMap& f, const std::vector<std::string>& p) -> command::RunResult {
        seen = f;
        if (!p.empty()) return std::unexpected("positional");
        if (f.contains("gpu")) return std::unexpected("no gpu here");
        return {};
      });
  ASSERT_TRUE(c.run(Args{"-u", "me", "--light"}).has_value());
  // Short and long spellings reach the action alike: "-u me" fills both user and u, and "--light"
  // both light and L.
  EXPECT_EQ(seen, (FlagMap{{"user", {"me"}}, {"u", {"me"}}, {"light", {}}, {"L", {}}}));
  // The action looks for "gpu" although "-g" was typed, so its error appears only if the short
  // name was mapped to the long one. The error text comes back unchanged.
  auto r = c.run(Args{"-g"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "no gpu here");
}
