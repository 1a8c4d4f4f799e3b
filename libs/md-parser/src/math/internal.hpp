#pragma once
// Shared by the parser and the writers of the math language.

#include <expected>
#include <string>
#include <string_view>

namespace md_parser::math {

// The binding level of a binary operator, 0 to 7 (0 for unknown texts).
constexpr int precedence(std::string_view op) noexcept {
  if (op == "_") return 7;
  if (op == "*" || op == "/" || op == "^" || op == "**") return 6;
  if (op == "+" || op == "-" || op == "pm" || op == "mp") return 5;
  if (op == "<" || op == ">" || op == "<=" || op == ">=" || op == ":=") return 4;
  if (op == "==" || op == "!=") return 3;
  if (op == "&&" || op == "and" || op == "cap" || op == "wedge") return 2;
  if (op == "||" || op == "or" || op == "cup" || op == "vee") return 1;
  return 0;
}

constexpr bool is_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

constexpr bool all_letters(std::string_view s) noexcept {
  for (const char c : s)
    if (!is_letter(c)) return false;
  return !s.empty();
}

// The symbol of a binary operator shared by both writers: "==" ≡, "!=" ≠,
// "->" →, "<=" ≤, ">=" ≥, "&&"/"and" ∧, "||"/"or" ∨, a word by the symbol
// table; none for every other operator.
constexpr std::string_view shared_operator_symbol(std::string_view op) noexcept {
  if (op == "==") return "\u2261";
  if (op == "!=") return "\u2260";
  if (op == "->") return "\u2192";
  if (op == "<=") return "\u2264";
  if (op == ">=") return "\u2265";
  if (op == "&&" || op == "and") return "\u2227";
  if (op == "||" || op == "or") return "\u2228";
  return {};
}

// render_html written at the end of out; on failure out is as it was.
std::expected<void, std::string> append_html(std::string& out, std::string_view source, bool display);

inline constexpr std::string_view kPrime = "\u2032";
inline constexpr std::string_view kNot = "\u00AC";

}  // namespace md_parser::math
