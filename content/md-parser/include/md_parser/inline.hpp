#pragma once
// Markdown inline text (one paragraph, heading or table cell, possibly
// several lines) as a flat list of inline nodes: text, breaks, code spans,
// emphasis, strikethrough, links, wiki links, images, autolinks, raw HTML and
// formulas.
//
// Never fails: a construct that does not close is literal text. There are no
// flanking rules ("a * b * c" and "snake_case_name" hold emphasis). Only the
// top level carries source ranges (byte offsets, end exclusive, always on
// character boundaries); nested content (emphasis, strikethrough and link
// text) is parsed again without ranges.
//
// Edges:
//  - Closer searches walk the text until they have stepped over a few times
//    its length, then answer from tables built once per text, so a text full
//    of unclosed openers parses in linear time.
//  - Nested content is parsed at most max_depth levels deep; content deeper
//    than that stays one Text as written.
//  - Ill-formed UTF-8 is accepted: node strings carry U+FFFD for each maximal
//    ill-formed subsequence, ranges still index the bytes as given.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace md_parser::inline_ {

inline constexpr int max_depth = 32;

struct Inline {
  // The tag values are fixed; consumers switch on them.
  enum class Kind : std::uint8_t {
    Text = 0,
    SoftBreak = 1,
    HardBreak = 2,
    Code = 3,
    Emphasis = 4,
    Strong = 5,
    StrongEmphasis = 6,
    Strikethrough = 7,
    Link = 8,
    Image = 9,
    Html = 10,
    Math = 11,
    DisplayMath = 12,
  };

  Kind kind = Kind::Text;
  // Text, Code, Html, Math and DisplayMath: the string; Link: the url;
  // Image: the src.
  std::string text;
  // Emphasis to Strikethrough and Link: the children; Image: the alt.
  std::vector<Inline> children;
  // Link and Image only.
  std::optional<std::string> title;

  static Inline make(Kind kind, std::string text = {}) { return Inline{kind, std::move(text), {}, {}}; }
  static Inline container(Kind kind, std::vector<Inline> children) {
    return Inline{kind, {}, std::move(children), {}};
  }
  static Inline link(Kind kind, std::vector<Inline> children, std::string url,
                     std::optional<std::string> title) {
    return Inline{kind, std::move(url), std::move(children), std::move(title)};
  }
  bool operator==(const Inline&) const = default;
};

struct SpannedInline {
  Inline inline_;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const SpannedInline&) const = default;
};

std::vector<SpannedInline> parse_inlines(std::string_view text);
std::vector<Inline> parse_inlines_without_spans(std::string_view text);
// One list per text, in order.
std::vector<std::vector<Inline>> parse_inline_lists(std::vector<std::string> texts);

// The title of a link destination's remainder: trimmed, opened by '"', '\''
// or '(' and closed by the same quote or ')'; absent otherwise.
std::optional<std::string> parse_link_title(std::string_view text);

}  // namespace md_parser::inline_
