/*
 * Builds commands step by step, answers queries about them and runs them. A command holds one of
 * two kinds: a handler, which shares a declarations object through a pointer, or a parent, which
 * holds a list of child commands. Builder steps consume the command they are called on; editing a
 * handler swaps in a changed copy of its declarations, so commands that share the old object see
 * no change. Running hands the arguments to the parser, which picks the command and comes back
 * through execute to call its action.
 */
#include <fmt/format.h>
#include <json/text.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "command/command.hpp"
#include "overload.hpp"
#include "unicode.hpp"

namespace command {

namespace {

using detail::Overload;

// What the queries read for a parent. It has static storage, so the references and spans handed
// out from it do not dangle.
const HandlerSpec kEmptySpec;
constexpr uint64_t kMaxDescriptors = 1024;

// Flushes by hand because abort need not flush open streams.
[[noreturn]] void invalid_name(const std::string& name) {
  fmt::print(stderr, "Invalid command name: {}\n", name);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// Copies through the virtual interface, so it works for a custom handler too. Whether extra
// arguments are allowed is not carried over.
HandlerSpec Handler::clone_spec(const std::shared_ptr<const Handler>& handler) {
  HandlerSpec decl;
  auto flags = handler->flags();
  decl.flags_.assign(flags.begin(), flags.end());
  auto positionals = handler->positional_args();
  decl.positional_args_.assign(positionals.begin(), positionals.end());
  decl.num_positional_args_ = handler->num_positional_args();
  decl.num_optional_args_ = handler->num_optional_args();
  if (auto* own = dynamic_cast<const HandlerSpec*>(handler.get())) {
    decl.run_ = own->run_;  // the same shared action, without a forwarding layer
  } else {
    // Capturing the shared pointer by value keeps the custom handler alive as long as the action.
    // The result is a HandlerSpec, so later builder steps take the branch above and add no further
    // layer.
    decl.run_ = [handler](const FlagMap& flags, const std::vector<std::string>& positionals) {
      return handler->call(flags, positionals);
    };
  }
  return decl;
}

Command Command::make(std::string name, std::string description) {
  return Command(Handler{std::move(name), std::move(description), std::make_shared<const HandlerSpec>()});
}

Command Command::parent(std::string name, std::string description, std::vector<Command> subcommands) {
  return Command(Parent{std::move(name), std::move(description), std::move(subcommands)});
}

// The handler must not be null: the queries and execute dereference it unchecked.
Command Command::with_handler(std::string name, std::string description,
                              std::shared_ptr<const command::Handler> handler) {
  return Command(Handler{std::move(name), std::move(description), std::move(handler)});
}

namespace {

// Applies `change` to a copy of a handler's declarations; a parent passes unchanged.
template <class F>
Command::Kind edit_handler(Command::Kind kind, F change) {
  if (auto* h = std::get_if<Command::Handler>(&kind)) {
    HandlerSpec decl = command::Handler::clone_spec(h->handler);
    change(decl);
    // Replaces the pointer instead of writing through it, since copies of the command may share
    // the old object.
    h->handler = std::make_shared<const HandlerSpec>(std::move(decl));
  }
  return kind;
}

}  // namespace

// Appends without looking for duplicates; find_flag settles a repeated name by order.
Command Command::flag(FlagMeta meta) && {
  return Command(
      edit_handler(std::move(kind_), [&](HandlerSpec& s) { s.flags_.push_back(std::move(meta)); }));
}

Command Command::positionals(uint64_t n) && { return std::move(*this).positionals_with_optional(n, 0); }

Command Command::positionals_with_optional(uint64_t n, uint64_t m) && {
  return Command(edit_handler(std::move(kind_), [&](HandlerSpec& s) {
    // The counts are stored uncapped because the parser checks against them. The sum may wrap: n =
    // 1 with m = UINT64_MAX gives 0, which is less than n, so the total becomes UINT64_MAX and is
    // then cut to 1024.
    s.num_positional_args_ = n;
    s.num_optional_args_ = m;
    // Descriptors only feed the help; an open-ended count (m near the 64-bit
    // maximum) must not allocate one each.
    uint64_t total = std::min<uint64_t>(n + m < n ? UINT64_MAX : n + m, kMaxDescriptors);
    auto& list = s.positional_args_;
    // Existing descriptors survive where they fit. Going from one to three keeps arg1 and adds
    // arg2 and arg3.
    if (list.size() > total) list.resize(static_cast<size_t>(total));
    while (list.size() < total) list.push_back({fmt::format("arg{}", list.size() + 1), ""});
  }));
}

Command Command::with_run(RunAction action) && {
  return Command(edit_handler(std::move(kind_), [&](HandlerSpec& s) { s.run_ = std::move(action); }));
}

// A handler becomes a parent that keeps its name and description; its flags, positionals and
// action are dropped.
Command Command::subcommand(Command child) && {
  if (auto* p = std::get_if<Parent>(&kind_)) {
    p->subcommands.push_back(std::move(child));
    return Command(std::move(kind_));
  }
  auto& h = std::get<Handler>(kind_);
  std::vector<Command> children;
  children.push_back(std::move(child));
  return parent(std::move(h.name), std::move(h.description), std::move(children));
}

// The lambda must spell out its reference return type; returning by value would leave the caller
// with a reference to a dead temporary.
const std::string& Command::full_name() const {
  return std::visit([](const auto& c) -> const std::string& { return c.name; }, kind_);
}

const std::string& Command::description() const {
  return std::visit([](const auto& c) -> const std::string& { return c.description; }, kind_);
}

// The view points into the stored full name, so it must not outlive the command. A name without a
// word ends the program.
std::string_view Command::name() const {
  const std::string& full = full_name();
  std::string_view word = unicode::first_word(full);
  if (word.empty()) invalid_name(full);
  return word;
}

namespace {
const command::Handler& handler_of(const Command::Kind& kind) {
  if (auto* h = std::get_if<Command::Handler>(&kind)) return *h->handler;
  return kEmptySpec;
}
}  // namespace

std::span<const FlagMeta> Command::flags() const { return handler_of(kind_).flags(); }
std::span<const PositionalArg> Command::positional_args() const {
  return handler_of(kind_).positional_args();
}
uint64_t Command::num_positional_args() const { return handler_of(kind_).num_positional_args(); }
uint64_t Command::num_optional_args() const { return handler_of(kind_).num_optional_args(); }
bool Command::allows_extra_args() const { return handler_of(kind_).allows_extra_args(); }

std::span<const Command> Command::subcommands() const {
  if (auto* p = std::get_if<Parent>(&kind_)) return p->subcommands;
  return {};
}

// Compares exactly, so the caller strips the dashes first. The first declaration wins, and the
// pointer refers to the handler's own flags, which a later builder step replaces.
const FlagMeta* Command::find_flag(std::string_view key) const {
  for (const FlagMeta& f : flags())
    if (f.name == key || f.short_name == key) return &f;
  return nullptr;
}

std::vector<std::string> Command::flag_names() const {
  std::vector<std::string> names;
  for (const FlagMeta& f : flags()) names.push_back(f.name);
  return names;
}

std::vector<std::string> Command::subcommand_names() const {
  std::vector<std::string> names;
  for (const Command& c : subcommands()) names.emplace_back(c.name());
  return names;
}

// Compares first words: a child named "other thing" is found as "other" and not by its full name.
const Command* Command::find_subcommand(std::string_view name) const {
  for (const Command& c : subcommands())
    if (c.name() == name) return &c;
  return nullptr;
}

// Looks for both names because the parser calls this before it copies values between them.
// Presence is enough, even with no values. The result holds copies, which lets the parser move
// strings out of it.
std::vector<FlagMeta> Command::missing_required_flags(const FlagMap& flags) const {
  std::vector<FlagMeta> missing;
  for (const FlagMeta& f : this->flags())
    if (f.required && !flags.contains(f.name) && !flags.contains(f.short_name)) missing.push_back(f);
  return missing;
}

void Command::print_help() const {
  std::string text = help_text();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::expected<void, CommandError> Command::run(std::span<const std::string> args) const {
  return parse_and_run(*this, args);
}

std::expected<void, CommandError> Command::execute(const FlagMap& flags,
                                                   const std::vector<std::string>& positionals) const {
  if (auto* h = std::get_if<Handler>(&kind_)) {
    if (auto r = h->handler->call(flags, positionals); !r)
      return std::unexpected(CommandError{CommandError::Message{r.error()}});
    return {};
  }
  // The parser stops earlier at a parent that has subcommands, so through run this is reached by a
  // parent without children.
  return std::unexpected(CommandError{CommandError::Message{"Cannot run a parent command directly"}});
}

// The flag must stand alone: "--version x" answers false and prints nothing.
bool print_version_if_requested(std::span<const std::string> args, std::string_view name,
                                std::string_view version) {
  if (args.size() != 1 || (args[0] != "--version" && args[0] != "-V" && args[0] != "-v")) return false;
  fmt::print("{} {}\n", name, version);
  std::fflush(stdout);
  return true;
}

namespace {

// Escapes as JSON does, so a quote inside a name cannot be mistaken for its end.
std::string quoted(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

}  // namespace

std::string debug_text(const FlagMeta& f) {
  return fmt::format(
      "FlagMeta {{ name: {}, short_name: {}, description: {}, required: {}, is_bool: {}, multiple: {}, "
      "type_hint: {}, secret: {} }}",
      quoted(f.name), quoted(f.short_name), quoted(f.description), f.required, f.is_bool, f.multiple,
      quoted(f.type_hint), f.secret);
}

std::string Command::debug_text() const {
  return std::visit(
      Overload{
          [](const Handler& h) {
            std::string flags;
            for (const FlagMeta& f : h.handler->flags()) {
              if (!flags.empty()) flags += ", ";
              // The qualifier is needed: inside this member, the plain name would find
              // Command::debug_text and hide the free function.
              flags += command::debug_text(f);
            }
            return fmt::format(
                "Command::Handler {{ name: {}, description: {}, flags: [{}], num_positional_args: {}, run: "
                "<handler> }}",
                quoted(h.name), quoted(h.description), flags, h.handler->num_positional_args());
          },
          [](const Parent& p) {
            std::string children;
            for (const Command& c : p.subcommands) {
              if (!children.empty()) children += ", ";
              children += c.debug_text();
            }
            return fmt::format("Command::Parent {{ name: {}, description: {}, subcommands: [{}] }}",
                               quoted(p.name), quoted(p.description), children);
          },
      },
      kind_);
}

// Drops the first path element and copies the rest: {"a", "b"} becomes {"b"}, then an empty path,
// and after that there is nothing to shift.
std::optional<ParsedArgs> ParsedArgs::shifted() const {
  if (path.empty()) return std::nullopt;
  return ParsedArgs{{path.begin() + 1, path.end()}, positionals, flags};
}

}  // namespace command
