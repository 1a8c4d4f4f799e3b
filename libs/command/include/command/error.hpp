#pragma once
// The errors of parsing a command line and their display texts. The parts of
// a text that come from the arguments show their control characters escaped.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace command {

struct CommandError {
  // A flag declared required is absent under both of its names.
  struct MissingRequiredFlag {
    std::string name;
    std::string short_name;
    std::string description;
    std::string command;
    bool operator==(const MissingRequiredFlag&) const = default;
  };
  // `flag` is the key as typed, without its dashes; `available` the declared long names.
  struct UnknownFlag {
    std::string flag;
    std::string command;
    std::vector<std::string> available;
    bool operator==(const UnknownFlag&) const = default;
  };
  struct MissingSubcommand {
    std::string command;
    std::vector<std::string> available;
    bool operator==(const MissingSubcommand&) const = default;
  };
  struct UnknownSubcommand {
    std::string name;
    std::string command;
    std::vector<std::string> available;
    bool operator==(const UnknownSubcommand&) const = default;
  };
  struct PositionalCount {
    std::string command;
    uint64_t expected = 0;
    uint64_t provided = 0;
    bool operator==(const PositionalCount&) const = default;
  };
  // `flag` is the argument as typed.
  struct FlagParse {
    std::string flag;
    std::string message;
    bool operator==(const FlagParse&) const = default;
  };
  // An action's own error text.
  struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
  };
  // The help was printed instead of parsing (only from parse_command_args).
  struct HelpShown {
    bool operator==(const HelpShown&) const = default;
  };

  using Kind = std::variant<MissingRequiredFlag, UnknownFlag, MissingSubcommand, UnknownSubcommand,
                            PositionalCount, FlagParse, Message, HelpShown>;
  Kind kind;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }

  // The text shown to the user, without a trailing line break.
  std::string display() const;

  bool operator==(const CommandError&) const = default;
};

// `s` with every control character written out, so that an argument shown in
// an error text cannot drive the terminal: escape as "\e", the other C0
// controls and DEL as "\x" and two lower-case hexadecimal digits ("\x07"),
// the C1 controls, and the characters that reorder or lay out text unseen
// (bidirectional controls, other format characters, and every separator but
// the ASCII space: U+202E, U+2066, U+200B, U+2028, U+00A0) as "\u{9b}",
// "\u{202e}"; a byte that is not well-formed UTF-8 also as "\x" and its two
// digits. Everything else is copied.
std::string escape_controls(std::string_view s);

}  // namespace command
