#pragma once
// What the four kinds of statements share: reading lines, comments,
// statement texts, labels, references and keywords.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "libdiag/model.hpp"
#include "libdiag/parse.hpp"
#include "parser/cursor.hpp"

namespace libdiag::detail {

template <class T>
using Result = std::expected<T, DiagramError>;

inline std::unexpected<DiagramError> fail(std::size_t byte, std::string_view expected,
                                          std::string_view found) {
  return std::unexpected(DiagramError(byte, expected, found));
}

struct Line {
  std::string_view text;  // without its terminator
  std::size_t start;      // offset of its first byte
  std::size_t next;       // where the following line begins
};

struct Source {
  std::string_view bytes;
  std::size_t pos = 0;

  bool at_end() const { return pos >= bytes.size(); }
  void consume(const Line& line) { pos = line.next; }
};

// The line at the position (only while it is below the length); the
// position does not move.
Result<Line> next_line(const Source& src);
// Consumes every following line whose statement text is empty.
Result<void> skip_blank_lines(Source& src);
std::string_view strip_comment(std::string_view line);
// The line without its comment, trimmed of White_Space at both ends.
std::string_view statement_text(std::string_view line);
std::string label_text(std::string_view text);
// The index of the first `:` outside double quotes.
std::optional<std::size_t> colon_outside_quotes(std::string_view s);
std::optional<std::string> read_reference(parser::Cursor& c);
// An identifier at the cursor, or none without moving.
std::optional<std::string_view> read_identifier(parser::Cursor& c);
bool starts_with_keyword(std::string_view stmt, std::string_view keyword);
bool is_delimiter(char c);

Result<Diagram> parse_graph(Source& src);
Result<Diagram> parse_seq(Source& src);
Result<Diagram> parse_tree(Source& src);
Result<Diagram> parse_erd(Source& src);

inline constexpr std::string_view too_deep = "at most 256 nesting levels";

}  // namespace libdiag::detail
