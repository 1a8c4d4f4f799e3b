#include "synhl/ts.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>
#include <re2/re2.h>

namespace synhl::ts {

std::uint32_t abi_version(const TSLanguage* language) noexcept { return ts_language_version(language); }

Tree::~Tree() {
  if (tree_) ts_tree_delete(tree_);
}

namespace {

std::uint32_t clamp32(std::uint64_t v) noexcept {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::optional<Node> Node::child(std::uint32_t index) const noexcept {
  if (index >= child_count()) return std::nullopt;
  return of(ts_node_child(node_, index));
}

std::optional<Node> Node::named_child(std::uint32_t index) const noexcept {
  if (index >= named_child_count()) return std::nullopt;
  return of(ts_node_named_child(node_, index));
}

// The runtime applies this test to the descendants only; the node itself is
// returned for any range.
bool Node::spans(std::uint64_t start, std::uint64_t end) const noexcept {
  return start_byte() <= start && end <= end_byte() && start < end_byte();
}

std::optional<Node> Node::descendant_for_byte_range(std::uint64_t start, std::uint64_t end) const noexcept {
  if (!spans(start, end)) return std::nullopt;
  return of(ts_node_descendant_for_byte_range(node_, clamp32(start), clamp32(end)));
}

std::optional<Node> Node::named_descendant_for_byte_range(std::uint64_t start,
                                                          std::uint64_t end) const noexcept {
  if (!spans(start, end)) return std::nullopt;
  return of(ts_node_named_descendant_for_byte_range(node_, clamp32(start), clamp32(end)));
}

TreeCursor::~TreeCursor() { ts_tree_cursor_delete(&cursor_); }

std::optional<Parser> Parser::make() {
  TSParser* p = ts_parser_new();
  if (!p) return std::nullopt;
  return Parser(p);
}

std::expected<void, std::string> Parser::set_language(const TSLanguage* language) {
  if (!language) return std::unexpected(std::string("no language"));
  if (!ts_parser_set_language(parser_.get(), language)) {
    return std::unexpected(
        fmt::format("language ABI {} outside supported {}..={}", ts_language_version(language),
                    TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION, TREE_SITTER_LANGUAGE_VERSION));
  }
  return {};
}

std::optional<Tree> Parser::parse(std::string_view text, const Tree* old) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  TSTree* tree = ts_parser_parse_string(parser_.get(), old ? old->get() : nullptr, text.data(),
                                        static_cast<std::uint32_t>(text.size()));
  if (!tree) return std::nullopt;
  return Tree(tree);
}

std::string QueryError::to_string() const {
  return fmt::format("Query error at {}:{}. {}", row, column, message);
}

std::string_view node_text(TSNode node, std::string_view text) noexcept {
  const std::size_t start = std::min<std::size_t>(ts_node_start_byte(node), text.size());
  const std::size_t end = std::clamp<std::size_t>(ts_node_end_byte(node), start, text.size());
  return text.substr(start, end - start);
}

namespace {

enum class TextOp : std::uint8_t { Eq, Match, AnyOf };

struct TextPredicate {
  TextOp op;
  bool negated;
  std::uint32_t capture;
  std::optional<std::uint32_t> other_capture;  // eq? against a capture
  std::string literal;                         // eq? against a string
  std::shared_ptr<const re2::RE2> regex;       // match?
  std::vector<std::string> values;             // any-of?
};

bool is_name_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '?' || c == '!';
}

QueryError error_at(std::string_view source, std::uint32_t offset, QueryErrorKind kind, std::string message) {
  offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(source.size()));
  QueryError e;
  e.kind = kind;
  e.offset = offset;
  const std::string_view before = source.substr(0, offset);
  e.row = 1 + static_cast<std::uint32_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  e.column = 1 + static_cast<std::uint32_t>(offset - line_start);
  e.message = std::move(message);
  return e;
}

// The name the runtime's error offset points at (a node type, field or
// capture), skipping a leading "@".
std::string_view name_at(std::string_view source, std::uint32_t offset) {
  std::size_t i = std::min<std::size_t>(offset, source.size());
  if (i < source.size() && source[i] == '@') ++i;
  std::size_t end = i;
  while (end < source.size() && is_name_byte(source[end])) ++end;
  return source.substr(i, end - i);
}

QueryError runtime_error(std::string_view source, std::uint32_t offset, TSQueryError type) {
  switch (type) {
    case TSQueryErrorNodeType:
      return error_at(source, offset, QueryErrorKind::NodeType,
                      fmt::format("Invalid node type {}", name_at(source, offset)));
    case TSQueryErrorField:
      return error_at(source, offset, QueryErrorKind::Field,
                      fmt::format("Invalid field name {}", name_at(source, offset)));
    case TSQueryErrorCapture:
      return error_at(source, offset, QueryErrorKind::Capture,
                      fmt::format("Invalid capture name {}", name_at(source, offset)));
    case TSQueryErrorStructure:
      return error_at(source, offset, QueryErrorKind::Structure, "Impossible pattern");
    case TSQueryErrorLanguage:
      return error_at(source, offset, QueryErrorKind::Language, "Invalid language");
    default:
      return error_at(source, offset, QueryErrorKind::Syntax, "Invalid syntax");
  }
}

// The runtime (tree-sitter 0.20) builds a pattern as a list of steps and a
// quantifier as a link from the pattern's first step to the step after it.
// It follows those links without bounds: a quantifier on a pattern whose
// first step carries one already (a second quantifier, "_??", or a group
// such as "((string)?)?" at any depth) makes it loop for ever or read past
// the list, and a group that holds no step ("((d?))", whose only member is
// a predicate) makes it write past the list. It also recurses once per
// nested pattern, so deep enough nesting overflows the stack.
//
// `FormCheck` reads the source as the runtime does and refuses those forms,
// and anything it cannot follow, before the runtime sees the source; it
// errs on the side of refusing: a quantifier on a group or alternation
// whose first step may be quantified is refused even where the runtime
// would cope. What it lets through is well-formed to the runtime's grammar
// up to node names, field names and predicates, which the runtime checks.
// It also refuses more than kMaxCaptureNames different capture names: the
// runtime's time and memory grow with their square. It is a fast first
// filter: what it lets through is still compiled in a child first.
class FormCheck {
 public:
  struct Refusal {
    std::uint32_t offset;
    std::string message;
    QueryErrorKind kind = QueryErrorKind::Syntax;
  };

  explicit FormCheck(std::string_view source) : s_(source) {}

  std::optional<Refusal> first_refusal() {
    skip_blanks();
    while (!refusal_ && i_ < s_.size()) {
      pattern(0);
      skip_blanks();
    }
    return std::move(refusal_);
  }

 private:
  static constexpr int kMaxDepth = 100;

  // What a parsed pattern is to a quantifier put after it.
  struct Shape {
    bool has_step = false;           // a node, wildcard or string: the runtime made a step
    bool starts_quantified = false;  // its first step may carry a quantifier's link
  };

  static bool is_ident_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  }

  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool done() const { return refusal_.has_value(); }

  void refuse(std::size_t offset, std::string message, QueryErrorKind kind = QueryErrorKind::Syntax) {
    if (!refusal_)
      refusal_ = Refusal{static_cast<std::uint32_t>(std::min(offset, s_.size())), std::move(message), kind};
  }
  void refuse_syntax() { refuse(i_, "Invalid syntax"); }

  void skip_blanks() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == ';') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++i_;
      } else {
        break;
      }
    }
  }

  // An identifier from its first byte: the runtime's name characters, which
  // include '.', '?' and '!' after the first. Its text, empty when there is none.
  std::string_view identifier() {
    if (i_ >= s_.size() || !is_ident_start(s_[i_])) return {};
    const std::size_t start = i_;
    while (i_ < s_.size() && is_name_byte(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

  // A string from its opening quote; a line feed or the end inside it is an error.
  void string() {
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n') i_ += s_[i_] == '\\' ? 2 : 1;
    if (!at('"')) return refuse_syntax();
    ++i_;
  }

  // The arguments of a predicate after its name, up to and with its ')'.
  void predicate_arguments() {
    for (;;) {
      skip_blanks();
      if (at(')')) {
        ++i_;
        return;
      }
      if (at('@')) {
        ++i_;
        if (identifier().empty()) return refuse_syntax();
      } else if (at('"')) {
        string();
        if (done()) return;
      } else if (identifier().empty()) {
        return refuse_syntax();
      }
    }
  }

  // The members of a group or the children of a node, up to and with the
  // closing ')'; anchors ('.') may stand between them and, in a node,
  // negated fields ("!name"). Whether any member made a step, and whether
  // the first that did may start with a quantifier's link.
  Shape members(int depth, bool in_node) {
    Shape shape;
    for (;;) {
      skip_blanks();
      if (at(')')) {
        ++i_;
        return shape;
      }
      if (at('.')) {
        ++i_;
        continue;
      }
      if (in_node && at('!')) {
        ++i_;
        if (identifier().empty()) refuse_syntax();
        if (done()) return shape;
        continue;
      }
      const Shape member = pattern(depth + 1);
      if (done()) return shape;
      if (member.has_step && !shape.has_step) shape.starts_quantified = member.starts_quantified;
      shape.has_step = shape.has_step || member.has_step;
    }
  }

  Shape pattern(int depth) {
    skip_blanks();
    const std::size_t start = i_;
    if (depth > kMaxDepth) {
      refuse(start, fmt::format("Invalid syntax: patterns nested more than {} deep", kMaxDepth));
      return {};
    }
    Shape shape;
    if (i_ >= s_.size()) {
      refuse_syntax();
      return {};
    }
    const char c = s_[i_];
    if (c == '[') {
      ++i_;
      bool any = false;
      for (;;) {
        skip_blanks();
        if (at(']')) {
          ++i_;
          break;
        }
        const std::size_t branch = i_;
        const Shape b = pattern(depth + 1);
        if (done()) return {};
        if (!b.has_step) {
          refuse(branch, "Invalid syntax: an alternative without a node");
          return {};
        }
        any = true;
        shape.starts_quantified = shape.starts_quantified || b.starts_quantified;
      }
      if (!any) {
        refuse(start, "Invalid syntax: an empty alternation");
        return {};
      }
      shape.has_step = true;
    } else if (c == '(') {
      ++i_;
      skip_blanks();
      if (at('(') || at('"') || at('[')) {
        shape = members(depth, false);
        if (done()) return {};
        if (!shape.has_step) {
          refuse(start, "Invalid syntax: a group without a node");
          return {};
        }
      } else if (at('#') || at('.')) {
        ++i_;
        if (identifier().empty()) refuse_syntax();
        if (!done()) predicate_arguments();
        return {};  // no quantifier or capture belongs to a predicate
      } else {
        const std::string_view name = identifier();
        if (name.empty()) {
          refuse_syntax();
          return {};
        }
        if (name.back() == '?' || name.back() == '!') {  // a predicate without its '#'
          predicate_arguments();
          return {};
        }
        skip_blanks();
        if (at('/')) {  // supertype/subtype
          ++i_;
          if (identifier().empty()) {
            refuse_syntax();
            return {};
          }
        }
        members(depth, true);
        if (done()) return {};
        shape.has_step = true;
      }
    } else if (c == '_') {
      ++i_;  // the wildcard is this one byte, whatever follows
      shape.has_step = true;
    } else if (c == '"') {
      string();
      if (done()) return {};
      shape.has_step = true;
    } else if (is_ident_start(c)) {
      identifier();
      skip_blanks();
      if (!at(':')) {
        refuse_syntax();
        return {};
      }
      ++i_;
      shape = pattern(depth + 1);
      if (done()) return {};
      if (!shape.has_step) {
        refuse(start, "Invalid syntax: a field without a node");
        return {};
      }
    } else {
      refuse_syntax();
      return {};
    }

    bool quantified = false;
    for (;;) {
      skip_blanks();
      if (at('?') || at('*') || at('+')) {
        if (quantified) {
          refuse(i_, "Invalid syntax: a quantifier after a quantifier");
          return {};
        }
        if (shape.starts_quantified) {
          refuse(i_, "Invalid syntax: a quantifier on a group that starts with a quantified pattern");
          return {};
        }
        quantified = true;
        // '+' repeats the pattern with a step after it, and leaves its first step alone.
        shape.starts_quantified = s_[i_] != '+';
        ++i_;
      } else if (at('@')) {
        const std::size_t capture = i_++;
        const std::string_view name = identifier();
        if (name.empty()) {
          refuse_syntax();
          return {};
        }
        if (capture_names_.insert(name).second && capture_names_.size() > kMaxCaptureNames) {
          refuse(capture, fmt::format("Refused: more than {} capture names", kMaxCaptureNames),
                 QueryErrorKind::Refused);
          return {};
        }
      } else {
        return shape;
      }
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::optional<Refusal> refusal_;
  std::unordered_set<std::string_view> capture_names_;
};

}  // namespace

struct Query::Pattern {
  std::vector<TextPredicate> text;
  std::vector<Property> properties;
  std::vector<GeneralPredicate> general;
};

Query::Query() noexcept = default;
Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;
Query::~Query() = default;

std::expected<Query, QueryError> Query::make(const TSLanguage* language, std::string_view source) {
  if (source.size() > kMaxQueryBytes) {
    return std::unexpected(error_at(source, 0, QueryErrorKind::Refused,
                                    fmt::format("Refused: longer than {} bytes", kMaxQueryBytes)));
  }
  if (!language) return std::unexpected(error_at(source, 0, QueryErrorKind::Language, "Invalid language"));
  if (auto refusal = FormCheck(source).first_refusal()) {
    return std::unexpected(error_at(source, refusal->offset, refusal->kind, std::move(refusal->message)));
  }
  // The runtime sees a source here only after it compiled in a child; one it
  // rejects there is reported from there (compiled here, some rejected
  // sources would also leak a few bytes).
  const TrialVerdict verdict = trial_compile(language, source);
  if (verdict.outcome == TrialVerdict::Outcome::Refused)
    return std::unexpected(error_at(source, 0, QueryErrorKind::Refused, "Refused: " + verdict.reason));
  std::uint32_t offset = verdict.offset;
  TSQueryError type = verdict.error;
  if (verdict.outcome == TrialVerdict::Outcome::Fails)
    return std::unexpected(runtime_error(source, offset, type));
  TSQuery* raw =
      ts_query_new(language, source.data(), static_cast<std::uint32_t>(source.size()), &offset, &type);
  if (!raw) return std::unexpected(runtime_error(source, offset, type));

  Query q;
  q.query_.reset(raw);
  const std::uint32_t patterns = ts_query_pattern_count(raw);
  q.patterns_.resize(patterns);
  for (std::uint32_t p = 0; p < patterns; ++p) {
    std::uint32_t count = 0;
    const TSQueryPredicateStep* steps = ts_query_predicates_for_pattern(raw, p, &count);
    const std::uint32_t at = ts_query_start_byte_for_pattern(raw, p);
    auto fail = [&](std::string message) {
      return std::unexpected(error_at(source, at, QueryErrorKind::Predicate, std::move(message)));
    };
    std::uint32_t i = 0;
    while (i < count) {
      std::uint32_t end = i;
      while (end < count && steps[end].type != TSQueryPredicateStepTypeDone) ++end;
      if (end == i) {
        ++i;
        continue;
      }
      if (steps[i].type != TSQueryPredicateStepTypeString) {
        return fail("Invalid predicate: the predicate name must come first");
      }
      std::uint32_t len = 0;
      const char* name_ptr = ts_query_string_value_for_id(raw, steps[i].value_id, &len);
      const std::string name(name_ptr, len);
      std::vector<PredicateArg> args;
      for (std::uint32_t k = i + 1; k < end; ++k) {
        if (steps[k].type == TSQueryPredicateStepTypeCapture) {
          args.emplace_back().value.emplace<0>(steps[k].value_id);
        } else {
          const char* s = ts_query_string_value_for_id(raw, steps[k].value_id, &len);
          args.emplace_back().value.emplace<1>(s, len);
        }
      }
      i = end + 1;

      auto strings_after = [&](std::size_t from) {
        return std::all_of(args.begin() + static_cast<std::ptrdiff_t>(from), args.end(),
                           [](const PredicateArg& a) { return !a.is_capture(); });
      };
      const bool negated = name.starts_with("not-");
      const std::string_view base = negated ? std::string_view(name).substr(4) : std::string_view(name);
      Pattern& pattern = q.patterns_[p];
      if (base == "eq?") {
        if (args.size() != 2) {
          return fail(fmt::format("Invalid predicate #{} expects 2 arguments, got {}", name, args.size()));
        }
        if (!args[0].is_capture())
          return fail(fmt::format("Invalid predicate #{}: the first argument must be a capture", name));
        TextPredicate t{TextOp::Eq, negated, std::get<0>(args[0].value), {}, {}, {}, {}};
        if (args[1].is_capture()) {
          t.other_capture = std::get<0>(args[1].value);
        } else {
          t.literal = std::get<1>(args[1].value);
        }
        pattern.text.push_back(std::move(t));
      } else if (base == "match?") {
        if (args.size() != 2) {
          return fail(fmt::format("Invalid predicate #{} expects 2 arguments, got {}", name, args.size()));
        }
        if (!args[0].is_capture() || args[1].is_capture()) {
          return fail(fmt::format("Invalid predicate #{} expects a capture and a regular expression", name));
        }
        auto regex = std::make_shared<const re2::RE2>(std::get<1>(args[1].value), re2::RE2::Quiet);
        if (!regex->ok()) {
          return fail(fmt::format("Invalid predicate #{}: bad regular expression: {}", name, regex->error()));
        }
        pattern.text.push_back(
            {TextOp::Match, negated, std::get<0>(args[0].value), {}, {}, std::move(regex), {}});
      } else if (base == "any-of?") {
        if (args.size() < 2) {
          return fail(
              fmt::format("Invalid predicate #{} expects at least 2 arguments, got {}", name, args.size()));
        }
        if (!args[0].is_capture() || !strings_after(1)) {
          return fail(fmt::format("Invalid predicate #{} expects a capture and strings", name));
        }
        TextPredicate t{TextOp::AnyOf, negated, std::get<0>(args[0].value), {}, {}, {}, {}};
        for (std::size_t k = 1; k < args.size(); ++k) t.values.push_back(std::get<1>(args[k].value));
        pattern.text.push_back(std::move(t));
      } else if (name == "set!") {
        Property prop;
        std::size_t k = 0;
        if (!args.empty() && args[0].is_capture()) {
          prop.capture = std::get<0>(args[0].value);
          k = 1;
        }
        const std::size_t rest = args.size() - k;
        if (rest < 1 || rest > 2 || !strings_after(k)) {
          return fail(fmt::format(
              "Invalid predicate #set! expects a key and an optional value, got {} arguments", args.size()));
        }
        prop.key = std::get<1>(args[k].value);
        if (rest == 2) prop.value = std::get<1>(args[k + 1].value);
        pattern.properties.push_back(std::move(prop));
      } else {
        pattern.general.push_back({name, std::move(args)});
      }
    }
  }
  return q;
}

std::uint32_t Query::pattern_count() const noexcept { return ts_query_pattern_count(query_.get()); }
std::uint32_t Query::capture_count() const noexcept { return ts_query_capture_count(query_.get()); }

std::string_view Query::capture_name(std::uint32_t index) const noexcept {
  if (index >= capture_count()) return {};
  std::uint32_t len = 0;
  const char* s = ts_query_capture_name_for_id(query_.get(), index, &len);
  return {s, len};
}

std::optional<std::uint32_t> Query::capture_index(std::string_view name) const noexcept {
  const std::uint32_t n = capture_count();
  for (std::uint32_t i = 0; i < n; ++i) {
    if (capture_name(i) == name) return i;
  }
  return std::nullopt;
}

std::uint32_t Query::start_byte_for_pattern(std::uint32_t pattern) const noexcept {
  if (pattern >= pattern_count()) return 0;
  return ts_query_start_byte_for_pattern(query_.get(), pattern);
}

std::span<const Property> Query::property_settings(std::uint32_t pattern) const noexcept {
  if (pattern >= patterns_.size()) return {};
  return patterns_[pattern].properties;
}

std::span<const GeneralPredicate> Query::general_predicates(std::uint32_t pattern) const noexcept {
  if (pattern >= patterns_.size()) return {};
  return patterns_[pattern].general;
}

bool Query::satisfies_text_predicates(const TSQueryMatch& match, std::string_view text) const {
  if (match.pattern_index >= patterns_.size()) return true;
  const std::span<const TSQueryCapture> captures(match.captures, match.capture_count);
  auto holds_for_each = [&](std::uint32_t capture, auto&& test) {
    for (const TSQueryCapture& c : captures) {
      if (c.index == capture && !test(node_text(c.node, text))) return false;
    }
    return true;
  };
  for (const TextPredicate& t : patterns_[match.pattern_index].text) {
    bool ok = true;
    switch (t.op) {
      case TextOp::Eq:
        ok = holds_for_each(t.capture, [&](std::string_view a) {
          if (!t.other_capture) return (a == t.literal) != t.negated;
          return holds_for_each(*t.other_capture, [&](std::string_view b) { return (a == b) != t.negated; });
        });
        break;
      case TextOp::Match:
        ok = holds_for_each(t.capture, [&](std::string_view a) {
          return re2::RE2::PartialMatch(re2::StringPiece(a.data(), a.size()), *t.regex) != t.negated;
        });
        break;
      case TextOp::AnyOf:
        ok = holds_for_each(t.capture, [&](std::string_view a) {
          const bool found = std::find(t.values.begin(), t.values.end(), a) != t.values.end();
          return found != t.negated;
        });
        break;
    }
    if (!ok) return false;
  }
  return true;
}

QueryCursor::QueryCursor() : cursor_(ts_query_cursor_new()) {
  ts_query_cursor_set_match_limit(cursor_.get(), kMatchLimit);
}

void QueryCursor::set_byte_range(std::uint64_t start, std::uint64_t end) noexcept {
  ts_query_cursor_set_byte_range(cursor_.get(), clamp32(start), clamp32(end));
}

void QueryCursor::exec(const Query& query, TSNode node, std::string_view text) noexcept {
  query_ = &query;
  text_ = text;
  ts_query_cursor_exec(cursor_.get(), query.get(), node);
}

std::optional<TSQueryMatch> QueryCursor::next_match() {
  if (!query_) return std::nullopt;
  TSQueryMatch match;
  while (!expired() && ts_query_cursor_next_match(cursor_.get(), &match)) {
    if (query_->satisfies_text_predicates(match, text_)) return match;
  }
  return std::nullopt;
}

std::optional<std::pair<TSQueryMatch, std::uint32_t>> QueryCursor::next_capture() {
  if (!query_) return std::nullopt;
  TSQueryMatch match;
  std::uint32_t index = 0;
  while (!expired() && ts_query_cursor_next_capture(cursor_.get(), &match, &index)) {
    if (query_->satisfies_text_predicates(match, text_)) return std::pair{match, index};
    ts_query_cursor_remove_match(cursor_.get(), match.id);
  }
  return std::nullopt;
}

}  // namespace synhl::ts
