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

// Each element's name and its opening and closing tags, written whole.
struct Tag {
  // The attribute form of open builds its tag from name, while close writes the stored closing tag
  // for both forms, so the three texts of an entry must agree.
  std::string_view name, open, close;
};

constexpr Tag kMfenced{"mfenced", "<mfenced>", "</mfenced>"};
constexpr Tag kMfrac{"mfrac", "<mfrac>", "</mfrac>"};
constexpr Tag kMi{"mi", "<mi>", "</mi>"};
constexpr Tag kMn{"mn", "<mn>", "</mn>"};
constexpr Tag kMo{"mo", "<mo>", "</mo>"};
constexpr Tag kMover{"mover", "<mover>", "</mover>"};
constexpr Tag kMroot{"mroot", "<mroot>", "</mroot>"};
constexpr Tag kMrow{"mrow", "<mrow>", "</mrow>"};
constexpr Tag kMsqrt{"msqrt", "<msqrt>", "</msqrt>"};
constexpr Tag kMsub{"msub", "<msub>", "</msub>"};
constexpr Tag kMsubsup{"msubsup", "<msubsup>", "</msubsup>"};
constexpr Tag kMsup{"msup", "<msup>", "</msup>"};
constexpr Tag kMtable{"mtable", "<mtable>", "</mtable>"};
constexpr Tag kMtd{"mtd", "<mtd>", "</mtd>"};
constexpr Tag kMtr{"mtr", "<mtr>", "</mtr>"};
constexpr Tag kMunder{"munder", "<munder>", "</munder>"};
constexpr Tag kMunderover{"munderover", "<munderover>", "</munderover>"};

// The value is escaped when written and the name is not, so names must be plain literals.
struct Attribute {
  std::string_view name, value;
};

// Appends MathML to a string it holds by reference, which must outlive the writer. node picks the
// write overload for the node's kind, and the overloads come back to node for children, so the
// call stack grows with the depth of the tree; parse bounds that depth, the writer does not.
class MathmlWriter {
 public:
  explicit MathmlWriter(std::string& out) : out_(out) {}

  // A kind added to the variant needs its own write overload, or this visit does not compile.
  void node(const MathNode& n) {
    std::visit([this](const auto& k) { write(k); }, n.kind);
  }

  void call(std::string_view name, const std::vector<MathNode>& args);

 private:
  std::string& out_;

  void open(const Tag& tag) { out_ += tag.open; }
  void open(const Tag& tag, std::initializer_list<Attribute> attributes) {
    out_ += '<';
    out_ += tag.name;
    for (const Attribute& a : attributes) {
      out_ += ' ';
      out_ += a.name;
      out_ += "=\"";
      encoding::append_escaped_html(out_, a.value);
      out_ += '"';
    }
    out_ += '>';
  }
  void close(const Tag& tag) { out_ += tag.close; }
  void token(const Tag& tag, std::string_view text) {
    open(tag);
    encoding::append_escaped_html(out_, text);
    close(tag);
  }
  void mi(std::string_view t) { token(kMi, t); }
  void mo(std::string_view t) { token(kMo, t); }

  // <tag>⟨a⟩⟨b⟩…</tag>
  template <class... Nodes>
  void element(const Tag& tag, const Nodes&... children) {
    // The comma fold runs left to right, so children come out in argument order, which gives them
    // their roles in elements such as mfrac and msub.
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
    // Writes the mtr alone. Callers open and close the mtable around it, which lets a list of
    // lists put several rows in one table.
    open(kMtr);
    for (const MathNode& c : cells) element(kMtd, c);
    close(kMtr);
  }

  void write(const MathNode::Equation& e) {
    // The parser returns an Equation even for a formula without an equals sign; its one member
    // needs no row around it.
    if (e.members.size() == 1) return node(e.members[0]);
    open(kMrow);
    for (std::size_t i = 0; i < e.members.size(); ++i) {
      if (i > 0) mo("=");
      node(e.members[i]);
    }
    close(kMrow);
  }
  // The parentheses are not written: (a+b)/c becomes an mfrac whose first child is the row for
  // a+b.
  void write(const MathNode::Group& g) { node(*g.inner); }
  void write(const MathNode::Identifier& id) { mi(symbol(id.text)); }
  void write(const MathNode::Number& n) { token(kMn, n.text); }
  void write(const MathNode::Unary& u) {
    if (u.prefix) {
      open(kMrow);
      mo(u.op == "not" ? kNot : std::string_view(u.op));
      node(*u.operand);
      close(kMrow);
    } else if (u.op == "'") {
      // The parser takes an apostrophe directly after a plain name into the identifier, so this
      // branch serves operands such as (a+b)'.
      open(kMsup);
      node(*u.operand);
      mo(kPrime);
      close(kMsup);
    } else {
      open(kMrow);
      node(*u.operand);
      mo(u.op);
      close(kMrow);
    }
  }
  void write(const MathNode::Binary& b) {
    // For these three forms the layout stands for the operator, so no mo is written and the
    // operand order alone tells base from script and numerator from denominator.
    if (b.op == "^" || b.op == "**") return element(kMsup, *b.left, *b.right);
    if (b.op == "_") return element(kMsub, *b.left, *b.right);
    if (b.op == "/") return element(kMfrac, *b.left, *b.right);
    std::string_view s = shared_operator_symbol(b.op);
    // Words missing from the shared table, such as cup, go through symbol; signs such as + or :=
    // are written as typed.
    if (s.empty()) s = all_letters(b.op) ? symbol(b.op) : std::string_view(b.op);
    open(kMrow);
    node(*b.left);
    mo(s);
    node(*b.right);
    close(kMrow);
  }
  void write(const MathNode::List& l) {
    if (l.braces) {
      // Items need no mo between them, since mfenced by default shows commas between its children.
      open(kMfenced, {{"open", "{"}, {"close", "}"}});
      for (const MathNode& item : l.items) node(item);
      close(kMfenced);
      return;
    }
    open(kMfenced, {{"open", "["}, {"close", "]"}});
    // A matrix is a bracket list whose items are all bracket lists: [[1,2],[3,4]] gives two rows
    // of two cells, while [[1,2],3] and [{1},{2}] stay plain lists. The emptiness test is needed
    // because all_of is true for no items, which would turn [] into an empty table.
    const bool matrix = !l.items.empty() && std::ranges::all_of(l.items, [](const MathNode& item) {
      const auto* inner = item.as<MathNode::List>();
      return inner && !inner->braces;
    });
    if (matrix) {
      open(kMtable);
      for (const MathNode& item : l.items) row(item.as<MathNode::List>()->items);
      close(kMtable);
    } else {
      for (const MathNode& item : l.items) node(item);
    }
    close(kMfenced);
  }
  void write(const MathNode::Call& c) { call(c.name, c.args); }
};

// An empty result means the name is not in this table; call relies on that to move on to its next
// case, as it does with the three lookups below.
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

// The first matching case wins. Cases with an argument count in their condition fall through when
// there are too few, so log(x) ends in the general form at the bottom, while log(2,x) gets a
// subscript.
void MathmlWriter::call(std::string_view name, const std::vector<MathNode>& args) {
  const std::size_t n = args.size();
  if (const auto primes = split_primes(name)) {
    open(kMrow);
    open(kMsup);
    mi(symbol(primes->base));
    // All primes share one mo because msup takes exactly two children, the base and the script.
    open(kMo);
    for (std::size_t i = 0; i < primes->count; ++i) out_ += kPrime;
    close(kMo);
    close(kMsup);
    if (n > 0) arguments(args);
    close(kMrow);
    return;
  }
  if (name == "sub" && n >= 2) return element(kMsub, args[0], args[1]);
  if (name == "sup" && n >= 2) return element(kMsup, args[0], args[1]);
  if (name == "subsup" && n >= 3) return element(kMsubsup, args[0], args[1], args[2]);
  if ((name == "vec" || name == "hat" || name == "bar") && n >= 1) {
    open(kMover);
    node(args[0]);
    mo(name == "vec" ? "\u2192" : name == "hat" ? "^" : "\u00AF");
    close(kMover);
    return;
  }
  if (const std::string_view s = big_operator(name); !s.empty()) {
    if (n <= 2) return mo(s);
    // The body is the first argument but is written last: sum(f,a,b) puts a below and b above the
    // sign, then f after it.
    open(kMrow);
    open(kMunderover);
    mo(s);
    node(args[1]);
    node(args[2]);
    close(kMunderover);
    node(args[0]);
    close(kMrow);
    return;
  }
  if (const std::string_view s = integral(name); !s.empty()) {
    if (n == 0) return mo(s);
    // Same argument order as the sums: int(f,a,b) gives the sign with a and b as scripts, then f,
    // and int(f) the bare sign, then f.
    open(kMrow);
    if (n == 2) {
      // The lower limit alone, as a subscript.
      open(kMsub);
      mo(s);
      node(args[1]);
      close(kMsub);
    } else if (n >= 3) {
      open(kMsubsup);
      mo(s);
      node(args[1]);
      node(args[2]);
      close(kMsubsup);
    } else {
      mo(s);
    }
    node(args[0]);
    close(kMrow);
    return;
  }
  if (name == "lim") {
    if (n <= 1) return mi("lim");
    // Unlike sums and integrals, the part under the sign comes first here and the body second.
    open(kMrow);
    open(kMunder);
    mo("lim");
    node(args[0]);
    close(kMunder);
    node(args[1]);
    close(kMrow);
    return;
  }
  if (name == "log" && n >= 2) {
    open(kMrow);
    open(kMsub);
    mi("log");
    node(args[0]);
    close(kMsub);
    mo("(");
    node(args[1]);
    mo(")");
    close(kMrow);
    return;
  }
  if (const Fences f = fences(name); !f.open.empty()) {
    open(kMrow);
    mo(f.open);
    separated(args);
    mo(f.close);
    close(kMrow);
    return;
  }
  if (name == "fact") {
    open(kMrow);
    if (n >= 1) {
      node(args[0]);
      mo("!");
    }
    close(kMrow);
    return;
  }
  if (name == "sqrt") {
    open(kMsqrt);
    for (const MathNode& a : args) node(a);
    close(kMsqrt);
    return;
  }
  if (name == "root") {
    // The arguments are swapped because mroot expects the radicand before the index: root(3,x)
    // writes x, then 3.
    if (n >= 2) return element(kMroot, args[1], args[0]);
    open(kMroot);
    close(kMroot);
    return;
  }
  if (name == "binom") {
    if (n <= 1) return mi("binom");
    open(kMfenced, {{"open", "("}, {"close", ")"}});
    // A line thickness of zero hides the fraction bar, leaving the two arguments stacked inside
    // the parentheses.
    open(kMfrac, {{"linethickness", "0"}});
    node(args[0]);
    node(args[1]);
    close(kMfrac);
    close(kMfenced);
    return;
  }
  if (name == "matrix") {
    open(kMtable);
    row(args);
    close(kMtable);
    return;
  }
  if (const Fences f = matrix_fences(name); !f.open.empty()) {
    // The arguments are the cells of a single row, so pmatrix(1,2,3) is one row of three cells.
    open(kMfenced, {{"open", f.open}, {"close", f.close}});
    open(kMtable);
    row(args);
    close(kMtable);
    close(kMfenced);
    return;
  }
  open(kMrow);
  mi(symbol(name));
  if (n > 0) arguments(args);
  close(kMrow);
}

}  // namespace

std::string node_to_mathml(const MathNode& node) {
  std::string out;
  MathmlWriter(out).node(node);
  return out;
}

// Takes the same path as a Call node, without the caller having to build one.
std::string function_mathml(std::string_view name, const std::vector<MathNode>& args) {
  std::string out;
  MathmlWriter(out).call(name, args);
  return out;
}

std::expected<void, std::string> append_html(std::string& out, std::string_view source, bool display) {
  const std::string_view trimmed = text::trim(source);
  auto tree = parse(trimmed);
  // Parsing comes before the first append, so a failure leaves out untouched. The source must not
  // point into out, because trimmed is still read after out has grown.
  if (!tree) return std::unexpected(std::move(tree.error()));
  out += "<span class=\"math-equation\" data-expression=\"";
  // The attribute keeps the trimmed source as typed, without the replacements the parser makes for
  // itself.
  encoding::append_escaped_html(out, trimmed);
  out += "\" data-editable=\"true\" contenteditable=\"false\"";
  if (display) out += " style=\"display: block;\"";
  out += "><math";
  if (display) out += " display=\"block\"";
  out += '>';
  MathmlWriter(out).node(*tree);
  out += "</math><span class=\"math-edit-icon\" style=\"display: none;\">\u270F\uFE0F</span></span>";
  return {};
}

std::expected<std::string, std::string> render_html(std::string_view source, bool display) {
  std::string out;
  // A size guess to limit reallocation, not a bound: 20 source bytes reserve 8 * 20 + 256 = 416.
  out.reserve(8 * text::trim(source).size() + 256);
  if (auto written = append_html(out, source, display); !written)
    return std::unexpected(std::move(written.error()));
  return out;
}

}  // namespace md_parser::math
