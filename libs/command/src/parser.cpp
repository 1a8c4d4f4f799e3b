// The two argument grammars and the checks between the argument list and a
// command's action.

#include <algorithm>
#include <utility>

#include "command/command.hpp"
#include "text/case.hpp"
#include "text/utf8.hpp"

namespace command {

namespace {

using Args = std::span<const std::string>;

bool is_dash_argument(std::string_view a) { return !a.empty() && a.front() == '-'; }

std::string_view flag_key(std::string_view a) {
  size_t dashes = a.find_first_not_of('-');
  return dashes == std::string_view::npos ? std::string_view{} : a.substr(dashes);
}

std::unexpected<CommandError> fail(CommandError::Kind kind) {
  return std::unexpected(CommandError{std::move(kind)});
}

char32_t lower(char32_t c) {
  char32_t out[2];
  text::lower_char(c, out);
  return out[0];
}

// Where a secret value may be glued to the names in a key: the lower-case
// first characters of the long and short names of the secret flags.
class SecretNames {
 public:
  explicit SecretNames(const Command& cmd) {
    for (const FlagMeta& f : cmd.flags()) {
      if (!f.secret) continue;
      for (const std::string* name : {&f.name, &f.short_name})
        if (!name->empty()) starts_.push_back(lower(text::decode(*name).cp));
    }
  }

  // The end of the first character of `key` that begins a secret flag's name
  // (what follows it may be that flag's value), or npos.
  size_t end_of_first_start(std::string_view key) const {
    if (starts_.empty()) return std::string_view::npos;
    for (size_t i = 0; i < key.size();) {
      const auto d = text::decode(key, i);
      i += d.len;
      if (std::find(starts_.begin(), starts_.end(), lower(d.cp)) != starts_.end()) return i;
    }
    return std::string_view::npos;
  }

  // Whether the argument with this key may be a secret flag waiting for its
  // value: the flag itself, or an undeclared key that may end in its name.
  bool may_await_value(std::string_view key, const FlagMeta* f) const {
    if (f) return f->secret && !f->is_bool;
    return end_of_first_start(key) != std::string_view::npos;
  }

 private:
  std::u32string starts_;
};

// The flag map while it is built, with its keys in the order they were first
// given so that errors name the first offending flag of the command line.
struct Parsed {
  FlagMap flags;
  std::vector<std::string> key_order;
  std::vector<std::string> positionals;
  // Undeclared keys that stood where a secret flag's value would (--pass -X).
  std::vector<std::string> value_like;

  void insert(std::string_view key, std::vector<std::string> values) {
    auto it = flags.find(key);
    if (it == flags.end()) {
      key_order.emplace_back(key);
      flags.emplace(std::string(key), std::move(values));
    } else {
      it->second = std::move(values);  // a repeated flag keeps only its last values
    }
  }
};

struct Resolved {
  const Command* command;
  size_t position;
  std::vector<std::string> path;
};

std::expected<Resolved, CommandError> resolve_subcommand(const Command& root, Args args) {
  Resolved r{&root, 0, {}};
  while (r.position < args.size()) {
    const std::string& a = args[r.position];
    if (is_dash_argument(a) || !r.command->is_parent()) break;
    if (const Command* child = r.command->find_subcommand(a)) {
      r.path.push_back(a);
      r.command = child;
      ++r.position;
      continue;
    }
    if (r.command->subcommands().empty()) break;
    return fail(CommandError::UnknownSubcommand{a, r.command->full_name(), r.command->subcommand_names(),
                                                r.position + 1});
  }
  return r;
}

bool is_help_request(Args args, size_t i) {
  return i < args.size() && (args[i] == "--help" || args[i] == "-h");
}

std::expected<void, CommandError> check_subcommand_given(const Command& cmd) {
  if (cmd.is_parent() && !cmd.subcommands().empty())
    return fail(CommandError::MissingSubcommand{cmd.full_name(), cmd.subcommand_names()});
  return {};
}

Parsed parse_single_value(const Command& cmd, Args args) {
  const SecretNames secrets(cmd);
  Parsed p;
  bool extra = cmd.allows_extra_args();
  bool awaits_secret = false;  // the argument before may be a secret flag still without its value
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      p.positionals.insert(p.positionals.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           args.end());
      break;
    }
    const bool after_secret = std::exchange(awaits_secret, false);
    if (!is_dash_argument(a)) {
      p.positionals.push_back(a);
      continue;
    }
    std::string_view key = flag_key(a);
    const FlagMeta* f = cmd.find_flag(key);
    if (!f && extra) {
      p.positionals.push_back(a);
      continue;
    }
    if (!f && after_secret) p.value_like.emplace_back(key);
    std::vector<std::string> values;
    if ((!f || !f->is_bool) && i + 1 < args.size() && !is_dash_argument(args[i + 1]))
      values.push_back(args[++i]);
    awaits_secret = values.empty() && secrets.may_await_value(key, f);
    p.insert(key, std::move(values));
  }
  return p;
}

// `first` is the number of args[0] among all the arguments.
std::expected<Parsed, CommandError> parse_multi_value(const Command& cmd, Args args, uint64_t first) {
  const uint64_t n = cmd.num_positional_args();
  const uint64_t m = cmd.num_optional_args();
  const uint64_t avail = args.size();

  uint64_t k = n;
  uint64_t take = n;
  if (m > 0) {
    uint64_t t = 0;
    while (t < avail && !is_dash_argument(args[avail - 1 - t])) ++t;
    k = t;
    if (t < avail && t > 0) {
      const FlagMeta* f = cmd.find_flag(flag_key(args[avail - 1 - t]));
      if (f && !f->is_bool) k = t - 1;  // the flag before the tail keeps one value
    }
    uint64_t most = n + m < n ? UINT64_MAX : n + m;
    take = std::min(k, most);
  }
  if (avail < n || k < n) return fail(CommandError::PositionalCount{cmd.full_name(), n, std::min(avail, k)});

  const SecretNames secrets(cmd);
  Parsed p;
  const size_t region = static_cast<size_t>(avail - take);
  p.positionals.assign(args.begin() + static_cast<std::ptrdiff_t>(region), args.end());
  bool awaits_secret = false;  // the argument before may be a secret flag still without its value
  for (size_t i = 0; i < region;) {
    const std::string& a = args[i];
    if (!is_dash_argument(a))
      return fail(CommandError::FlagParse{first + i, "Flags must start with '-' or '--'"});
    std::string_view key = flag_key(a);
    const FlagMeta* f = cmd.find_flag(key);
    if (!f && awaits_secret) p.value_like.emplace_back(key);
    size_t end = ++i;
    if (!f || !f->is_bool)
      while (end < region && !is_dash_argument(args[end])) ++end;
    awaits_secret = end == i && secrets.may_await_value(key, f);
    p.insert(key, {args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(end)});
    i = end;
  }
  return p;
}

// `first` as for parse_multi_value.
std::expected<Parsed, CommandError> parse_flags(const Command& cmd, Args args, uint64_t first) {
  auto flags = cmd.flags();
  bool multi = std::any_of(flags.begin(), flags.end(), [](const FlagMeta& f) { return f.multiple; });
  if (multi && !cmd.is_parent()) return parse_multi_value(cmd, args, first);
  return parse_single_value(cmd, args);
}

// An undeclared key as an error may name it: with "…" in place of what may be
// a secret flag's value.
std::string concealed_key(const Command& cmd, const Parsed& p, std::string_view key) {
  constexpr std::string_view kHidden = "\u2026";
  if (key.empty()) return {};
  if (std::find(p.value_like.begin(), p.value_like.end(), key) != p.value_like.end())
    return std::string(kHidden);
  const size_t glued = SecretNames(cmd).end_of_first_start(key);
  if (glued >= key.size()) return std::string(key);
  return std::string(key.substr(0, glued)).append(kHidden);
}

std::expected<void, CommandError> validate_flags(const Command& cmd, const Parsed& p) {
  for (const std::string& key : p.key_order)
    if (!cmd.has_flag(key))
      return fail(CommandError::UnknownFlag{concealed_key(cmd, p, key), cmd.full_name(), cmd.flag_names()});
  auto missing = cmd.missing_required_flags(p.flags);
  if (!missing.empty()) {
    cmd.print_help();
    FlagMeta& f = missing.front();
    return fail(CommandError::MissingRequiredFlag{std::move(f.name), std::move(f.short_name),
                                                  std::move(f.description), cmd.full_name()});
  }
  return {};
}

std::expected<void, CommandError> check_positional_count(const Command& cmd, uint64_t p) {
  const uint64_t n = cmd.num_positional_args();
  bool ok;
  if (cmd.is_parent())
    ok = p == 0;
  else if (cmd.allows_extra_args())
    ok = p >= n;
  else
    ok = p >= n && p - n <= cmd.num_optional_args();
  if (!ok) return fail(CommandError::PositionalCount{cmd.full_name(), cmd.is_parent() ? 0 : n, p});
  return {};
}

void normalize_flag_keys(const Command& cmd, FlagMap& flags) {
  for (const FlagMeta& f : cmd.flags()) {
    if (auto it = flags.find(f.short_name); it != flags.end()) flags.insert_or_assign(f.name, it->second);
    if (auto it = flags.find(f.name); it != flags.end()) flags.insert_or_assign(f.short_name, it->second);
  }
}

// Steps shared by both entries, from the subcommand path to the normalised map.
// Answers nothing when the help was requested and printed.
std::expected<std::optional<std::pair<Resolved, Parsed>>, CommandError> parse(const Command& root,
                                                                              Args args) {
  auto resolved = resolve_subcommand(root, args);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const Command& cmd = *resolved->command;
  if (is_help_request(args, resolved->position)) {
    cmd.print_help();
    return std::nullopt;
  }
  if (auto r = check_subcommand_given(cmd); !r) return std::unexpected(std::move(r.error()));
  auto parsed = parse_flags(cmd, args.subspan(resolved->position), resolved->position + 1);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (auto r = validate_flags(cmd, *parsed); !r) return std::unexpected(std::move(r.error()));
  if (auto r = check_positional_count(cmd, parsed->positionals.size()); !r)
    return std::unexpected(std::move(r.error()));
  normalize_flag_keys(cmd, parsed->flags);
  return std::pair{std::move(*resolved), std::move(*parsed)};
}

}  // namespace

std::expected<void, CommandError> parse_and_run(const Command& root, std::span<const std::string> args) {
  auto parsed = parse(root, args);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!*parsed) return {};
  auto& [resolved, p] = **parsed;
  return resolved.command->execute(p.flags, p.positionals);
}

std::expected<ParsedArgs, CommandError> parse_command_args(const Command& root,
                                                           std::span<const std::string> args) {
  auto parsed = parse(root, args);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!*parsed) return std::unexpected(CommandError{CommandError::HelpShown{}});
  auto& [resolved, p] = **parsed;
  return ParsedArgs{std::move(resolved.path), std::move(p.positionals), std::move(p.flags)};
}

}  // namespace command
