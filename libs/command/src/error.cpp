/*
 * Builds the texts a user reads: the help page of a command and the message for each kind of
 * command-line error. CommandError::display picks the message by the alternative held in `kind`.
 * What the user typed as a flag is first cut down to its name part and escaped, and near matches
 * come from `suggest`, which compares in lower case. Each function builds and returns its own
 * string or appends to one passed in, so the only shared data are constants.
 */
#include <fmt/format.h>

#include <algorithm>

#include "command/command.hpp"
#include "overload.hpp"
#include "text/props.hpp"
#include "text/utf8.hpp"
#include "unicode.hpp"

namespace command {

namespace {

using detail::Overload;

constexpr std::string_view kUnderlineOn = "\x1b[4m";
// Code 0 resets every text attribute, not just the underline.
constexpr std::string_view kUnderlineOff = "\x1b[0m";

void append_underlined(std::string& out, std::string_view s) {
  out += kUnderlineOn;
  out += s;
  out += kUnderlineOff;
}

// The test also guards the subtraction, which is unsigned and would wrap to a huge count if `used`
// were larger than `width`.
void append_fill(std::string& out, size_t width, size_t used) {
  if (width > used) out.append(width - used, ' ');
}

// A declared type hint wins even for a bool flag. The view may point into `f`, so it must not
// outlive the flag.
std::string_view hint_of(const FlagMeta& f) {
  if (!f.type_hint.empty()) return f.type_hint;
  if (f.is_bool) return "";
  return f.required ? "<value>" : "[value]";
}

// Must stay in step with hint_of: "<value>" and "[value]" are both 7 bytes long, and a bool flag
// without a type hint shows nothing. A changed placeholder needs a changed number here, or the
// description column shifts.
size_t hint_width(const FlagMeta& f) {
  if (!f.type_hint.empty()) return f.type_hint.size();
  return f.is_bool ? 0 : 7;
}

void append_joined(std::string& out, const std::vector<std::string>& items, std::string_view sep) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
}

// Appends nothing at all when no candidate is close, so callers need no check of their own.
void append_suggestions(std::string& out, std::string_view typed, const std::vector<std::string>& available,
                        std::string_view prefix) {
  auto found = suggest(typed, available, prefix);
  if (found.empty()) return;
  out += "\n  Did you mean: ";
  append_joined(out, found, ", ");
}

// The name at the start of `key`: its letters, digits and '-' up to the first
// other character.
std::string_view name_part(std::string_view key) {
  size_t end = 0;
  while (end < key.size()) {
    const auto d = text::decode(key, end);
    // A malformed byte ends the name just as '=' or a space does: "url=x" yields "url", and "=x"
    // yields an empty view.
    if (!d.ok || !(d.cp == '-' || text::is_alphanumeric(d.cp))) break;
    end += d.len;
  }
  return key.substr(0, end);
}

// What an error text shows of `key`: its name, then "…" when more followed.
std::string quoted_name(std::string_view key) {
  // For "pass=X" the name is "pass" and the result is "pass…", so the value never reaches the
  // text. The name is still escaped, since a character can count as a letter and yet be invisible.
  const std::string_view name = name_part(key);
  std::string out = escape_controls(name);
  if (name.size() < key.size()) out += "\u2026";
  return out;
}

}  // namespace

std::string Command::help_text() const {
  std::string out;
  append_underlined(out, full_name());
  out += ": ";
  out += description();
  out += '\n';

  auto positionals = positional_args();
  // Only a handler with described positionals gets the table; a parent, or a handler that declares
  // just a number, gets the count line instead.
  if (!is_parent() && !positionals.empty()) {
    append_underlined(out, "Positional Arguments");
    out += ":\n";
    size_t width = 0;
    for (const auto& p : positionals) width = std::max(width, p.name.size() + 2);
    for (const auto& p : positionals) {
      out += "  <";
      out += p.name;
      out += '>';
      append_fill(out, width, p.name.size() + 2);
      out += "  ";
      out += p.description;
      out += '\n';
    }
  } else {
    append_underlined(out, "Positional Arguments");
    out += fmt::format(": {}\n", num_positional_args());
  }

  append_underlined(out, "Arguments");
  out += ":\n";
  auto flag_list = flags();
  if (flag_list.empty()) {
    out += "  No flags available\n";
  } else {
    size_t w1 = 0, w2 = 0;
    for (const auto& f : flag_list) {
      // The dashes and the space between the names are the same in each row, so only the name
      // lengths count. With -v --verbose (8) and -l --url (4), the second row gets four spaces of
      // fill.
      w1 = std::max(w1, f.name.size() + f.short_name.size());
      w2 = std::max(w2, hint_width(f));
    }
    for (const auto& f : flag_list) {
      std::string_view hint = hint_of(f);
      out += '-';
      out += f.short_name;
      out += " --";
      out += f.name;
      append_fill(out, w1, f.name.size() + f.short_name.size());
      out += "  ";
      out += hint;
      append_fill(out, w2, hint.size());
      out += "  ";
      out += f.description;
      out += '\n';
    }
  }

  append_underlined(out, "Subcommands");
  out += ":\n";
  auto children = subcommands();
  if (children.empty()) {
    out += "  No subcommands available\n";
  } else {
    size_t width = 0;
    for (const auto& c : children) width = std::max(width, c.full_name().size());
    for (const auto& c : children) {
      out += c.full_name();
      append_fill(out, width, c.full_name().size());
      out += ": ";
      out += c.description();
      out += '\n';
    }
  }
  return out;
}

// std::visit needs a visitor that accepts every alternative, so a new error kind does not compile
// until it has a case here.
std::string CommandError::display() const {
  return std::visit(
      Overload{
          [](const MissingRequiredFlag& e) {
            return fmt::format(
                "Missing required flag '--{}' (or '-{}') for command '{}'\n  Description: {}\n  Usage: --{} "
                "<value>  or  "
                "-{} <value>",
                e.name, e.short_name, e.command, e.description, e.name, e.short_name);
          },
          [](const UnknownFlag& e) {
            std::string out =
                fmt::format("Error: Unknown flag '{}' for command '{}'", quoted_name(e.flag), e.command);
            if (!e.available.empty()) {
              out += "\n  Available flags:";
              for (const auto& name : e.available) out += fmt::format("\n    --{}", name);
              const std::string_view name = name_part(e.flag);
              // An empty name is contained in every candidate, so `suggest` would offer the first
              // three flags for a key such as "=x". The test prevents that but still allows it for
              // a key that really is empty.
              if (!name.empty() || e.flag.empty()) append_suggestions(out, name, e.available, "--");
            }
            return out;
          },
          [](const MissingSubcommand& e) {
            std::string out = fmt::format("Command '{}' requires a subcommand", e.command);
            if (!e.available.empty()) {
              out += "\n  Available subcommands:";
              for (const auto& name : e.available) out += fmt::format("\n    {}", name);
            }
            out += fmt::format("\n  Use '{} --help' for more information", e.command);
            return out;
          },
          [](const UnknownSubcommand& e) {
            std::string out =
                fmt::format("Unknown subcommand at argument {} for command '{}'", e.argument, e.command);
            if (!e.available.empty()) {
              out += "\n  Available subcommands:";
              for (const auto& name : e.available) out += fmt::format("\n    {}", name);
              append_suggestions(out, e.name, e.available, "");
            }
            return out;
          },
          [](const PositionalCount& e) {
            std::string out =
                fmt::format("Command '{}' expects {} positional argument(s), but {} were provided", e.command,
                            e.expected, e.provided);
            // The counts are unsigned, so the difference is taken only when it is positive: 2
            // expected and 1 provided gives "Missing 1 argument(s)".
            if (e.provided < e.expected)
              out += fmt::format("\n  Missing {} argument(s)", e.expected - e.provided);
            else
              out += "\n  Too many arguments provided";
            return out;
          },
          [](const FlagParse& e) {
            return fmt::format("Unexpected argument {}: {}", e.argument, escape_controls(e.message));
          },
          [](const Message& e) { return e.text; },
          [](const HelpShown&) { return std::string(); },
      },
      kind);
}

std::string escape_controls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto d = text::decode(s, i);
    if (!d.ok) {
      // A malformed stretch is written byte by byte. The cast keeps bytes from 0x80 up from being
      // formatted as negative numbers where char is signed.
      for (size_t j = i; j < i + d.len; ++j)
        out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[j]));
    } else if (d.cp == 0x1b) {
      // Tested before the general C0 range, which would otherwise write escape as "\x1b".
      out += "\\e";
    } else if (d.cp < 0x20 || d.cp == 0x7f) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned>(d.cp));
    } else if ((d.cp >= 0x80 && d.cp < 0xa0) || text::is_format_or_separator(d.cp)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(d.cp));
    } else {
      out.append(s.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

// Only the comparison is in lower case; results keep the candidate's own spelling behind `prefix`.
std::vector<std::string> suggest(std::string_view typed, std::span<const std::string> candidates,
                                 std::string_view prefix) {
  std::u32string t = unicode::to_lower(typed);
  std::vector<std::string> found;
  for (const std::string& c : candidates) {
    std::u32string l = unicode::to_lower(c);
    // Containment covers both a shortened and an overlong word: "verb" matches "verbose", and
    // "urls" matches "url". Failing that, "verbsoe" still matches "verbose", two substitutions
    // away.
    bool close = l.find(t) != std::u32string::npos || t.find(l) != std::u32string::npos;
    // The distance is at least the difference in length; skip the table when that alone is too far.
    if (!close && (t.size() > l.size() ? t.size() - l.size() : l.size() - t.size()) <= 2)
      close = unicode::edit_distance(t, l) <= 2;
    if (close) found.push_back(fmt::format("{}{}", prefix, c));
  }
  // Sorting comes before the cut, so the three kept are the first in byte order, not the closest
  // ones. The shared prefix does not affect that order.
  std::sort(found.begin(), found.end());
  if (found.size() > 3) found.resize(3);
  return found;
}

// Unlike `suggest`, this does not fold case, so "A" and "a" are one edit apart. Decoding first
// makes "é" against "e" a single edit, although "é" takes more than one byte.
size_t edit_distance(std::string_view a, std::string_view b) {
  return unicode::edit_distance(unicode::decode(a), unicode::decode(b));
}

}  // namespace command
