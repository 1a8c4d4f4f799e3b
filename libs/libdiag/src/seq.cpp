// Sequence statements: actors lines, messages, notes and framed blocks.

#include <vector>

#include "lines.hpp"

namespace libdiag::detail {

namespace {

using parser::Cursor;
using Actors = std::optional<std::vector<std::string>>;

// Empty pieces are dropped, so "a,, b," gives a and b. Repeated names are kept, in the order
// written.
std::vector<std::string> split_actor_list(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = parser::trim(text.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    // Tested after the piece is stored, because the text behind the last comma is a piece as well.
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

Result<SeqItem> parse_note(const Line& line, std::string_view s) {
  const auto colon = colon_outside_quotes(s);
  if (!colon) return fail(line.start, "note text", s);
  const std::string_view before = parser::trim(s.substr(0, *colon));
  // Skips the word `note`. The caller has already matched it, so the first colon is at index 4 or
  // later and the trimmed text still holds those four characters.
  const std::string_view actor_text = parser::trim(before.substr(4));
  auto actors = split_actor_list(actor_text);
  if (actors.empty() || actors.size() > 2) return fail(line.start, "one or two actors", actor_text);
  return SeqNote{std::move(actors), label_text(s.substr(*colon + 1))};
}

Result<SeqItem> parse_message(const Line& line, std::string_view s) {
  const auto colon = colon_outside_quotes(s);
  if (!colon) return fail(line.start, "message label", s);
  Cursor c(parser::trim(s.substr(0, *colon)), line.start);
  const auto from = read_identifier(c);
  if (!from) return fail(line.start, "actor name", s);
  c.skip_spaces();
  bool dashed;
  if (c.eat("-->"))
    dashed = true;
  else if (c.eat("->"))
    dashed = false;
  else
    return fail(c.offset(), "-> or -->", c.rest());
  c.skip_spaces();
  const auto to = read_identifier(c);
  if (!to) return fail(c.offset(), "actor name", c.rest());
  c.skip_spaces();
  // Anything left between the target actor and the colon is an error, so `a -> b c: hi` is
  // rejected instead of losing the `c`.
  if (!c.rest_is_blank()) return fail(c.offset(), "end of message", c.rest());
  return SeqMessage{std::string(*from), std::string(*to), label_text(s.substr(*colon + 1)), dashed};
}

Result<std::vector<SeqItem>> parse_body(Source& src, std::size_t depth, Actors& actors);

Result<SeqItem> parse_block(Source& src, const Line& line, std::string_view s, std::size_t keyword_len,
                            BlockKind kind, std::size_t depth, Actors& actors) {
  if (!s.ends_with('{')) return fail(line.start, "{", s);
  // Checked before recursing, which bounds the call depth of parse_body and parse_block on deeply
  // nested input.
  if (depth + 1 > max_nesting) return fail(line.start, too_deep, s);
  // The label lies between the keyword and the final brace. For `loop retry {` that is 12 - 1 - 4
  // = 7 characters from index 4, trimmed to "retry". The keyword match and the brace test above
  // keep the length from going below zero.
  SeqBlock block{label_text(s.substr(keyword_len, s.size() - 1 - keyword_len)), {}, std::nullopt, kind};
  // The header goes first so that parse_body starts inside the block; parse_body consumes the
  // closing `}` itself.
  src.consume(line);
  auto items = parse_body(src, depth + 1, actors);
  if (!items) return std::unexpected(items.error());
  block.items = std::move(*items);

  // Looks past the closing brace for an `else` on a line of its own. A line that is no `else` is
  // left unconsumed for the enclosing body. The branch is accepted after any kind of block, not
  // just `alt`.
  if (auto r = skip_blank_lines(src); !r) return std::unexpected(r.error());
  if (src.at_end()) return block;
  auto next = next_line(src);
  if (!next) return std::unexpected(next.error());
  const std::string_view e = statement_text(next->text);
  if (e.size() > 3 && e.starts_with("else")) {
    if (e == "else") return fail(next->start, "{", e);
    // A longer word such as `elsewhere` is not a branch; it falls through and is parsed as the
    // next statement.
    if (is_delimiter(e[4])) {
      if (!e.ends_with('{')) return fail(next->start, "{", e);
      ElseBranch branch{label_text(e.substr(4, e.size() - 5)), {}};
      src.consume(*next);
      auto else_items = parse_body(src, depth + 1, actors);
      if (!else_items) return std::unexpected(else_items.error());
      branch.items = std::move(*else_items);
      block.else_branch = std::move(branch);
    }
  }
  return block;
}

// Reads statements until the body ends: at depth 0 that is the end of input, deeper down it is a
// `}`. Either ending at the wrong depth is an error.
Result<std::vector<SeqItem>> parse_body(Source& src, std::size_t depth, Actors& actors) {
  const bool in_block = depth > 0;
  std::vector<SeqItem> items;
  for (;;) {
    if (auto r = skip_blank_lines(src); !r) return std::unexpected(r.error());
    if (src.at_end()) {
      if (in_block) return fail(src.bytes.size(), "}", "end of input");
      return items;
    }
    auto line = next_line(src);
    if (!line) return std::unexpected(line.error());
    const std::string_view s = statement_text(line->text);
    if (s == "}") {
      if (!in_block) return fail(line->start, "sequence statement", "}");
      src.consume(*line);
      return items;
    }
    // Recognised at the top level only, where a later line replaces an earlier one. Inside a block
    // the same text goes on to parse_message and fails there for lack of an arrow.
    if (!in_block && s.size() > 6 && s.starts_with("actors:")) {
      actors = split_actor_list(s.substr(7));
      src.consume(*line);
      continue;
    }
    auto item = [&]() -> Result<SeqItem> {
      if (starts_with_keyword(s, "loop"))
        return parse_block(src, *line, s, 4, BlockKind::Loop, depth, actors);
      if (starts_with_keyword(s, "alt")) return parse_block(src, *line, s, 3, BlockKind::Alt, depth, actors);
      if (starts_with_keyword(s, "group"))
        return parse_block(src, *line, s, 5, BlockKind::Group, depth, actors);
      if (starts_with_keyword(s, "note")) return parse_note(*line, s);
      return parse_message(*line, s);
    }();
    if (!item) return std::unexpected(item.error());
    // Blocks consume their own lines; notes and messages are one line.
    if (!std::holds_alternative<SeqBlock>(*item)) src.consume(*line);
    items.push_back(std::move(*item));
  }
}

}  // namespace

Result<Diagram> parse_seq(Source& src) {
  // Stays unset when there is no actors line, which tells the drawing to collect names from the
  // statements. An empty list is different: it counts as given and leads to an empty drawing.
  Actors actors;
  auto items = parse_body(src, 0, actors);
  if (!items) return std::unexpected(items.error());
  return Diagram{SeqDiagram{std::move(*items), std::move(actors)}};
}

}  // namespace libdiag::detail
