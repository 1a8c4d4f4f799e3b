#pragma once
// The errors of parsing a command line and their display texts. A text never
// quotes more of an argument than a name: an unknown flag's key up to its
// first character that is not a letter or digit (of any script) or '-' (then
// "…" when anything followed), with its invisible letters escaped; an unexpected
// or unknown positional argument is named by its number only, counted from 1
// over the arguments the parser was given (the program name is not one of
// them: argument 1 is the program's first argument).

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
  // `flag` is the key as typed, without its dashes, except where it may hold
  // the value of a secret flag: the parser then puts "…" in place of what
  // follows the first character that begins, ignoring case, the long or
  // short name of a secret flag ("p…" for -pX, --passX and --pass=X, "tp…"
  // for the cluster -tpX), and the whole key is "…" when it stands where a
  // secret flag's value would: right after the secret flag given no value
  // (--pass -X) or after an undeclared key holding such a first character
  // (-tp -X). `available`: the declared long
  // names. The text quotes the name part of `flag`, and its "Did you mean"
  // suggestions are chosen for that name alone (none when a key that is not
  // empty has no name part to show).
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
  // `name` is the argument as typed, read only to choose the suggestions;
  // the text names the argument by its number.
  struct UnknownSubcommand {
    std::string name;
    std::string command;
    std::vector<std::string> available;
    uint64_t argument = 0;
    bool operator==(const UnknownSubcommand&) const = default;
  };
  struct PositionalCount {
    std::string command;
    uint64_t expected = 0;
    uint64_t provided = 0;
    bool operator==(const PositionalCount&) const = default;
  };
  // The argument numbered `argument` stands where a flag must.
  struct FlagParse {
    uint64_t argument = 0;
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
// the C1 controls, and the characters that reorder, lay out or stand in text
// unseen (text::is_format_or_separator: bidirectional controls, other format
// characters, every separator but the ASCII space, the invisible letters and
// marks: U+202E, U+2066, U+200B, U+2028, U+00A0, U+3164, U+FE0F) as
// "\u{9b}", "\u{202e}"; a byte that is not well-formed UTF-8 also as "\x"
// and its two digits. Everything else is copied.
std::string escape_controls(std::string_view s);

}  // namespace command
