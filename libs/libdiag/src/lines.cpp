/*
 * Turns diagram source into one of four diagram kinds and supplies the line-level helpers that the
 * statement parsers share. A Source holds the bytes and a position; next_line looks at the line
 * there without moving, and the caller goes on with Source::consume once it has dealt with that
 * line. The entry point skips blank and comment lines, lets the first remaining line choose the
 * parser, and turns a DiagramError into text at the very end. Line texts are views into the
 * source, so its bytes must outlive them.
 */
#include "lines.hpp"

#include <fmt/format.h>

#include "libdiag/parse.hpp"

namespace libdiag {

using namespace detail;

std::string display(const DiagramError& e) {
  return fmt::format("expected {}, found {} at byte {}", e.expected, e.found, e.byte);
}

std::expected<Diagram, std::string> parse(std::string_view source) {
  Source src{source};
  auto parsed = [&]() -> Result<Diagram> {
    if (auto r = skip_blank_lines(src); !r) return std::unexpected(r.error());
    if (src.at_end()) return Diagram{GraphDiagram{}};
    auto line = next_line(src);
    if (!line) return std::unexpected(line.error());
    const std::string_view head = statement_text(line->text);
    // The keyword has to be the whole statement. A matching line is consumed before its parser
    // runs, so the parser starts at the line below.
    if (head == "graph") {
      src.consume(*line);
      return parse_graph(src);
    }
    if (head == "seq") {
      src.consume(*line);
      return parse_seq(src);
    }
    if (head == "tree") {
      src.consume(*line);
      return parse_tree(src);
    }
    if (head == "erd") {
      src.consume(*line);
      return parse_erd(src);
    }
    // Without a header the source is read as a graph. The line is left unconsumed here because it
    // is already the first statement.
    return parse_graph(src);
  }();
  if (!parsed) return std::unexpected(display(parsed.error()));
  return std::move(*parsed);
}

namespace detail {

Result<Line> next_line(const Source& src) {
  const std::size_t start = src.pos;
  std::size_t end = src.bytes.find_first_of("\r\n", start);
  std::size_t next;
  if (end == std::string_view::npos) {
    end = next = src.bytes.size();
  } else {
    next = end + 1;
    // A CR LF pair is one terminator: in "a\r\nb" the text ends at 1 and the next line begins at
    // 3. A lone CR or LF also ends a line.
    if (src.bytes[end] == '\r' && next < src.bytes.size() && src.bytes[next] == '\n') ++next;
  }
  const std::string_view text = src.bytes.substr(start, end - start);
  // Each line is checked as it is read, so the error carries the start of the offending line, not
  // the exact bad byte.
  if (!parser::valid_utf8(text)) return fail(start, "utf-8 text", "invalid bytes");
  return Line{text, start, next};
}

Result<void> skip_blank_lines(Source& src) {
  while (!src.at_end()) {
    auto line = next_line(src);
    if (!line) return std::unexpected(line.error());
    if (!statement_text(line->text).empty()) break;
    src.consume(*line);
  }
  return {};
}

// A quote toggles the state and a backslash does not escape it. After an unclosed quote, `#` and
// `//` count as text up to the end of the line.
std::string_view strip_comment(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (c == '#' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')))
      return line.substr(0, i);
  }
  return line;
}

std::string_view statement_text(std::string_view line) { return parser::trim(strip_comment(line)); }

std::string label_text(std::string_view text) {
  const std::string_view t = parser::trim(text);
  // The size test keeps a lone `"` from counting as both the opening and the closing quote.
  // Unquoted text comes back trimmed, with any backslashes untouched.
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::string(t);
  const std::string_view inner = t.substr(1, t.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // Backslash plus n is the one escape that is translated; other backslashes are copied as they
    // stand.
    if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += inner[i];
    }
  }
  return out;
}

std::optional<std::size_t> colon_outside_quotes(std::string_view s) {
  bool quoted = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"')
      quoted = !quoted;
    else if (s[i] == ':' && !quoted)
      return i;
  }
  return std::nullopt;
}

std::optional<std::string_view> read_identifier(parser::Cursor& c) {
  const std::size_t start = c.pos();
  if (c.eat_ident_start() == parser::end_marker) return std::nullopt;
  c.eat_ident_rest();
  return c.slice(start, c.pos());
}

// Spaces around the dots are accepted but not kept, so `a . b` yields "a.b". When no identifier
// follows a dot, the cursor goes back to just after the last good part, leaving the dot for the
// caller to judge.
std::optional<std::string> read_reference(parser::Cursor& c) {
  auto first = read_identifier(c);
  if (!first) return std::nullopt;
  std::string out(*first);
  for (;;) {
    const std::size_t before = c.pos();
    c.skip_spaces();
    if (!c.eat(".")) {
      c.reset(before);
      break;
    }
    c.skip_spaces();
    auto next = read_identifier(c);
    if (!next) {
      c.reset(before);
      break;
    }
    out += '.';
    out += *next;
  }
  return out;
}

bool is_delimiter(char c) { return c == '\t' || c == ' ' || c == '"' || c == ':' || c == '{'; }

// The character after the keyword must be a delimiter, so `loop{` matches while an actor named
// `looper` can still begin a message.
bool starts_with_keyword(std::string_view stmt, std::string_view keyword) {
  if (!stmt.starts_with(keyword)) return false;
  return stmt.size() == keyword.size() || is_delimiter(stmt[keyword.size()]);
}

}  // namespace detail
}  // namespace libdiag
