/*
 * Checks how commands are declared, copied, named and printed, mostly by building one with chained
 * steps and reading it back through the queries. Some tests also run the command, so that the
 * parser, the flag map it fills and the action are seen working together. Since builder steps
 * consume their command, a test that goes on using one assigns the result back or keeps a copy.
 * Actions and the custom handler record what they received, and the checks read that after the
 * run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <command/command.hpp>

#include <memory>

using command::Command;
using command::FlagMap;
using command::FlagMeta;
using command::PositionalArg;
using testing::ElementsAre;

namespace {

// Sets `multiple` to false, so commands declared with this helper go through the single-value
// grammar. The values are given by position and must follow the order of the fields in FlagMeta.
FlagMeta meta(std::string name, std::string short_name, bool required = false, bool is_bool = false) {
  return {std::move(name), std::move(short_name), "d", required, is_bool, false, ""};
}

// Keeps order and duplicates, which the tests compare.
std::vector<std::string> names(std::span<const FlagMeta> flags) {
  std::vector<std::string> out;
  for (const auto& f : flags) out.push_back(f.name);
  return out;
}

}  // namespace

TEST(CommandBuilder, FreshHandlerRunsNothingAndSucceeds) {
  Command c = Command::make("tool", "does things");
  EXPECT_FALSE(c.is_parent());
  EXPECT_TRUE(c.flags().empty());
  EXPECT_EQ(c.num_positional_args(), 0u);
  EXPECT_TRUE(c.run({}).has_value());
}

// Declares "url" twice to show that nothing is merged: the second one stays listed and can still
// be reached by its own short name "x". Lookup is case-sensitive and expects a key without dashes.
TEST(CommandBuilder, FlagsAppendInOrderAndLookupUsesBothNames) {
  Command c =
      Command::make("tool", "").flag(meta("url", "l")).flag(meta("verbose", "v")).flag(meta("url", "x"));
  EXPECT_THAT(names(c.flags()), ElementsAre("url", "verbose", "url"));
  EXPECT_THAT(c.flag_names(), ElementsAre("url", "verbose", "url"));
  ASSERT_NE(c.find_flag("l"), nullptr);
  EXPECT_EQ(c.find_flag("url")->short_name, "l");  // first declaration wins
  EXPECT_EQ(c.find_flag("v")->name, "verbose");
  EXPECT_TRUE(c.has_flag("x"));
  EXPECT_FALSE(c.has_flag("URL"));
  EXPECT_FALSE(c.has_flag("--url"));
}

// The steps still return a usable parent, so a chain need not know which kind it holds. The action
// given here is dropped and never called.
TEST(CommandBuilder, StepsOnAParentChangeNothing) {
  Command p = Command::parent("group", "g", {Command::make("a", "")});
  bool ran = false;
  p = std::move(p).flag(meta("url", "l")).positionals(2).with_run([&](const FlagMap&, const auto&) {
    ran = true;
    return command::RunResult{};
  });
  EXPECT_TRUE(p.is_parent());
  EXPECT_TRUE(p.flags().empty());
  EXPECT_TRUE(p.positional_args().empty());
  EXPECT_EQ(p.num_positional_args(), 0u);
  EXPECT_FALSE(p.allows_extra_args());
  EXPECT_THAT(p.subcommand_names(), ElementsAre("a"));
  EXPECT_FALSE(ran);
}

TEST(CommandBuilder, SubcommandTurnsAHandlerIntoAParent) {
  Command c = Command::make("tool", "desc")
                  .flag(meta("url", "l"))
                  .positionals(1)
                  .subcommand(Command::make("sub", ""));
  EXPECT_TRUE(c.is_parent());
  EXPECT_EQ(c.full_name(), "tool");
  EXPECT_EQ(c.description(), "desc");
  EXPECT_TRUE(c.flags().empty());
  EXPECT_EQ(c.num_positional_args(), 0u);
  // On a command that is already a parent, the step appends and keeps the earlier child. The
  // listed name is the first word, "other", while full_name keeps both words.
  c = std::move(c).subcommand(Command::make("other thing", ""));
  EXPECT_THAT(c.subcommand_names(), ElementsAre("sub", "other"));
  ASSERT_NE(c.find_subcommand("other"), nullptr);
  EXPECT_EQ(c.find_subcommand("other")->full_name(), "other thing");
  EXPECT_EQ(c.find_subcommand("other thing"), nullptr);
}

// Walks the list down from two descriptors to one and up to three, so both cutting and refilling
// are covered, with the numbering going on from what is left.
TEST(CommandBuilder, PositionalDescriptorsResize) {
  Command c = Command::make("tool", "").positionals(2);
  EXPECT_THAT(c.positional_args(), ElementsAre(PositionalArg{"arg1", ""}, PositionalArg{"arg2", ""}));
  EXPECT_EQ(c.num_positional_args(), 2u);
  c = std::move(c).positionals_with_optional(1, 0);
  EXPECT_THAT(c.positional_args(), ElementsAre(PositionalArg{"arg1", ""}));
  c = std::move(c).positionals_with_optional(1, 2);
  EXPECT_EQ(c.num_optional_args(), 2u);
  EXPECT_THAT(c.positional_args(),
              ElementsAre(PositionalArg{"arg1", ""}, PositionalArg{"arg2", ""}, PositionalArg{"arg3", ""}));
  // An open-ended optional count declares no descriptor per possible argument.
  c = std::move(c).positionals_with_optional(1, UINT64_MAX);
  // The count itself is kept whole, although 1 + UINT64_MAX wraps to 0 when the descriptors are
  // sized.
  EXPECT_EQ(c.num_optional_args(), UINT64_MAX);
  EXPECT_LE(c.positional_args().size(), 1024u);
}

// The action captures locals by reference, which works because the commands are run inside this
// test.
TEST(CommandBuilder, LaterStepsKeepTheActionAndSharedHandlersStayUnchanged) {
  FlagMap seen_flags;
  std::vector<std::string> seen_positionals;
  int calls = 0;
  Command base = Command::make("tool", "").with_run([&](const FlagMap& f, const std::vector<std::string>& p) {
    ++calls;
    seen_flags = f;
    seen_positionals = p;
    return command::RunResult{};
  });
  Command copy = base;  // shares the handler object
  Command extended = std::move(base).flag(meta("url", "l")).positionals(1);
  EXPECT_TRUE(copy.flags().empty());
  EXPECT_EQ(copy.num_positional_args(), 0u);

  // "-l" is not boolean, so it takes "a" as its value, and "b" is left as the one positional. The
  // value is stored under "l" and then copied to "url", hence two entries in the map.
  ASSERT_TRUE(extended.run(std::vector<std::string>{"-l", "a", "b"}).has_value());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen_flags, (FlagMap{{"l", {"a"}}, {"url", {"a"}}}));
  EXPECT_THAT(seen_positionals, ElementsAre("b"));

  // with_run replaces the action.
  Command replaced = std::move(extended).with_run([](const FlagMap&, const auto&) {
    return command::RunResult{std::unexpect, "boom"};
  });
  // The replaced command still declares one positional, which "x" fills; without it the count
  // check would fail before the action ran.
  auto r = replaced.run(std::vector<std::string>{"x"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), command::CommandError{command::CommandError::Message{"boom"}});
  // Still one call, so the earlier action did not run again.
  EXPECT_EQ(calls, 1);
}

namespace {
// A handler that passes undeclared dash arguments through.
class PassThrough final : public command::Handler {
 public:
  std::span<const FlagMeta> flags() const override { return flags_; }
  std::span<const PositionalArg> positional_args() const override { return {}; }
  uint64_t num_positional_args() const override { return 1; }
  uint64_t num_optional_args() const override { return 0; }
  // With this the parser moves undeclared dash arguments to the positionals and reads
  // num_positional_args as a minimum.
  bool allows_extra_args() const override { return true; }
  command::RunResult call(const FlagMap& f, const std::vector<std::string>& p) const override {
    last_flags = f;
    last_positionals = p;
    return {};
  }
  std::vector<FlagMeta> flags_{meta("verbose", "v", false, true)};
  // Mutable because call is const, yet has to record its arguments for the test.
  mutable FlagMap last_flags;
  mutable std::vector<std::string> last_positionals;
};
}  // namespace

// The test keeps its own pointer to the handler, so it can read what call recorded even when the
// command holds a copy of the declarations.
TEST(CommandBuilder, CustomHandlerIsReachedThroughBuilderCopies) {
  auto handler = std::make_shared<PassThrough>();
  Command c = Command::with_handler("run", "", handler).flag(meta("quiet", "q", false, true));
  // The copy made by the builder answers false for extra arguments, but still calls the custom action.
  EXPECT_FALSE(c.allows_extra_args());
  // "-q" is boolean and takes no value, so "x" stays a positional.
  ASSERT_TRUE(c.run(std::vector<std::string>{"-q", "x"}).has_value());
  EXPECT_THAT(handler->last_positionals, ElementsAre("x"));

  Command direct = Command::with_handler("run", "", handler);
  // "--other" is undeclared and becomes a positional, "-v" is a boolean flag, and "x" and "y"
  // follow. Three positionals meet the minimum of one, and "v" is copied to "verbose" with its
  // empty value list.
  ASSERT_TRUE(direct.run(std::vector<std::string>{"--other", "-v", "x", "y"}).has_value());
  EXPECT_THAT(handler->last_positionals, ElementsAre("--other", "x", "y"));
  EXPECT_EQ(handler->last_flags, (FlagMap{{"v", {}}, {"verbose", {}}}));
  // The flag alone leaves no positional, so the error reports one expected and none given.
  auto r = direct.run(std::vector<std::string>{"-v"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), (command::CommandError{command::CommandError::PositionalCount{"run", 1, 0}}));
}

TEST(CommandBuilder, MissingRequiredFlagsInDeclarationOrder) {
  Command c =
      Command::make("tool", "").flag(meta("a", "x", true)).flag(meta("b", "y", true)).flag(meta("c", "z"));
  EXPECT_THAT(names(c.missing_required_flags({})), ElementsAre("a", "b"));
  // "y" is the short name of "b" and counts even with an empty value list, which leaves "a"
  // missing.
  EXPECT_THAT(names(c.missing_required_flags({{"y", {}}})), ElementsAre("a"));
  EXPECT_TRUE(c.missing_required_flags({{"a", {}}, {"b", {"v"}}}).empty());
}

// Covers tabs, leading and trailing blanks, and Unicode spaces: U+3000 is skipped before the word
// and U+00A0 ends it. A non-ASCII letter stays part of the word.
TEST(CommandName, EffectiveNameIsTheFirstWord) {
  EXPECT_EQ(Command::make("tool", "").name(), "tool");
  EXPECT_EQ(Command::make("  \t tool  <file> ", "").name(), "tool");
  EXPECT_EQ(Command::make("\u3000deploy\u00A0now", "").name(), "deploy");
  EXPECT_EQ(Command::make("caf\u00e9 x", "").name(), "caf\u00e9");
}

TEST(CommandNameDeathTest, NameWithoutAWordStopsTheProgram) {
  EXPECT_DEATH((void)Command::make(" \u2003\n", "").name(), "Invalid command name:");
  Command p = Command::parent("root", "", {Command::make("", "")});
  // Listing the children asks for the name of each one, so a parent with a nameless child stops
  // here. The name is empty, so the line ends right after the space.
  EXPECT_DEATH((void)p.subcommand_names(), "Invalid command name: \n");
}

// A match needs exactly one argument in one of three exact spellings, so a second argument, other
// capitals or a single dash before the long word print nothing.
TEST(Version, OnlyASingleVersionArgument) {
  struct Case {
    std::vector<std::string> args;
    bool shown;
  };
  const Case cases[] = {
      {{"--version"}, true}, {{"-V"}, true},
      {{"-v"}, true},        {{"--Version"}, false},
      {{"-version"}, false}, {{"--version", "x"}, false},
      {{}, false},           {{"--v"}, false},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    bool shown = command::print_version_if_requested(c.args, "tool", "1.2.3");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.args);
    EXPECT_EQ(out, c.shown ? "tool 1.2.3\n" : "") << testing::PrintToString(c.args);
  }
}

// The flag is written out in full because the helper cannot set `multiple` or `secret`. The quote
// in the description shows the escaping, and the parent case shows a child printed in full inside
// its list.
TEST(DebugText, HandlerParentAndFlag) {
  Command c =
      Command::make("tool", "d\"x").flag({"url", "l", "Base", true, false, true, "URL", true}).positionals(1);
  EXPECT_EQ(c.debug_text(),
            "Command::Handler { name: \"tool\", description: \"d\\\"x\", flags: [FlagMeta { name: \"url\", "
            "short_name: "
            "\"l\", description: \"Base\", required: true, is_bool: false, multiple: true, type_hint: "
            "\"URL\", secret: true }], "
            "num_positional_args: 1, run: <handler> }");
  Command p = Command::parent("g", "", {Command::make("a", "")});
  EXPECT_EQ(p.debug_text(),
            "Command::Parent { name: \"g\", description: \"\", subcommands: [Command::Handler { name: \"a\", "
            "description: \"\", flags: [], num_positional_args: 0, run: <handler> }] }");
}
