// Recursive-descent parser of the filter language: one pass over the text,
// no token list. Recursion happens only for "(", "not" and "!", and is bounded
// by kMaxNesting; chains of and/or are built in loops.

#include "filter_query/parse.hpp"

#include "filter_query/number.hpp"
#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

#include <array>

namespace filter_query {

namespace {

using ExprPtr = std::unique_ptr<Expr>;

// Indexed by the value of CompareOp, so both must keep the same order. "==" parses to Eq and is
// therefore shown as "=".
constexpr std::array<std::string_view, 11> kOpTexts = {
    ":", "=", "!=", ">", "<", ">=", "<=", "like", "not like", "in", "not in",
};

constexpr bool is_ascii_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Characters after which a keyword ends.
constexpr bool is_boundary_char(char c) noexcept {
  switch (c) {
    case '!':
    case '"':
    case '\'':
    case '(':
    case ')':
    case ':':
    case '<':
    case '=':
    case '>':
    case '&':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

template <class T>
ExprPtr make(T node) {
  return std::make_unique<Expr>(Expr::Node(std::move(node)));
}

// Works on one cursor, pos_, which moves forward as text is consumed and back only when a supposed
// operator turns out to be a word. Control descends from parse_or through parse_and and
// parse_unary to parse_comparison, and a "(" leads back up to parse_or. A null result means that
// fail() has filled error_, so callers pass it on at once. An instance parses its text once, and
// the text must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The whole text as one or-expression, or nullptr with error() set.
  ExprPtr parse_query() {
    skip_ws();
    if (at_end()) return fail("expression");
    ExprPtr e = parse_or();
    if (!e) return nullptr;
    skip_ws();
    // The loops stopped at something that cannot continue the query: "a)" fails here at position
    // 1.
    if (!at_end()) return fail("end of input");
    return e;
  }

  ParseError take_error() { return std::move(error_); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;  // open "(", "not" and "!"
  ParseError error_;

  bool at_end() const noexcept { return pos_ >= text_.size(); }
  bool next_is(char c) const noexcept { return pos_ < text_.size() && text_[pos_] == c; }
  bool starts_with(std::string_view s) const noexcept { return text_.substr(pos_).starts_with(s); }

  void skip_ws() noexcept { pos_ += text::white_space_prefix(text_.substr(pos_)); }

  // True when the position `n` bytes ahead is the end, white space or a
  // boundary character.
  bool at_boundary(std::size_t n) const noexcept {
    const std::size_t p = pos_ + n;
    if (p >= text_.size()) return true;
    const char c = text_[p];
    if (static_cast<unsigned char>(c) < 0x80) return is_boundary_char(c) || is_ascii_space(c);
    return text::is_white_space(text::decode_per_byte(text_, p).cp);
  }

  // `word` (lower case) at the position in any ASCII letter case, as a whole word.
  bool at_keyword(std::string_view word) const noexcept {
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (ascii_lower(text_[pos_ + i]) != word[i]) return false;
    // Without this "order" would be read as "or" followed by "der".
    return at_boundary(word.size());
  }

  bool eat_keyword(std::string_view word) noexcept {
    if (!at_keyword(word)) return false;
    pos_ += word.size();
    return true;
  }

  // `word` exactly as written (the upper-case operator words), as a whole word.
  bool eat_exact(std::string_view word) noexcept {
    // The letter case counts, so "name like x" is three words while "name LIKE x" is a comparison.
    if (!starts_with(word) || !at_boundary(word.size())) return false;
    pos_ += word.size();
    return true;
  }

  // Records the error at the current position. The null return value converts to an empty ExprPtr,
  // so a method can fail in one return statement.
  std::nullptr_t fail(std::string expected) {
    error_.expected = std::move(expected);
    error_.pos = pos_;
    if (at_end()) {
      error_.found = "end of input";
    } else {
      const auto d = text::decode_per_byte(text_, pos_);
      error_.found = "'";
      // An ill-formed byte decodes to the replacement character and is shown as such, which keeps
      // the message well-formed UTF-8.
      if (d.cp == text::replacement)
        text::append_utf8(error_.found, d.cp);
      else
        error_.found.append(text_.substr(pos_, d.len));
      error_.found += "'";
    }
    return nullptr;
  }

  // End of the bare word starting at the position: it stops at white space,
  // "!", quotes, parentheses, "<", "=", ">", "&&", "||", and in a field also
  // at ":", in a list value also at ",".
  std::size_t word_end(bool field, bool in_list) const noexcept {
    std::size_t i = pos_;
    while (i < text_.size()) {
      const char c = text_[i];
      if (static_cast<unsigned char>(c) >= 0x80) {
        const auto d = text::decode_per_byte(text_, i);
        if (text::is_white_space(d.cp)) return i;
        i += d.len;
        continue;
      }
      switch (c) {
        case '!':
        case '"':
        case '\'':
        case '(':
        case ')':
        case '<':
        case '=':
        case '>':
          return i;
        case ':':
          // A colon splits only a field, so "a:b:c" is field a with the value "b:c".
          if (field) return i;
          break;
        case ',':
          if (in_list) return i;
          break;
        case '&':
        case '|':
          // A lone "&" or "|" belongs to the word, as in "a&b".
          if (i + 1 < text_.size() && text_[i + 1] == c) return i;
          break;
        default:
          if (is_ascii_space(c)) return i;
      }
      ++i;
    }
    return i;
  }

  // Takes and-chains as operands, so and binds tighter: "a or b c" becomes Or(a, And(b, c)). The
  // loop makes the tree lean left, so a long chain costs no recursion.
  ExprPtr parse_or() {
    ExprPtr left = parse_and();
    if (!left) return nullptr;
    for (;;) {
      skip_ws();
      if (!starts_with("||") && !at_keyword("or")) return left;
      pos_ += 2;
      skip_ws();
      if (at_end()) return left;  // a trailing or is ignored
      ExprPtr right = parse_and();
      if (!right) return nullptr;
      left = make(Expr::Or{std::move(left), std::move(right)});
    }
  }

  ExprPtr parse_and() {
    ExprPtr left = parse_unary();
    if (!left) return nullptr;
    for (;;) {
      skip_ws();
      if (starts_with("&&") || at_keyword("and")) {
        pos_ += next_is('&') ? 2 : 3;
        skip_ws();
        if (at_end()) return left;  // a trailing and is ignored
      } else if (at_end() || starts_with("||") || at_keyword("or") || starts_with("!=")) {
        // Left for the caller: or is joined one level up, and "!=" must not pass for the start of
        // a negation.
        return left;
      } else {
        switch (text_[pos_]) {
          case ')':
          case ':':
          case '<':
          case '=':
          case '>':
            // None of these can begin an operand. A ")" may close a group opened by parse_unary;
            // otherwise a caller reports the character as unexpected.
            return left;
          default:
            break;
        }
      }
      ExprPtr right = parse_unary();  // side by side means and
      if (!right) return nullptr;
      left = make(Expr::And{std::move(left), std::move(right)});
    }
  }

  // Counts one more open level, which the caller takes back after the operand. The 256th level is
  // accepted and the 257th fails. A refused level stays counted, which has no effect as the parse
  // ends there.
  bool enter() {
    if (++depth_ <= kMaxNesting) return true;
    fail("at most " + std::to_string(kMaxNesting) + " levels of nesting");
    return false;
  }

  ExprPtr parse_unary() {
    skip_ws();
    const bool word_not = at_keyword("not");
    if (word_not || (next_is('!') && !starts_with("!="))) {
      if (!enter()) return nullptr;
      pos_ += word_not ? 3 : 1;
      skip_ws();
      // Calling parse_unary rather than parse_or binds the negation to one operand: "not a b" is
      // And(Not(a), b).
      ExprPtr operand = parse_unary();
      --depth_;
      if (!operand) return nullptr;
      return make(Expr::Not{std::move(operand)});
    }
    if (next_is('(')) {
      if (!enter()) return nullptr;
      ++pos_;
      skip_ws();
      ExprPtr inner = parse_or();
      --depth_;
      if (!inner) return nullptr;
      skip_ws();
      if (!next_is(')')) return fail("closing ')'");
      ++pos_;
      return inner;
    }
    if (at_end() || next_is(')')) return fail("expression");
    return parse_comparison();
  }

  ExprPtr parse_comparison() {
    std::string field;
    if (next_is('"') || next_is('\'')) {
      field = parse_quoted();
    } else {
      const std::size_t end = word_end(true, false);
      if (end == pos_) return fail("identifier or text");
      field.assign(text_.substr(pos_, end - pos_));
      pos_ = end;
    }
    // The position just after the field. If no operator follows, going back here lets parse_and
    // read the rest as further operands: in "a NOT b" the NOT is first tried as part of an
    // operator, then read again as the negation of b.
    const std::size_t rewind = pos_;
    skip_ws();

    CompareOp op;
    bool symbol = true;
    // Two-character operators are tried first, or ">=5" would be read as ">" and then fail on "=".
    if (starts_with("==")) {
      op = CompareOp::Eq, pos_ += 2;
    } else if (starts_with("!=")) {
      op = CompareOp::Ne, pos_ += 2;
    } else if (starts_with(">=")) {
      op = CompareOp::Ge, pos_ += 2;
    } else if (starts_with("<=")) {
      op = CompareOp::Le, pos_ += 2;
    } else if (next_is(':')) {
      op = CompareOp::Contains, ++pos_;
    } else if (next_is('<')) {
      op = CompareOp::Lt, ++pos_;
    } else if (next_is('=')) {
      op = CompareOp::Eq, ++pos_;
    } else if (next_is('>')) {
      op = CompareOp::Gt, ++pos_;
    } else {
      symbol = false;
      bool negated = false;
      if (eat_exact("NOT")) {
        negated = true;
        skip_ws();
      }
      if (eat_exact("LIKE")) {
        op = negated ? CompareOp::NotLike : CompareOp::Like;
      } else if (eat_exact("IN")) {
        skip_ws();
        // IN without a list is an ordinary word, so "x IN y" gives the words x, IN and y.
        if (!next_is('(')) {
          pos_ = rewind;
          return make(Expr::Term{std::move(field)});
        }
        return parse_list(std::move(field), negated ? CompareOp::NotIn : CompareOp::In);
      } else {
        pos_ = rewind;
        return make(Expr::Term{std::move(field)});
      }
    }

    skip_ws();
    if (at_end()) {
      // A symbol at the end, as in "cpu >", is no error; flatten later leaves the unfinished
      // comparison out.
      if (symbol) return make(Expr::Partial{std::move(field), op});
      pos_ = rewind;  // LIKE at the end is read again as words
      return make(Expr::Term{std::move(field)});
    }
    // An unquoted keyword or a parenthesis is no value, so "cpu > and x" is an error, while a
    // quoted "and" is plain text.
    if (next_is('(') || next_is(')') || at_keyword("and") || at_keyword("or") || at_keyword("not"))
      return fail("value after '" + std::string(op_text(op)) + "'");
    auto value = parse_value(false);
    if (!value) return nullptr;
    return make(Expr::Compare{std::move(field), op, std::move(*value)});
  }

  // Expects the position at the "(". An empty list and a comma before the ")" are both accepted:
  // "x IN (1,2,)" holds two values.
  ExprPtr parse_list(std::string field, CompareOp op) {
    ++pos_;  // "("
    Value::List values;
    for (;;) {
      skip_ws();
      if (next_is(')')) {
        ++pos_;
        break;
      }
      auto value = parse_value(true);
      if (!value) return nullptr;
      values.push_back(std::move(*value));
      skip_ws();
      if (next_is(',')) {
        ++pos_;
      } else if (!next_is(')')) {
        return fail("',' or ')'");
      }
    }
    return make(Expr::Compare{std::move(field), op, Value{std::move(values)}});
  }

  // Quotes come first, so a quoted 5 or null stays text; then the keywords, then numbers, and
  // whatever is left is text. An empty result means that error_ is set.
  std::optional<Value> parse_value(bool in_list) {
    skip_ws();
    if (next_is('"') || next_is('\'')) return Value{parse_quoted()};
    if (eat_keyword("null")) return Value{Value::Null{}};
    if (eat_keyword("true")) return Value{true};
    if (eat_keyword("false")) return Value{false};
    const std::size_t end = word_end(false, in_list);
    if (end == pos_) {
      fail("value");
      return std::nullopt;
    }
    const std::string_view word = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (word.find(':') == std::string_view::npos) {
      // From here on the number is kept but not its spelling: 007 is later shown as "7" and 1.50
      // as "1.5".
      if (auto number = parse_number(word)) return Value{*number};
    }
    return Value{std::string(word)};
  }

  // Quoted text from the opening quote up to the same quote or the end. A
  // backslash takes the next character; \n, \r and \t are controls.
  std::string parse_quoted() {
    // The caller has checked that a quote stands here. Only the same character closes the text, so
    // the other kind may appear inside.
    const char quote = text_[pos_++];
    std::string out;
    while (!at_end()) {
      const char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        break;
      }
      if (c != '\\') {
        out.push_back(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) break;  // a backslash at the very end is dropped
      // Length of the whole character, so that a backslash before a multi-byte one copies and
      // skips all its bytes.
      const std::size_t len = text::decode_per_byte(text_, pos_).len;
      switch (text_[pos_]) {
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        default:
          out.append(text_.substr(pos_, len));
      }
      pos_ += len;
    }
    return out;
  }
};

// Moves the children of `e` onto `stack`.
void take_children(Expr& e, std::vector<ExprPtr>& stack) {
  if (auto* a = std::get_if<Expr::And>(&e.node)) {
    if (a->left) stack.push_back(std::move(a->left));
    if (a->right) stack.push_back(std::move(a->right));
  } else if (auto* o = std::get_if<Expr::Or>(&e.node)) {
    if (o->left) stack.push_back(std::move(o->left));
    if (o->right) stack.push_back(std::move(o->right));
  } else if (auto* n = std::get_if<Expr::Not>(&e.node)) {
    if (n->operand) stack.push_back(std::move(n->operand));
  }
}

bool has_children(const Expr& e) noexcept {
  return std::holds_alternative<Expr::And>(e.node) || std::holds_alternative<Expr::Or>(e.node) ||
         std::holds_alternative<Expr::Not>(e.node);
}

}  // namespace

std::string_view op_text(CompareOp op) noexcept { return kOpTexts[static_cast<std::size_t>(op)]; }

void Value::append_display(std::string& out) const {
  // The case numbers follow the order of the alternatives in Value::data, so reordering the
  // variant means changing them here. The parser puts no list inside a list, so for parsed values
  // the recursion is one level deep.
  switch (data.index()) {
    case 0:
      out += std::get<0>(data);
      break;
    case 1:
      append_number(out, std::get<1>(data));
      break;
    case 2:
      out += std::get<2>(data) ? "true" : "false";
      break;
    case 3:
      out += "null";
      break;
    default: {
      bool first = true;
      for (const Value& v : std::get<List>(data)) {
        if (!first) out.push_back(',');
        first = false;
        v.append_display(out);
      }
    }
  }
}

std::string Value::display() const {
  std::string s;
  append_display(s);
  return s;
}

// Children are released from an explicit stack, so a deep tree never
// recurses: each node popped has had its own children taken first.
Expr::~Expr() {
  if (!has_children(*this)) return;
  std::vector<ExprPtr> stack;
  take_children(*this, stack);
  while (!stack.empty()) {
    ExprPtr node = std::move(stack.back());
    stack.pop_back();
    // When node is destroyed at the end of this turn its child pointers are null, so its own
    // destructor finds nothing more to release.
    take_children(*node, stack);
  }
}

Expr& Expr::operator=(Expr&& other) noexcept {
  if (this != &other) {
    // The old tree must live until the assignment is done, because other may be a node inside it,
    // as when a tree is replaced by its own left child.
    Expr old(std::move(node));  // released without recursion
    node = std::move(other.node);
  }
  return *this;
}

std::string ParseError::display() const {
  return "parse error at pos " + std::to_string(pos) + ": expected " + expected + ", found " + found;
}

std::optional<std::string_view> Filter::value_of(std::string_view field) const {
  // Searches from the back, so in "a:1 a:2" the value of a is "2". Parsed fields are stored in
  // lower case, so field must be too. The view is valid only while that comparison stays unchanged
  // in this filter.
  for (auto it = comparisons.rbegin(); it != comparisons.rend(); ++it)
    if (it->field == field) return it->value;
  return std::nullopt;
}

std::expected<Expr, ParseError> parse_expr(std::string_view text) {
  Parser parser(text);
  ExprPtr root = parser.parse_query();
  if (!root) return std::unexpected(parser.take_error());
  return std::move(*root);
}

void flatten(const Expr& expr, Filter& out) {
  // An explicit stack instead of recursion, as a long and-chain makes a tree about as deep as it
  // has operands.
  std::vector<const Expr*> stack{&expr};
  while (!stack.empty()) {
    const Expr* e = stack.back();
    stack.pop_back();
    if (!e) continue;  // a moved-from child
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          // A Partial matches no branch and adds nothing. "status:up or not b" gives one
          // comparison and the word b.
          if constexpr (std::is_same_v<T, Expr::Compare>) {
            // The field is lower-cased, while text values and words keep their letter case.
            out.comparisons.push_back({text::lower(n.field), std::string(op_text(n.op)), n.value.display()});
          } else if constexpr (std::is_same_v<T, Expr::Term>) {
            out.words.push_back(n.text);
          } else if constexpr (std::is_same_v<T, Expr::And> || std::is_same_v<T, Expr::Or>) {
            stack.push_back(n.right.get());  // left is visited first
            stack.push_back(n.left.get());
          } else if constexpr (std::is_same_v<T, Expr::Not>) {
            stack.push_back(n.operand.get());
          }
        },
        e->node);
  }
}

std::expected<Filter, std::string> parse(std::string_view query) {
  const std::string_view text = text::trim(query);
  // Handled before the parser, which would report a blank text as an error.
  if (text.empty()) return Filter{};
  Parser parser(text);
  ExprPtr root = parser.parse_query();
  if (!root) return std::unexpected(parser.take_error().display());
  Filter filter;
  flatten(*root, filter);
  return filter;
}

}  // namespace filter_query
