// The symbol table of the math language, prime splitting and the script
// characters of the Unicode text.

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "math/internal.hpp"
#include "md_parser/math.hpp"

namespace md_parser::math {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by name at compile time, so that the names with one first byte
// stand together (kByFirst).
constexpr auto kSymbols = [] {
  // The size has to equal the number of entries. One entry too many does not compile, and one too
  // few leaves an empty name, whose first byte kByFirst cannot read at compile time.
  std::array<Entry, 150> table = {{
      // Greek, lower case (U+03C2, final sigma, only as varsigma).
      {"alpha", "α"},
      {"beta", "β"},
      {"gamma", "γ"},
      {"delta", "δ"},
      {"epsilon", "ε"},
      {"zeta", "ζ"},
      {"eta", "η"},
      {"theta", "θ"},
      {"iota", "ι"},
      {"kappa", "κ"},
      {"lambda", "λ"},
      {"mu", "μ"},
      {"nu", "ν"},
      {"xi", "ξ"},
      {"omicron", "ο"},
      {"pi", "π"},
      {"rho", "ρ"},
      {"sigma", "σ"},
      {"tau", "τ"},
      {"upsilon", "υ"},
      {"phi", "φ"},
      {"chi", "χ"},
      {"psi", "ψ"},
      {"omega", "ω"},
      // Greek capitals, also those that look Latin.
      {"Alpha", "Α"},
      {"Beta", "Β"},
      {"Gamma", "Γ"},
      {"Delta", "Δ"},
      {"Epsilon", "Ε"},
      {"Zeta", "Ζ"},
      {"Eta", "Η"},
      {"Theta", "Θ"},
      {"Iota", "Ι"},
      {"Kappa", "Κ"},
      {"Lambda", "Λ"},
      {"Mu", "Μ"},
      {"Nu", "Ν"},
      {"Xi", "Ξ"},
      {"Omicron", "Ο"},
      {"Pi", "Π"},
      {"Rho", "Ρ"},
      {"Sigma", "Σ"},
      {"Tau", "Τ"},
      {"Upsilon", "Υ"},
      {"Phi", "Φ"},
      {"Chi", "Χ"},
      {"Psi", "Ψ"},
      {"Omega", "Ω"},
      // Variant forms.
      {"varepsilon", "ε"},
      {"vartheta", "ϑ"},
      {"varpi", "ϖ"},
      {"varrho", "ϱ"},
      {"varsigma", "ς"},
      {"varphi", "ϕ"},
      // Big operators and integrals.
      {"sum", "∑"},
      {"prod", "∏"},
      {"coprod", "∐"},
      {"int", "∫"},
      {"oint", "∮"},
      {"iint", "∬"},
      {"iiint", "∭"},
      // Letter-like and other symbols.
      {"nabla", "∇"},
      {"partial", "∂"},
      {"infty", "∞"},
      {"aleph", "ℵ"},
      {"forall", "∀"},
      {"exists", "∃"},
      {"nexists", "∄"},
      {"hbar", "ℏ"},
      {"ell", "ℓ"},
      {"wp", "℘"},
      {"Re", "ℜ"},
      {"Im", "ℑ"},
      {"top", "⊤"},
      {"bot", "⊥"},
      {"empty", "∅"},
      {"emptyset", "∅"},
      {"e", "e"},
      {"i", "i"},
      // Sets.
      {"in", "∈"},
      {"notin", "∉"},
      {"ni", "∋"},
      {"notni", "∌"},
      {"subset", "⊂"},
      {"supset", "⊃"},
      {"subseteq", "⊆"},
      {"supseteq", "⊇"},
      {"nsubseteq", "⊈"},
      {"nsupseteq", "⊉"},
      {"cup", "∪"},
      {"cap", "∩"},
      {"uplus", "⊎"},
      {"sqcap", "⊓"},
      {"sqcup", "⊔"},
      {"setminus", "∖"},
      // Relations.
      {"leq", "≤"},
      {"geq", "≥"},
      {"ll", "≪"},
      {"gg", "≫"},
      {"neq", "≠"},
      {"equiv", "≡"},
      {"approx", "≈"},
      {"cong", "≅"},
      {"simeq", "≃"},
      {"sim", "∼"},
      {"propto", "∝"},
      {"models", "⊨"},
      {"perp", "⊥"},
      {"mid", "∣"},
      {"parallel", "∥"},
      // Arrows.
      {"->", "→"},
      {"rightarrow", "→"},
      {"leftarrow", "←"},
      {"leftrightarrow", "↔"},
      {"uparrow", "↑"},
      {"downarrow", "↓"},
      {"updownarrow", "↕"},
      {"Rightarrow", "⇒"},
      {"Leftarrow", "⇐"},
      {"Leftrightarrow", "⇔"},
      {"Uparrow", "⇑"},
      {"Downarrow", "⇓"},
      {"Updownarrow", "⇕"},
      {"nearrow", "↗"},
      {"searrow", "↘"},
      {"swarrow", "↙"},
      {"nwarrow", "↖"},
      {"mapsto", "↦"},
      {"longmapsto", "⟼"},
      // Binary operators.
      {"pm", "±"},
      {"mp", "∓"},
      {"times", "×"},
      {"div", "÷"},
      {"cdot", "⋅"},
      {"star", "⋆"},
      {"ast", "∗"},
      {"circ", "∘"},
      {"bullet", "•"},
      {"diamond", "⋄"},
      {"oplus", "⊕"},
      {"ominus", "⊖"},
      {"otimes", "⊗"},
      {"oslash", "⊘"},
      {"odot", "⊙"},
      {"bigcirc", "◯"},
      {"dagger", "†"},
      {"ddagger", "‡"},
      {"amalg", "⨿"},
      {"vee", "∨"},
      {"wedge", "∧"},
  }};
  // The order is by byte value: "->" comes first, then the capitals, then the lower-case names.
  // The entries above can therefore stand in any order and be grouped by topic.
  std::ranges::sort(table, {}, &Entry::first);
  return table;
}();

// After the sort equal names are neighbours, so comparing adjacent entries finds every duplicate.
// Only names must differ; a symbol may appear twice, as "empty" and "emptyset" show.
static_assert(std::ranges::adjacent_find(kSymbols, {}, &Entry::first) == kSymbols.end(), "a name twice");

// The entries [begin, end) of the names that start with each ASCII byte.
struct Range {
  // One byte for each index is enough while the table has at most 255 entries; a larger table
  // needs a wider type here and in the casts below. The default {0, 0} is an empty range, so a
  // byte that starts no name gives a loop with no steps.
  std::uint8_t begin = 0, end = 0;
};
// Built in one pass over the sorted table. "->" at index 0 gives '-' the range [0, 1), "Alpha" at
// index 1 gives 'A' the range [1, 2), and "Beta" gives 'B' the range [2, 3).
constexpr auto kByFirst = [] {
  std::array<Range, 128> r{};
  for (std::size_t i = 0; i < kSymbols.size(); ++i) {
    auto& range = r[static_cast<unsigned char>(kSymbols[i].first[0])];
    // An end of 0 means that this byte has not been met yet: the first entry sets end to at least
    // 1, even at index 0, so begin is set once and later entries only move end.
    if (range.end == 0) range.begin = static_cast<std::uint8_t>(i);
    range.end = static_cast<std::uint8_t>(i + 1);
  }
  return r;
}();

// Superscript and subscript forms, 0 where there is none.
struct ScriptForms {
  char32_t sup;
  char32_t sub;
};

// Indexed by the ASCII code. Characters not set below, such as 'q' and the capitals, keep {0, 0}
// and have neither form.
constexpr std::array<ScriptForms, 128> kScripts = [] {
  std::array<ScriptForms, 128> t{};
  t['('] = {0x207D, 0x208D};
  t[')'] = {0x207E, 0x208E};
  t['+'] = {0x207A, 0x208A};
  t['-'] = {0x207B, 0x208B};
  t['='] = {0x207C, 0x208C};
  t['0'] = {0x2070, 0x2080};
  // The superscripts of 1, 2 and 3 lie apart from the other digits in Unicode, so they are set by
  // hand and only 4 to 9 follow a regular run.
  t['1'] = {0x00B9, 0x2081};
  t['2'] = {0x00B2, 0x2082};
  t['3'] = {0x00B3, 0x2083};
  // The code points go up with the digit: '4' gives 0x2074 and 0x2084, '9' gives 0x2079 and
  // 0x2089.
  for (char c = '4'; c <= '9'; ++c)
    t[c] = {static_cast<char32_t>(0x2074 + (c - '4')), static_cast<char32_t>(0x2084 + (c - '4'))};
  t['a'] = {0x1D43, 0x2090};
  // A letter may have one form only. With 0 as its subscript, 'b' can be raised but not lowered,
  // and script_char reports no form for the second case.
  t['b'] = {0x1D47, 0};
  t['c'] = {0x1D9C, 0};
  t['d'] = {0x1D48, 0};
  t['e'] = {0x1D49, 0x2091};
  t['f'] = {0x1DA0, 0};
  t['g'] = {0x1D4D, 0};
  t['h'] = {0x02B0, 0x2095};
  t['i'] = {0x2071, 0x1D62};
  t['j'] = {0x02B2, 0x2C7C};
  t['k'] = {0x1D4F, 0x2096};
  t['l'] = {0x02E1, 0x2097};
  t['m'] = {0x1D50, 0x2098};
  t['n'] = {0x207F, 0x2099};
  t['o'] = {0x1D52, 0x2092};
  t['p'] = {0x1D56, 0x209A};
  t['r'] = {0x02B3, 0x1D63};
  t['s'] = {0x02E2, 0x209B};
  t['t'] = {0x1D57, 0x209C};
  t['u'] = {0x1D58, 0x1D64};
  t['v'] = {0x1D5B, 0x1D65};
  t['w'] = {0x02B7, 0};
  t['x'] = {0x02E3, 0x2093};
  t['y'] = {0x02B8, 0};
  t['z'] = {0x1DBB, 0};
  return t;
}();

}  // namespace

// Returns the name itself when the table does not hold it, so callers can write the result without
// a test. In that case the view points into the caller's bytes and is good only as long as they
// are.
std::string_view symbol(std::string_view name) noexcept {
  // This must come before the lookup: an empty name has no first byte, and kByFirst has no slot
  // for bytes from 128 up.
  if (name.empty() || static_cast<unsigned char>(name[0]) >= kByFirst.size()) return name;
  const Range r = kByFirst[static_cast<unsigned char>(name[0])];
  // Scans only the names with the same first byte. For "in" these are i, iiint, iint, in and so
  // on, and the fourth matches. Comparing the sizes first skips most of the text comparisons.
  for (std::size_t i = r.begin; i < r.end; ++i)
    if (kSymbols[i].first.size() == name.size() && kSymbols[i].first == name) return kSymbols[i].second;
  return name;
}

// Splits trailing apostrophes from a name: "f''" gives the base "f" and the count 2. A name
// without any, or one whose base is not a plain identifier, gives nullopt.
std::optional<Primes> split_primes(std::string_view name) noexcept {
  const std::size_t end = name.find_last_not_of('\'');
  // npos means that the name is empty or all apostrophes; end + 1 == size means that it ends in
  // something else. Past this line the base has at least one character, so base[0] can be read.
  if (end == std::string_view::npos || end + 1 == name.size()) return std::nullopt;
  const std::string_view base = name.substr(0, end + 1);
  if (!is_letter(base[0])) return std::nullopt;
  // This also refuses an apostrophe inside the name: "f'g'" has the base "f'g", which fails at its
  // second character.
  for (const char c : base)
    if (!is_letter(c) && !is_digit(c) && c != '_') return std::nullopt;
  return Primes{base, name.size() - base.size()};
}

std::optional<char32_t> script_char(char32_t c, bool subscript) noexcept {
  // The table covers ASCII only, so a character that is already a script form has none here. This
  // is why a power within a power is not raised twice: the "²" in the exponent of x^(y^2) ends the
  // attempt.
  if (c >= kScripts.size()) return std::nullopt;
  const char32_t form = subscript ? kScripts[c].sub : kScripts[c].sup;
  if (form == 0) return std::nullopt;
  return form;
}

}  // namespace md_parser::math
