/*
 * Walks over a piece of text character by character or by ASCII runs, with pos_ as byte offset
 * inside the piece and a base that places the piece in the whole source. Reads that find nothing
 * answer with end_marker, false, nullopt or an empty view, not with an error record.
 */
#include "parser/cursor.hpp"

#include <cstdio>
#include <cstdlib>

#include "text/space.hpp"
#include "text/utf8.hpp"

namespace parser {

bool is_white_space(char32_t c) noexcept { return text::is_white_space(c); }

std::string_view trim_end(std::string_view s) noexcept { return text::trim_end(s); }

std::string_view trim(std::string_view s) noexcept { return text::trim(s); }

bool valid_utf8(std::string_view s) noexcept { return text::valid(s); }

// `sub` must view the same buffer as the parent, because the offset is the distance between their
// data pointers: base 40 and a start 6 bytes in give 46.
Cursor Cursor::subslice(std::string_view parent_text, std::size_t parent_base, std::string_view sub) {
  if (sub.data() < parent_text.data()) {
    std::fputs("subslice must come from parent\n", stderr);
    std::abort();
  }
  return Cursor(sub, parent_base + static_cast<std::size_t>(sub.data() - parent_text.data()));
}

char32_t Cursor::peek() const noexcept {
  if (at_end()) return end_marker;
  return text::decode(text_, pos_).cp;
}

// Moves by the decoded length, so pos_ goes from character to character; at the end it stays put.
char32_t Cursor::bump() noexcept {
  if (at_end()) return end_marker;
  const text::Decoded d = text::decode(text_, pos_);
  pos_ += d.len;
  return d.cp;
}

namespace {
bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_rest(char c) { return ident_start(c) || (c >= '0' && c <= '9') || c == '-'; }
}  // namespace

char32_t Cursor::eat_ident_start() noexcept {
  if (at_end() || !ident_start(text_[pos_])) return end_marker;
  // One byte is a whole character here, since ident_start accepts ASCII only.
  return static_cast<char32_t>(text_[pos_++]);
}

std::string_view Cursor::eat_ident_rest() noexcept {
  const std::size_t start = pos_;
  while (!at_end() && ident_rest(text_[pos_])) ++pos_;
  return slice(start, pos_);
}

bool Cursor::starts_with(std::string_view literal) const noexcept { return rest().starts_with(literal); }

// An empty literal succeeds without moving, so a loop on eat needs a non-empty one.
bool Cursor::eat(std::string_view literal) noexcept {
  if (!starts_with(literal)) return false;
  pos_ += literal.size();
  return true;
}

void Cursor::skip_spaces() noexcept {
  while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
}

// Leading spaces and tabs stay consumed even when nullopt is returned. A line feed in front is not
// skipped and gives nullopt, so repeated calls do not cross a line end.
std::optional<std::string_view> Cursor::word() noexcept {
  skip_spaces();
  const std::size_t start = pos_;
  while (!at_end()) {
    const text::Decoded d = text::decode(text_, pos_);
    if (text::is_white_space(d.cp)) break;
    pos_ += d.len;
  }
  if (pos_ == start) return std::nullopt;
  return slice(start, pos_);
}

bool Cursor::rest_is_blank() const noexcept { return trim(rest()).empty(); }

}  // namespace parser
