#pragma once
// A program's command line as a tree of commands: handler commands that run an
// action with their flags and positional arguments, and parent commands that
// only group subcommands. The tree is built once with the builder steps below
// and only read afterwards.

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "command/error.hpp"

namespace command {

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Flag key (as typed, dashes removed; after parsing also the flag's other name)
// to the values given with it. Nothing may depend on its iteration order.
using FlagMap = std::unordered_map<std::string, std::vector<std::string>, StringHash, std::equal_to<>>;

struct FlagMeta {
  std::string name;         // long name
  std::string short_name;   // short name
  std::string description;  // one line for the help and the missing-flag error
  bool required = false;    // must be given under either name
  bool is_bool = false;     // never takes a value
  bool multiple = false;    // any such flag switches the command to the multi-value grammar
  std::string type_hint;    // shown in the help in place of the value placeholder
  // Its values may be secret (a password): no error text shows what could be
  // one (see CommandError::UnknownFlag).
  bool secret = false;
  bool operator==(const FlagMeta&) const = default;
};

struct PositionalArg {
  std::string name;
  std::string description;
  bool operator==(const PositionalArg&) const = default;
};

using RunResult = std::expected<void, std::string>;

// A shared callable: copies call the same target.
class RunAction {
 public:
  using Fn = std::function<RunResult(const FlagMap&, const std::vector<std::string>&)>;

  // Does nothing and succeeds.
  RunAction() = default;

  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, RunAction> &&
             std::is_invocable_r_v<RunResult, F&, const FlagMap&, const std::vector<std::string>&>)
  RunAction(F&& f) : fn_(std::make_shared<const Fn>(std::forward<F>(f))) {}

  RunResult operator()(const FlagMap& flags, const std::vector<std::string>& positionals) const {
    return fn_ ? (*fn_)(flags, positionals) : RunResult{};
  }

 private:
  std::shared_ptr<const Fn> fn_;
};

class HandlerSpec;

// What a handler command declares and does. Shared between commands and never
// changed once shared.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual std::span<const FlagMeta> flags() const = 0;
  virtual std::span<const PositionalArg> positional_args() const = 0;
  // Required positional arguments.
  virtual uint64_t num_positional_args() const = 0;
  // Optional positional arguments accepted beyond the required ones.
  virtual uint64_t num_optional_args() const = 0;
  // When true, undeclared dash arguments become positional arguments and the
  // positional count has no upper bound.
  virtual bool allows_extra_args() const = 0;
  virtual RunResult call(const FlagMap& flags, const std::vector<std::string>& positionals) const = 0;

  // A copy of the declarations of `handler` whose action calls `handler`'s.
  static HandlerSpec clone_spec(const std::shared_ptr<const Handler>& handler);
};

// The handler the builder makes.
class HandlerSpec final : public Handler {
 public:
  HandlerSpec() = default;

  std::span<const FlagMeta> flags() const override { return flags_; }
  std::span<const PositionalArg> positional_args() const override { return positional_args_; }
  uint64_t num_positional_args() const override { return num_positional_args_; }
  uint64_t num_optional_args() const override { return num_optional_args_; }
  bool allows_extra_args() const override { return false; }
  RunResult call(const FlagMap& flags, const std::vector<std::string>& positionals) const override {
    return run_(flags, positionals);
  }

 private:
  friend class Handler;
  friend class Command;
  std::vector<FlagMeta> flags_;
  std::vector<PositionalArg> positional_args_;
  RunAction run_;
  uint64_t num_positional_args_ = 0;
  uint64_t num_optional_args_ = 0;
};

class Command {
 public:
  // A command that runs an action.
  struct Handler {
    std::string name;
    std::string description;
    std::shared_ptr<const command::Handler> handler;
  };
  // A command that only groups subcommands, in declaration order.
  struct Parent {
    std::string name;
    std::string description;
    std::vector<Command> subcommands;
  };
  using Kind = std::variant<Handler, Parent>;

  // A handler with no declarations whose action does nothing and succeeds.
  static Command make(std::string name, std::string description);
  static Command parent(std::string name, std::string description, std::vector<Command> subcommands);
  // A handler command around any handler object.
  static Command with_handler(std::string name, std::string description,
                              std::shared_ptr<const command::Handler> handler);

  // Builder steps. On a parent the flag, positional and action steps change nothing;
  // `subcommand` turns a handler into a parent, dropping its declarations and action.
  [[nodiscard]] Command flag(FlagMeta meta) &&;
  [[nodiscard]] Command positionals(uint64_t n) &&;
  [[nodiscard]] Command positionals_with_optional(uint64_t n, uint64_t m) &&;
  [[nodiscard]] Command with_run(RunAction action) &&;
  [[nodiscard]] Command subcommand(Command child) &&;

  const Kind& kind() const { return kind_; }
  bool is_parent() const { return std::holds_alternative<Parent>(kind_); }
  // The name as declared; help and error texts use it whole.
  const std::string& full_name() const;
  const std::string& description() const;
  // The first white-space separated word of the name, used for matching.
  // A name without one is a fault in the declarations and stops the program.
  std::string_view name() const;

  std::span<const FlagMeta> flags() const;
  std::span<const PositionalArg> positional_args() const;
  uint64_t num_positional_args() const;
  uint64_t num_optional_args() const;
  bool allows_extra_args() const;
  std::span<const Command> subcommands() const;

  // The first flag whose long or short name is `key`.
  const FlagMeta* find_flag(std::string_view key) const;
  bool has_flag(std::string_view key) const { return find_flag(key) != nullptr; }
  std::vector<std::string> flag_names() const;
  std::vector<std::string> subcommand_names() const;
  const Command* find_subcommand(std::string_view name) const;
  // The required flags present in `flags` under neither name, in declaration order.
  std::vector<FlagMeta> missing_required_flags(const FlagMap& flags) const;

  std::string help_text() const;
  // Writes help_text() to standard output.
  void print_help() const;

  // Parses `args` (program name excluded) and runs the selected command's action.
  // "--help" or "-h" at the command position prints the help and succeeds.
  std::expected<void, CommandError> run(std::span<const std::string> args) const;
  // Runs the action with already parsed arguments.
  std::expected<void, CommandError> execute(const FlagMap& flags,
                                            const std::vector<std::string>& positionals) const;

  // A diagnostic rendering of the tree.
  std::string debug_text() const;

 private:
  explicit Command(Kind kind) : kind_(std::move(kind)) {}
  Kind kind_;
};

struct ParsedArgs {
  std::vector<std::string> path;         // subcommand names as typed
  std::vector<std::string> positionals;  // in argument order
  FlagMap flags;                         // every given flag under both of its names

  // The same arguments one subcommand down; none for an empty path.
  std::optional<ParsedArgs> shifted() const;
};

// Command::run.
std::expected<void, CommandError> parse_and_run(const Command& root, std::span<const std::string> args);
// The same steps up to the action, returning what was parsed; a help request
// prints the help and yields CommandError::HelpShown.
std::expected<ParsedArgs, CommandError> parse_command_args(const Command& root,
                                                           std::span<const std::string> args);

// Prints "<name> <version>\n" and answers true when `args` is exactly one of
// "--version", "-V" or "-v"; otherwise prints nothing.
bool print_version_if_requested(std::span<const std::string> args, std::string_view name,
                                std::string_view version);

// Up to three of `candidates`, each behind `prefix`, that are close to `typed`
// ignoring case: containment either way or at most two edits. Sorted byte-wise.
std::vector<std::string> suggest(std::string_view typed, std::span<const std::string> candidates,
                                 std::string_view prefix);
// Levenshtein distance between two texts over Unicode scalar values.
size_t edit_distance(std::string_view a, std::string_view b);

std::string debug_text(const FlagMeta& meta);

}  // namespace command
