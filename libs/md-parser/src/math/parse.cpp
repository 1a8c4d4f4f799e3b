// The parser of the math language: recursive descent over the prepared
// source, operator chains built by precedence over two piles.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "math/internal.hpp"
#include "md_parser/math.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace md_parser::math {

namespace {

// Deeper trees fail: every writer recurses once per level.
constexpr unsigned kMaxLevels = 256;
constexpr std::string_view kTooDeep = "Expression nested too deeply";

// The characters replaced before parsing, with their replacements. Every
// replacement is ASCII, so one pass gives what one pass per character does.
constexpr std::pair<char32_t, std::string_view> kReplacements[] = {
    {0x2192, "->"},         {0x27FA, "Leftrightarrow"},
    {0x21D2, "Rightarrow"}, {0x21D4, "Leftrightarrow"},
    {0x21D0, "Leftarrow"},  {0x2264, "<="},
    {0x2265, ">="},         {0x2260, "!="},
    {0x2261, "equiv"},
};

// The trimmed source with the replacements made; `storage` holds it unless
// the source needs no change.
std::string_view prepare(std::string_view source, std::string& storage) {
  const std::string_view t = text::trim(source);
  std::size_t i = text::ascii_prefix(t);
  if (i == t.size()) return t;
  storage.reserve(t.size() + 16);
  storage.append(t.substr(0, i));
  while (i < t.size()) {
    const std::size_t ascii_end = text::ascii_prefix(t, i);
    storage.append(t.substr(i, ascii_end - i));
    i = ascii_end;
    if (i == t.size()) break;
    const text::Decoded d = text::decode(t, i);
    const auto* hit = std::ranges::find(kReplacements, d.cp, &std::pair<char32_t, std::string_view>::first);
    if (d.ok && hit != std::end(kReplacements))
      storage.append(hit->second);
    else
      storage.append(t.substr(i, d.len));
    i += d.len;
  }
  return storage;
}

constexpr bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_alnum(char c) noexcept { return is_letter(c) || is_digit(c); }

constexpr std::string_view kTwoCharOperators[] = {"->", "==", "!=", "<=", ">=", ":=", "&&", "||", "**"};
constexpr std::string_view kOneCharOperators = "*+-/:<>^_";
constexpr std::string_view kWordOperators[] = {
    "in",    "pm",    "mp",     "or",       "cup",      "cap",       "vee",        "and",           "notin",
    "wedge", "equiv", "approx", "subseteq", "supseteq", "Leftarrow", "Rightarrow", "Leftrightarrow"};

// A node with its number of levels (0 for leaves). Nodes are built on the
// heap once and move as pointers until a list takes them.
struct Sub {
  std::unique_ptr<MathNode> node;
  unsigned levels = 0;
};

using Result = std::expected<Sub, std::string>;

// The node is made in place on the heap: the kind moves once.
template <class Kind>
std::unique_ptr<MathNode> node_of(Kind&& kind) {
  return std::unique_ptr<MathNode>(new MathNode{std::forward<Kind>(kind)});
}

class Parser {
 public:
  explicit Parser(std::string_view source) : src_(source) {}

  // The whole formula; equation members do not nest, so the Equation adds
  // no level.
  std::expected<MathNode, std::string> parse_equation() {
    auto first = parse_expression();
    if (!first) return std::unexpected(std::move(first.error()));
    MathNode::Equation eq;
    eq.members.push_back(std::move(*first->node));
    for (;;) {
      skip_space();
      if (!at('=')) break;
      ++pos_;
      skip_space();
      auto next = parse_expression();
      if (!next) return std::unexpected(std::move(next.error()));
      eq.members.push_back(std::move(*next->node));
    }
    skip_space();
    if (pos_ < src_.size())
      return fail(fmt::format("Unexpected trailing token at position {}: {}", pos_, char_at(pos_)));
    return MathNode{std::move(eq)};
  }

 private:
  std::string_view src_;
  std::size_t pos_ = 0;
  // Levels known to stand above the position: the open groups, lists, calls
  // and prefix operators around it.
  unsigned enclosing_ = 0;

  // The piles of operator chains, kept across chains for their capacity.
  struct Operator {
    std::string_view op;
    int level;  // its precedence
  };
  struct Pair {
    std::string_view op;
    int level;
    Sub operand;
  };
  std::vector<Pair> pairs_;
  std::vector<Sub> operands_;
  std::vector<Operator> ops_;

  static std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
  }

  bool at(char c) const noexcept { return pos_ < src_.size() && src_[pos_] == c; }
  bool at(std::string_view s) const noexcept { return src_.substr(pos_).starts_with(s); }

  void skip_space() noexcept {
    while (pos_ < src_.size() && is_space(src_[pos_])) ++pos_;
  }

  // The character at p for a message: U+0000 at the end, U+FFFD for an
  // ill-formed sequence.
  std::string char_at(std::size_t p) const {
    std::string out;
    if (p >= src_.size())
      out.push_back('\0');
    else
      text::append_utf8(out, text::decode(src_, p).cp);
    return out;
  }

  // The run of ASCII letters at the position.
  std::string_view letter_run() const noexcept {
    std::size_t end = pos_;
    while (end < src_.size() && is_letter(src_[end])) ++end;
    return src_.substr(pos_, end - pos_);
  }

  // A node of `levels` levels below the enclosing ones.
  Result make(std::unique_ptr<MathNode> node, unsigned levels) const {
    if (enclosing_ + levels > kMaxLevels) return fail(std::string(kTooDeep));
    return Sub{std::move(node), levels};
  }

  // Opens a level around the position (a bracket, call or prefix operator).
  std::optional<std::unexpected<std::string>> enter() {
    if (enclosing_ + 1 > kMaxLevels) return fail(std::string(kTooDeep));
    ++enclosing_;
    return std::nullopt;
  }
  void leave() noexcept { --enclosing_; }

  // The binary operator at the position, consumed: two-character ones
  // first, then one-character ones, then words.
  std::optional<std::string_view> read_operator() noexcept {
    const std::string_view rest = src_.substr(pos_);
    if (rest.empty()) return std::nullopt;
    if (rest.size() >= 2) {
      const std::string_view two = rest.substr(0, 2);
      for (const std::string_view op : kTwoCharOperators)
        if (op[0] == two[0] && op[1] == two[1]) {
          pos_ += 2;
          return op;
        }
    }
    if (const std::size_t k = kOneCharOperators.find(rest[0]); k != std::string_view::npos) {
      ++pos_;
      return kOneCharOperators.substr(k, 1);
    }
    if (!is_letter(rest[0])) return std::nullopt;
    const std::string_view word = letter_run();
    for (const std::string_view op : kWordOperators)
      if (op.size() == word.size() && op == word) {
        pos_ += word.size();
        return op;
      }
    return std::nullopt;
  }

  Result parse_expression() {
    auto first = parse_unary();
    if (!first) return first;
    skip_space();
    // The (operator, operand) pairs of this chain sit above `base`; the
    // operands' own chains use the same pile above them and are gone again
    // when they return.
    const std::size_t base = pairs_.size();
    for (;;) {
      const auto op = read_operator();
      if (!op) break;
      skip_space();
      auto operand = parse_unary();
      if (!operand) return operand;
      pairs_.push_back({*op, precedence(*op), std::move(*operand)});
      skip_space();
    }
    if (pairs_.size() == base) return first;

    // Building nests no further chain, so the two piles start empty.
    operands_.clear();
    ops_.clear();
    operands_.push_back(std::move(*first));
    for (std::size_t i = base; i < pairs_.size(); ++i) {
      while (!ops_.empty() && ops_.back().level >= pairs_[i].level)
        if (auto reduced = reduce(); !reduced) return std::unexpected(std::move(reduced.error()));
      operands_.push_back(std::move(pairs_[i].operand));
      ops_.push_back({pairs_[i].op, pairs_[i].level});
    }
    pairs_.resize(base);
    while (!ops_.empty())
      if (auto reduced = reduce(); !reduced) return std::unexpected(std::move(reduced.error()));
    if (operands_.empty()) return fail("Expected expression");
    Sub result = std::move(operands_.back());
    operands_.pop_back();
    return result;
  }

  // Combines the two topmost operands with the topmost operator.
  std::expected<void, std::string> reduce() {
    if (operands_.empty()) return fail("Missing right operand");
    Sub right = std::move(operands_.back());
    operands_.pop_back();
    if (operands_.empty()) return fail("Missing left operand");
    Sub left = std::move(operands_.back());
    operands_.pop_back();
    if (ops_.empty()) return fail("Missing operator");
    const std::string_view op = ops_.back().op;
    ops_.pop_back();
    const unsigned levels = 1 + std::max(left.levels, right.levels);
    auto made =
        make(node_of(MathNode::Binary{std::string(op), std::move(left.node), std::move(right.node)}), levels);
    if (!made) return std::unexpected(std::move(made.error()));
    operands_.push_back(std::move(*made));
    return {};
  }

  Result parse_unary() {
    skip_space();
    std::string_view prefix;
    if (at('-'))
      prefix = "-";
    else if (letter_run() == "not")
      prefix = "not";
    else if (at('!'))
      prefix = "!";
    else if (at("++"))
      prefix = "++";
    if (!prefix.empty()) {
      pos_ += prefix.size();
      if (auto deep = enter()) return *deep;
      auto operand = parse_primary();
      if (!operand) return operand;
      leave();
      return make(node_of(MathNode::Unary{std::string(prefix), std::move(operand->node), true}),
                  operand->levels + 1);
    }
    auto primary = parse_primary();
    if (!primary) return primary;
    std::string_view postfix;
    if (at('!'))
      postfix = "!";
    else if (at("++"))
      postfix = "++";
    else if (at("--"))
      postfix = "--";
    else if (at('\''))
      postfix = "'";
    if (postfix.empty()) return primary;
    pos_ += postfix.size();
    return make(node_of(MathNode::Unary{std::string(postfix), std::move(primary->node), false}),
                primary->levels + 1);
  }

  Result parse_primary() {
    skip_space();
    if (pos_ >= src_.size())
      return fail(fmt::format("Expected primary expression but found {}", char_at(pos_)));
    const char c = src_[pos_];
    if (c == '(') {
      ++pos_;
      if (auto deep = enter()) return *deep;
      auto inner = parse_expression();
      if (!inner) return inner;
      if (!at(')')) return fail("Expected ')'");
      ++pos_;
      leave();
      return make(node_of(MathNode::Group{std::move(inner->node)}), inner->levels + 1);
    }
    if (c == '{' || c == '[') {
      ++pos_;
      if (auto deep = enter()) return *deep;
      auto list = parse_list(c == '{' ? '}' : ']', c == '{');
      if (!list) return list;
      leave();
      return make(std::move(list->node), list->levels);
    }
    if (is_letter(c)) {
      std::size_t ahead = pos_;
      while (ahead < src_.size() && (is_alnum(src_[ahead]) || src_[ahead] == '\'')) ++ahead;
      while (ahead < src_.size() && is_space(src_[ahead])) ++ahead;
      if (ahead < src_.size() && src_[ahead] == '(') return parse_call();
      auto name = parse_identifier();
      if (!name) return std::unexpected(std::move(name.error()));
      return Sub{node_of(MathNode::Identifier{std::string(*name)}), 0};
    }
    if (is_digit(c)) {
      const std::size_t start = pos_;
      while (pos_ < src_.size() && is_digit(src_[pos_])) ++pos_;
      if (at('.')) {
        ++pos_;
        while (pos_ < src_.size() && is_digit(src_[pos_])) ++pos_;
      }
      return Sub{node_of(MathNode::Number{std::string(src_.substr(start, pos_ - start))}), 0};
    }
    return fail(fmt::format("Expected primary expression but found {}", char_at(pos_)));
  }

  Result parse_call() {
    if (auto deep = enter()) return *deep;
    auto name = parse_identifier();
    if (!name) return std::unexpected(std::move(name.error()));
    if (at('(')) ++pos_;
    skip_space();
    MathNode::Call call{std::string(*name), {}};
    call.args.reserve(4);
    unsigned levels = 0;
    if (!at(')')) {
      for (;;) {
        auto arg = parse_expression();
        if (!arg) return arg;
        levels = std::max(levels, arg->levels);
        call.args.push_back(std::move(*arg->node));
        skip_space();
        if (!at(',') && !at(';')) break;
        ++pos_;
        skip_space();
      }
    }
    if (!at(')')) return fail("Expected ')'");
    ++pos_;
    leave();
    return make(node_of(std::move(call)), levels + 1);
  }

  // The items of a list after its opening bracket, up to `close`.
  Result parse_list(char close, bool braces) {
    skip_space();
    MathNode::List list{{}, braces};
    list.items.reserve(4);
    unsigned levels = 0;
    if (!at(close)) {
      for (;;) {
        auto item = parse_expression();
        if (!item) return item;
        levels = std::max(levels, item->levels);
        list.items.push_back(std::move(*item->node));
        skip_space();
        if (!at(',')) break;
        ++pos_;
        skip_space();
      }
    }
    if (!at(close)) return fail(fmt::format("Expected '{}'", close));
    ++pos_;
    return Sub{node_of(std::move(list)), levels + 1};
  }

  std::expected<std::string_view, std::string> parse_identifier() {
    if (pos_ >= src_.size() || !is_letter(src_[pos_]))
      return fail(fmt::format("Expected identifier but found {}", char_at(pos_)));
    const std::size_t start = pos_++;
    while (pos_ < src_.size() && (is_alnum(src_[pos_]) || src_[pos_] == '\'')) ++pos_;
    while (pos_ + 1 < src_.size() && src_[pos_] == '_' && is_alnum(src_[pos_ + 1])) {
      pos_ += 2;
      while (pos_ < src_.size() && is_alnum(src_[pos_])) ++pos_;
    }
    return src_.substr(start, pos_ - start);
  }
};

}  // namespace

std::expected<MathNode, std::string> parse(std::string_view source) {
  std::string storage;
  Parser parser(prepare(source, storage));
  return parser.parse_equation();
}

}  // namespace md_parser::math
