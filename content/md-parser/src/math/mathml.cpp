// MathML of formula trees and the HTML span around it.

#include <algorithm>
#include <string>
#include <variant>

#include "encoding/url.hpp"
#include "math/internal.hpp"
#include "md_parser/math.hpp"
#include "text/space.hpp"

namespace md_parser::math {

namespace {

// Holds views only, so the text behind a value must live until open() has copied it out.
struct Attribute {
  std::string_view name, value;
};

// Appends markup to the caller's string by walking the tree depth first. Each node comes out as
// exactly one element, which is why sequences are wrapped in mrow: msup, mfrac, munderover and the
// like tell their children apart by position. No stack tracks the tags, so a method that opens one
// must close it before every return.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Overload resolution on the alternative held in n.kind picks the write() to run; a new kind of
  // node needs its own overload.
  void node(const MathNode& n) {
    std::visit([this](const auto& k) { write(k); }, n.kind);
  }

  // Defined below the class, after the lookup functions it uses.
  void call(std::string_view name, const std::vector<MathNode>& args);

 private:
  std::string& out_;

  // Only attribute values are escaped. Tags and attribute names go out as they are, so pass
  // literals.
  void open(std::string_view tag, std::initializer_list<Attribute> attributes = {}) {
    out_ += '<';
    out_ += tag;
    for (const Attribute& a : attributes) {
      out_ += ' ';
      out_ += a.name;
      out_ += "=\"";
      encoding::append_escaped_html(out_, a.value);
      out_ += '"';
    }
    out_ += '>';
  }
  void close(std::string_view tag) {
    out_ += "</";
    out_ += tag;
    out_ += '>';
  }
  void token(std::string_view tag, std::string_view text) {
    open(tag);
    encoding::append_escaped_html(out_, text);
    close(tag);
  }
  void mi(std::string_view t) { token("mi", t); }
  void mo(std::string_view t) { token("mo", t); }

  // <tag>⟨a⟩⟨b⟩…</tag>
  template <class... Nodes>
  void element(std::string_view tag, const Nodes&... children) {
    open(tag);
    (node(children), ...);
    close(tag);
  }

  // mo("("), ⟨a1⟩, mo(","), ⟨a2⟩, …, mo(")")
  void arguments(const std::vector<MathNode>& args) {
    mo("(");
    separated(args);
    mo(")");
  }
  // ⟨a1⟩, mo(","), ⟨a2⟩, …
  void separated(const std::vector<MathNode>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) mo(",");
      node(args[i]);
    }
  }
  // mtable(mtr(mtd(⟨a1⟩), mtd(⟨a2⟩), …)) of one row.
  void row(const std::vector<MathNode>& cells) {
    // The caller opens and closes the mtable, so that a nested list can put several rows into one
    // table.
    open("mtr");
    for (const MathNode& c : cells) element("mtd", c);
    close("mtr");
  }

  void write(const MathNode::Equation& e) {
    // A lone member needs no mrow, being one element already.
    if (e.members.size() == 1) return node(e.members[0]);
    open("mrow");
    for (std::size_t i = 0; i < e.members.size(); ++i) {
      if (i > 0) mo("=");
      node(e.members[i]);
    }
    close("mrow");
  }
  // A group adds no tag or fence of its own.
  void write(const MathNode::Group& g) { node(*g.inner); }
  void write(const MathNode::Identifier& id) { mi(symbol(id.text)); }
  void write(const MathNode::Number& n) { token("mn", n.text); }
  void write(const MathNode::Unary& u) {
    if (u.prefix) {
      open("mrow");
      mo(u.op == "not" ? kNot : std::string_view(u.op));
      node(*u.operand);
      close("mrow");
    } else if (u.op == "'") {
      // The prime is a superscript, while other postfix operators follow their operand on the
      // line.
      open("msup");
      node(*u.operand);
      mo(kPrime);
      close("msup");
    } else {
      open("mrow");
      node(*u.operand);
      mo(u.op);
      close("mrow");
    }
  }
  void write(const MathNode::Binary& b) {
    // These operators show as layout, so no mo is written: x^2 becomes msup with x and 2 as its
    // two children.
    if (b.op == "^" || b.op == "**") return element("msup", *b.left, *b.right);
    if (b.op == "_") return element("msub", *b.left, *b.right);
    if (b.op == "/") return element("mfrac", *b.left, *b.right);
    // An empty result means there is no shared symbol. An operator spelled in letters then goes
    // through the same lookup as identifiers, and other operators are written as typed.
    std::string_view s = shared_operator_symbol(b.op);
    if (s.empty()) s = all_letters(b.op) ? symbol(b.op) : std::string_view(b.op);
    open("mrow");
    node(*b.left);
    mo(s);
    node(*b.right);
    close("mrow");
  }
  void write(const MathNode::List& l) {
    if (l.braces) {
      open("mfenced", {{"open", "{"}, {"close", "}"}});
      for (const MathNode& item : l.items) node(item);
      close("mfenced");
      return;
    }
    open("mfenced", {{"open", "["}, {"close", "]"}});
    // A table needs every item to be a bracketed list: [[1,2],[3,4]] gives two rows of two cells,
    // while [[1,2],3] stays a flat list. The empty test comes first because all_of is true for an
    // empty range.
    const bool matrix = !l.items.empty() && std::ranges::all_of(l.items, [](const MathNode& item) {
      const auto* inner = item.as<MathNode::List>();
      return inner && !inner->braces;
    });
    if (matrix) {
      open("mtable");
      // The pointer can't be null here, since the test above found a list in every item.
      for (const MathNode& item : l.items) row(item.as<MathNode::List>()->items);
      close("mtable");
    } else {
      for (const MathNode& item : l.items) node(item);
    }
    close("mfenced");
  }
  void write(const MathNode::Call& c) { call(c.name, c.args); }
};

// An empty result means the name is not one of these operators; call() relies on that to go on to
// its next test.
constexpr std::string_view big_operator(std::string_view name) noexcept {
  if (name == "sum") return "\u2211";
  if (name == "prod") return "\u220F";
  if (name == "coprod") return "\u2210";
  return {};
}

constexpr std::string_view integral(std::string_view name) noexcept {
  if (name == "int") return "\u222B";
  if (name == "oint") return "\u222E";
  if (name == "iint") return "\u222C";
  if (name == "iiint") return "\u222D";
  return {};
}

// An empty `open` marks a name that has no fences.
struct Fences {
  std::string_view open, close;
};

constexpr Fences fences(std::string_view name) noexcept {
  if (name == "abs") return {"|", "|"};
  if (name == "norm") return {"\u2016", "\u2016"};
  if (name == "ceil") return {"\u2308", "\u2309"};
  if (name == "floor") return {"\u230A", "\u230B"};
  return {};
}

constexpr Fences matrix_fences(std::string_view name) noexcept {
  if (name == "pmatrix") return {"(", ")"};
  if (name == "bmatrix") return {"[", "]"};
  if (name == "vmatrix") return {"|", "|"};
  if (name == "Vmatrix") return {"\u2016", "\u2016"};
  return {};
}

// The tests run in order and the first match returns. A name such as sub, vec or log with too few
// arguments matches none of them and ends as an ordinary function at the bottom.
void Writer::call(std::string_view name, const std::vector<MathNode>& args) {
  const std::size_t n = args.size();
  // Primed names are taken first, so the base is not tested against the special names below.
  if (const auto primes = split_primes(name)) {
    open("mrow");
    open("msup");
    mi(symbol(primes->base));
    // All primes share one mo, so a count of 2 gives a single superscript holding two marks.
    open("mo");
    for (std::size_t i = 0; i < primes->count; ++i) out_ += kPrime;
    close("mo");
    close("msup");
    if (n > 0) arguments(args);
    close("mrow");
    return;
  }
  if (name == "sub" && n >= 2) return element("msub", args[0], args[1]);
  if (name == "sup" && n >= 2) return element("msup", args[0], args[1]);
  if (name == "subsup" && n >= 3) return element("msubsup", args[0], args[1], args[2]);
  if ((name == "vec" || name == "hat" || name == "bar") && n >= 1) {
    open("mover");
    node(args[0]);
    mo(name == "vec" ? "\u2192" : name == "hat" ? "^" : "\u00AF");
    close("mover");
    return;
  }
  // The arguments are body, lower limit, upper limit: the body comes first in the call but last in
  // the markup. Below three arguments the sign stands alone.
  if (const std::string_view s = big_operator(name); !s.empty()) {
    if (n <= 2) return mo(s);
    open("mrow");
    open("munderover");
    mo(s);
    node(args[1]);
    node(args[2]);
    close("munderover");
    node(args[0]);
    close("mrow");
    return;
  }
  // Same argument order as the sums, but one argument gives sign and body, and two add a lower
  // limit.
  if (const std::string_view s = integral(name); !s.empty()) {
    if (n == 0) return mo(s);
    open("mrow");
    if (n == 2) {
      // The lower limit alone, as a subscript.
      open("msub");
      mo(s);
      node(args[1]);
      close("msub");
    } else if (n >= 3) {
      open("msubsup");
      mo(s);
      node(args[1]);
      node(args[2]);
      close("msubsup");
    } else {
      mo(s);
    }
    node(args[0]);
    close("mrow");
    return;
  }
  // Here the part under the sign is args[0] and the body args[1], the reverse of sums and
  // integrals.
  if (name == "lim") {
    if (n <= 1) return mi("lim");
    open("mrow");
    open("munder");
    mo("lim");
    node(args[0]);
    close("munder");
    node(args[1]);
    close("mrow");
    return;
  }
  // The base comes first: log(2, x) sets 2 as the subscript and x in parentheses. With one
  // argument the general form at the end applies.
  if (name == "log" && n >= 2) {
    open("mrow");
    open("msub");
    mi("log");
    node(args[0]);
    close("msub");
    mo("(");
    node(args[1]);
    mo(")");
    close("mrow");
    return;
  }
  if (const Fences f = fences(name); !f.open.empty()) {
    open("mrow");
    mo(f.open);
    separated(args);
    mo(f.close);
    close("mrow");
    return;
  }
  if (name == "fact") {
    open("mrow");
    if (n >= 1) {
      node(args[0]);
      mo("!");
    }
    close("mrow");
    return;
  }
  if (name == "sqrt") {
    open("msqrt");
    for (const MathNode& a : args) node(a);
    close("msqrt");
    return;
  }
  if (name == "root") {
    // The call names the index first, but mroot wants the radicand first, so root(3, x) writes x
    // and then 3.
    if (n >= 2) return element("mroot", args[1], args[0]);
    open("mroot");
    close("mroot");
    return;
  }
  if (name == "binom") {
    if (n <= 1) return mi("binom");
    open("mfenced", {{"open", "("}, {"close", ")"}});
    // A fraction without its line stacks the two numbers inside the parentheses.
    open("mfrac", {{"linethickness", "0"}});
    node(args[0]);
    node(args[1]);
    close("mfrac");
    close("mfenced");
    return;
  }
  if (name == "matrix") {
    open("mtable");
    row(args);
    close("mtable");
    return;
  }
  if (const Fences f = matrix_fences(name); !f.open.empty()) {
    open("mfenced", {{"open", f.open}, {"close", f.close}});
    open("mtable");
    // All arguments form a single row, one cell each.
    row(args);
    close("mtable");
    close("mfenced");
    return;
  }
  // Any other name: without arguments it is written with no parentheses.
  open("mrow");
  mi(symbol(name));
  if (n > 0) arguments(args);
  close("mrow");
}

}  // namespace

std::string node_to_mathml(const MathNode& node) {
  std::string out;
  Writer(out).node(node);
  return out;
}

std::string function_mathml(std::string_view name, const std::vector<MathNode>& args) {
  std::string out;
  Writer(out).call(name, args);
  return out;
}

// Parsing comes first, so a failure returns the parser's error and no partial HTML. The trimmed
// source is kept in data-expression beside the markup made from it.
std::expected<std::string, std::string> render_html(std::string_view source, bool display) {
  const std::string_view trimmed = text::trim(source);
  auto tree = parse(trimmed);
  if (!tree) return std::unexpected(std::move(tree.error()));
  std::string out;
  out.reserve(2 * trimmed.size() + 256);
  out += "<span class=\"math-equation\" data-expression=\"";
  // Escaped because it stands inside a quoted attribute.
  encoding::append_escaped_html(out, trimmed);
  out += "\" data-editable=\"true\" contenteditable=\"false\"";
  if (display) out += " style=\"display: block;\"";
  out += "><math";
  if (display) out += " display=\"block\"";
  out += '>';
  Writer(out).node(*tree);
  out +=
      "</math><span class=\"math-edit-icon\" style=\"display: none;\">\u270F\uFE0F</span></span>";
  return out;
}

}  // namespace md_parser::math
