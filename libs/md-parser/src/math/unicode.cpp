// Formula trees as one line of plain Unicode text.

#include <string>
#include <variant>

#include "math/internal.hpp"
#include "md_parser/math.hpp"
#include "text/utf8.hpp"

namespace md_parser::math {

namespace {

// The inner node of a group, any other node itself.
const MathNode& unwrap(const MathNode& n) {
  // Takes off one level only: a group directly inside a group keeps its own parentheses. Callers
  // use this where they write the parentheses themselves or where script characters replace them.
  if (const auto* g = n.as<MathNode::Group>()) return *g->inner;
  return n;
}

// Appends the text of a tree to the caller's string, which must outlive the writer. node picks the
// write overload for the node's kind, and the overloads call node again for their parts, so the
// call depth follows the depth of the tree.
class UnicodeWriter {
 public:
  explicit UnicodeWriter(std::string& out) : out_(out) {}

  void node(const MathNode& n) {
    // The overload is chosen by the type held in kind, so each kind of node needs a write overload
    // for this to compile.
    std::visit([this](const auto& k) { write(k); }, n.kind);
  }

 private:
  std::string& out_;
  // Kept between calls of script so that its memory is used again.
  std::string scratch_;

  // The texts of the nodes with ", " between neighbours.
  void join(const std::vector<MathNode>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (i > 0) out_ += ", ";
      node(nodes[i]);
    }
  }

  // T(base) and T(script) as script characters when each has a form, else
  // T(base) + "^(" or "_(" + T(script) + ")".
  void script(const MathNode& base, const MathNode& s, bool subscript) {
    node(base);
    // The script is first written plainly to the end of out_, and start remembers where it begins.
    // A nested script is finished by then, so only its final text is looked at.
    const std::size_t start = out_.size();
    node(s);
    // Nothing nests while the forms are made, so one scratch text serves.
    scratch_.clear();
    bool all = true;
    // This view points into out_, which therefore must not change until the loop is over; the
    // forms go to scratch_ instead.
    const std::string_view written = std::string_view(out_).substr(start);
    for (std::size_t i = 0; i < written.size() && all;) {
      const auto form = script_char(text::next(written, i), subscript);
      if (form)
        text::append_utf8(scratch_, *form);
      else
        all = false;
    }
    if (all) {
      // For x^2, out_ holds "x2" with start at 1; the "2" is cut off and "²" takes its place.
      out_.resize(start);
      out_ += scratch_;
    } else {
      // For x^q, which has no raised form, "xq" becomes "x^(q)". One character without a form is
      // enough to send the whole script this way, so the two styles never mix in one script.
      out_.insert(start, subscript ? "_(" : "^(");
      out_ += ')';
    }
  }

  // S_(lower)^(upper) body, the upper part only when given.
  void big_operator(std::string_view s, const MathNode& lower, const MathNode* upper, const MathNode& body) {
    out_ += s;
    out_ += "_(";
    // The bounds lose their own group because the parentheses are written here. A sum over i = 1
    // to n reads "∑_(i = 1)^(n) i".
    node(unwrap(lower));
    out_ += ')';
    if (upper) {
      out_ += "^(";
      node(unwrap(*upper));
      out_ += ')';
    }
    out_ += ' ';
    node(body);
  }

  // "(" T(x) ")" for a sum, relation or longer equation under a fraction bar.
  void fraction_operand(const MathNode& x) {
    const auto* b = x.as<MathNode::Binary>();
    const auto* e = x.as<MathNode::Equation>();
    // An operand that is a Group matches neither test and gets its parentheses from write(Group),
    // so there are never two pairs. An equation with a single member is written bare.
    const bool parens = (b && precedence(b->op) < 6) || (e && e->members.size() >= 2);
    if (parens) out_ += '(';
    node(x);
    if (parens) out_ += ')';
  }

  void write(const MathNode::Equation& e) {
    for (std::size_t i = 0; i < e.members.size(); ++i) {
      if (i > 0) out_ += " = ";
      node(e.members[i]);
    }
  }
  void write(const MathNode::Group& g) {
    out_ += '(';
    node(*g.inner);
    out_ += ')';
  }
  void write(const MathNode::List& l) {
    out_ += l.braces ? '{' : '[';
    join(l.items);
    out_ += l.braces ? '}' : ']';
  }
  void write(const MathNode::Number& n) { out_ += n.text; }
  // A name that symbol does not know comes back unchanged, so ordinary variables pass through here
  // as well.
  void write(const MathNode::Identifier& id) { out_ += symbol(id.text); }
  void write(const MathNode::Unary& u) {
    if (u.prefix) {
      out_ += u.op == "not" ? kNot : std::string_view(u.op);
      node(*u.operand);
      return;
    }
    node(*u.operand);
    out_ += u.op == "'" ? kPrime : std::string_view(u.op);
  }
  void write(const MathNode::Binary& b) {
    // The exponent is unwrapped because parentheses have script forms too: with the group kept,
    // x^(2) would show raised parentheses around the 2.
    if (b.op == "^" || b.op == "**") return script(*b.left, unwrap(*b.right), false);
    if (b.op == "_") return script(*b.left, unwrap(*b.right), true);
    if (b.op == "/") {
      fraction_operand(*b.left);
      out_ += '/';
      fraction_operand(*b.right);
      return;
    }
    // An empty result means that there is no shared symbol. Only then are ":=" and "*" tried, then
    // operators spelled in letters through the symbol table, and at last the operator's own text.
    std::string_view s = shared_operator_symbol(b.op);
    if (s.empty()) {
      if (b.op == ":=")
        s = "\u2254";
      else if (b.op == "*")
        s = "\u00B7";
      else
        s = all_letters(b.op) ? symbol(b.op) : std::string_view(b.op);
    }
    node(*b.left);
    out_ += ' ';
    out_ += s;
    out_ += ' ';
    node(*b.right);
  }
  void write(const MathNode::Call& c);
};

void UnicodeWriter::write(const MathNode::Call& c) {
  const std::string_view name = c.name;
  const auto& a = c.args;
  const std::size_t n = a.size();
  // The usual form of a call: the shown name, then the arguments in parentheses. With no arguments
  // the parentheses are left out too.
  const auto generic = [&](std::string_view shown) {
    out_ += shown;
    if (n > 0) {
      out_ += '(';
      join(a);
      out_ += ')';
    }
  };
  // Tested before the known names, so f''(x) becomes the symbol of f, two prime marks and "(x)".
  if (const auto primes = split_primes(name)) {
    out_ += symbol(primes->base);
    for (std::size_t i = 0; i < primes->count; ++i) out_ += kPrime;
    // The name is already written, so only the arguments are added.
    return generic("");
  }
  // The counts here and below guard the indexing of a. A known name with too few arguments falls
  // through to generic at the end, so log(x) stays "log(x)".
  if (name == "sub" && n >= 2) return script(a[0], a[1], true);
  if (name == "sup" && n >= 2) return script(a[0], a[1], false);
  if (name == "subsup" && n >= 3) {
    script(a[0], a[1], true);
    // Only the lower part can become script characters; the upper part always stands in "^( )".
    // subsup(x, 1, 2) gives "x₁^(2)".
    out_ += "^(";
    node(unwrap(a[2]));
    out_ += ')';
    return;
  }
  // The arguments come as body, lower bound, upper bound, while big_operator takes the body last.
  if ((name == "sum" || name == "prod" || name == "coprod") && n >= 3)
    return big_operator(symbol(name), a[1], &a[2], a[0]);
  if (name == "int" || name == "oint" || name == "iint" || name == "iiint") {
    if (n == 0) {
      out_ += symbol(name);
    } else if (n == 1) {
      out_ += symbol(name);
      out_ += ' ';
      node(a[0]);
    } else {
      // Two arguments give the body and a lower part only; from three on the upper bound is
      // written too.
      big_operator(symbol(name), a[1], n >= 3 ? &a[2] : nullptr, a[0]);
    }
    return;
  }
  // Here the order is the other way round: the part under the sign comes first and the body
  // second.
  if (name == "lim" && n >= 2) return big_operator("lim", a[0], nullptr, a[1]);
  if (name == "log" && n >= 2) {
    // The name goes through script as a temporary identifier so that the base is lowered like any
    // other subscript: log(2, x) gives "log₂(x)".
    script(MathNode{MathNode::Identifier{"log"}}, a[0], true);
    out_ += '(';
    node(a[1]);
    out_ += ')';
    return;
  }
  if (n >= 1) {
    std::string_view open, close;
    if (name == "abs") open = close = "|";
    if (name == "norm") open = close = "\u2016";
    if (name == "ceil") open = "\u2308", close = "\u2309";
    if (name == "floor") open = "\u230A", close = "\u230B";
    // An open that is still empty means that no bracket name matched, and the tests below go on.
    if (!open.empty()) {
      out_ += open;
      join(a);
      out_ += close;
      return;
    }
  }
  if (name == "fact" && n >= 1) {
    node(a[0]);
    out_ += '!';
    return;
  }
  if (name == "sqrt" && n == 1) {
    out_ += "\u221A";
    // A lone number or identifier needs no parentheses after the root sign: "√2", but "√(a + b)".
    const bool bare = a[0].as<MathNode::Number>() || a[0].as<MathNode::Identifier>();
    if (!bare) out_ += '(';
    node(a[0]);
    if (!bare) out_ += ')';
    return;
  }
  if (name == "binom" && n >= 2) {
    out_ += "C(";
    node(a[0]);
    out_ += ", ";
    node(a[1]);
    out_ += ')';
    return;
  }
  generic(symbol(name));
}

}  // namespace

std::string node_to_unicode(const MathNode& node) {
  std::string out;
  UnicodeWriter(out).node(node);
  return out;
}

std::expected<std::string, std::string> to_unicode(std::string_view source) {
  auto tree = parse(source);
  // The parser's message is handed on as it is, and no text is produced for a formula that does
  // not parse.
  if (!tree) return std::unexpected(std::move(tree.error()));
  std::string out;
  out.reserve(source.size() + 16);
  UnicodeWriter(out).node(*tree);
  return out;
}

}  // namespace md_parser::math
