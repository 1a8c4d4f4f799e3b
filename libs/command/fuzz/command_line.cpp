// Arbitrary argument lists (one argument per line) against a tree with both
// grammars: parsing never fails other than with an error value, and what it
// yields keeps its promises; an error text holds nothing that could drive
// the terminal or hide in the text.
#include <command/command.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "text/props.hpp"
#include "text/utf8.hpp"

namespace {

// The tree below calls this as long name, short name, required, is_bool, multiple, secret. Each
// flag gets the description "d" and an empty type hint.
command::FlagMeta flag(std::string name, std::string short_name, bool required, bool is_bool, bool multiple,
                       bool secret = false) {
  return {std::move(name), std::move(short_name), "d", required, is_bool, multiple, "", secret};
}

// Built on the first call and shared by every later input, so an iteration costs only the parse.
// The redirect of stdout sits in the same initializer and so happens once, before the first parse.
const command::Command& tree() {
  static const command::Command root = [] {
    std::freopen("/dev/null", "w", stdout);  // help requests print
    return command::Command::parent("root", "", {})
        .subcommand(command::Command::make("multi", "")
                        .flag(flag("url", "l", false, false, true))
                        .flag(flag("verbose", "v", false, true, false))
                        .positionals_with_optional(1, 2))
        .subcommand(command::Command::make("client", "")
                        .flag(flag("url", "l", false, false, true))
                        .flag(flag("pass", "p", false, false, true, true))
                        .flag(flag("tui", "t", false, false, true)))
        .subcommand(command::Command::make("single", "")
                        .flag(flag("name", "n", true, false, false))
                        .flag(flag("quiet", "q", false, true, false))
                        .flag(flag("key", "k", false, false, false, true))
                        .positionals_with_optional(0, 3))
        .subcommand(command::Command::parent("group", "", {command::Command::make("leaf x", "")}));
  }();
  return root;
}

// Aborts rather than using assert, which NDEBUG would compile away.
void check(bool ok) {
  if (!ok) std::abort();
}

// Line breaks, and otherwise only well-formed text without controls or
// characters that reorder, lay out or stand in it unseen.
bool shows_only_plain_text(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto d = text::decode(s, i);
    // Advances before the tests, so the `continue` for a line break cannot loop on the same
    // character.
    i += d.len;
    if (d.cp == '\n') continue;
    if (!d.ok || d.cp < 0x20 || d.cp == 0x7f || (d.cp >= 0x80 && d.cp < 0xa0) ||
        text::is_format_or_separator(d.cp))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  // "a\n\nb" gives "a", "" and "b", while a final line break adds no empty argument: "a\n" gives
  // only "a". Input past the 64th argument is ignored.
  while (!text.empty() && args.size() < 64) {
    size_t end = text.find('\n');
    args.emplace_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }

  const command::Command& root = tree();
  auto parsed = command::parse_command_args(root, args);
  if (!parsed) {
    std::string shown = parsed.error().display();
    check(shown.empty() == parsed.error().is<command::CommandError::HelpShown>());
    check(shows_only_plain_text(shown));
    // `run` counts a help request as success, whereas parse_command_args reports it as the error
    // HelpShown. The two must agree on every other failure.
    check(root.run(args).has_value() == parsed.error().is<command::CommandError::HelpShown>());
    return 0;
  }
  const command::Command* cmd = &root;
  for (const auto& step : parsed->path) cmd = cmd->find_subcommand(step);
  // A successful parse must end at a handler command, never at a parent.
  check(cmd != nullptr && !cmd->is_parent());
  check(parsed->positionals.size() >= cmd->num_positional_args());
  for (const auto& f : cmd->flags()) {
    // A given flag is stored under both names, so either lookup must find the same values: "-l x"
    // and "--url x" both fill "l" and "url".
    auto a = parsed->flags.find(f.name);
    auto b = parsed->flags.find(f.short_name);
    check((a == parsed->flags.end()) == (b == parsed->flags.end()));
    if (a != parsed->flags.end()) check(a->second == b->second);
    if (f.is_bool && a != parsed->flags.end()) check(a->second.empty());
  }
  for (const auto& [key, values] : parsed->flags) check(cmd->has_flag(key));
  // No command in the tree sets an action, and the default one succeeds, so `run` has no reason to
  // fail on arguments the parser accepted.
  check(root.run(args).has_value());
  return 0;
}
