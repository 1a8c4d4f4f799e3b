/*
 * Turns inline Markdown into a flat node list in one pass from left to right. The scanner
 * dispatches on the byte at the parser's position; a handler asks the shared closer search for its
 * end, then emits a node and jumps past it, or keeps the opener as literal text in a pending
 * buffer. Pending text must be flushed before the position moves over a construct, because the
 * flush takes the position as the text's end. Nested content goes to a fresh parser one level
 * deeper, whose ranges are dropped as they count from the substring. Ill-formed UTF-8 is repaired
 * last, on the finished tree.
 */
#include <algorithm>

#include "inline/closers.hpp"
#include "md_parser/inline.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace md_parser::inline_ {

namespace {

using Kind = Inline::Kind;

// The four ranges are the ASCII punctuation blocks. Bytes of multi-byte characters fall outside
// them, so a backslash before such a character stays literal.
bool ascii_punctuation(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}

std::size_t run_length(std::string_view t, std::size_t at) {
  std::size_t e = at;
  while (e < t.size() && t[e] == t[at]) ++e;
  return e - at;
}

void repair_all(std::vector<Inline>& list);

// Repair may change a string's length, so it runs on finished nodes, where the source ranges are
// already fixed.
void repair_one(Inline& node) {
  node.text = text::repair(node.text);
  if (node.title) *node.title = text::repair(*node.title);
  repair_all(node.children);
}

void repair_all(std::vector<Inline>& list) {
  for (Inline& node : list) repair_one(node);
}

std::vector<Inline> drop_spans(std::vector<SpannedInline> spanned) {
  std::vector<Inline> out;
  out.reserve(spanned.size());
  for (SpannedInline& s : spanned) out.push_back(std::move(s.inline_));
  return out;
}

}  // namespace

struct Scanner {
  InlineParser& p;
  std::string_view t;
  int depth;
  std::vector<SpannedInline> out;
  std::string pending;
  bool has_text = false;
  std::size_t text_start = 0;

  void append(std::string_view s, std::size_t at) {
    if (!has_text) {
      text_start = at;
      has_text = true;
    }
    pending.append(s);
  }

  // The range runs from the first appended piece to the current position and can be longer than
  // the string, since escapes lose their backslash. Handlers flush before they know whether their
  // construct closes, so neighbouring Text nodes occur: "a~~b" gives "a" and "~~b".
  void flush() {
    if (!has_text) return;
    out.push_back({Inline::make(Kind::Text, std::move(pending)), text_start, p.pos});
    pending.clear();
    has_text = false;
  }

  void emit(Inline node, std::size_t from) { out.push_back({std::move(node), from, p.pos}); }

  std::vector<Inline> nested(std::string_view content) const {
    // The top level has depth 0, so content is still parsed at depth 32 and kept as written below
    // that. This bounds the recursion.
    if (depth + 1 > max_depth) {
      std::vector<Inline> one;
      if (!content.empty()) one.push_back(Inline::make(Kind::Text, std::string(content)));
      return one;
    }
    return drop_spans(InlineParser(content, depth + 1).parse());
  }

  // Does not use flush, because blanks before the newline must go first. The Text range still
  // covers them: "ab  " and a newline give Text "ab" at 0 to 4 and a HardBreak at 4 to 5. If
  // nothing is left after trimming, no Text is emitted.
  void line_break() {
    const std::size_t nl = p.pos;
    const bool hard = pending.ends_with("  ") || pending.ends_with('\\');
    if (hard) {
      while (!pending.empty() && (pending.back() == ' ' || pending.back() == '\\')) pending.pop_back();
    } else {
      pending.resize(text::trim_end(pending).size());
    }
    if (has_text && !pending.empty())
      out.push_back({Inline::make(Kind::Text, std::move(pending)), text_start, nl});
    pending.clear();
    has_text = false;
    ++p.pos;
    emit(Inline::make(hard ? Kind::HardBreak : Kind::SoftBreak), nl);
  }

  void backslash() {
    if (p.pos + 1 < t.size() && ascii_punctuation(t[p.pos + 1])) {
      // The escaped character goes straight to the pending text, so the scanner does not see it as
      // an opener. The range starts at the backslash: "\*a" becomes "*a" with range 0 to 3.
      append(t.substr(p.pos + 1, 1), p.pos);
      p.pos += 2;
    } else {
      append("\\", p.pos);
      ++p.pos;
    }
  }

  void code_span() {
    const std::size_t at = p.pos;
    const std::size_t n = run_length(t, at);
    flush();
    // The closing run must have exactly n backticks, so "``a`b``" holds "a`b". Without one the
    // whole run becomes text, and no shorter part of it is tried as an opener.
    const std::size_t close = p.closers().code(at + n, n);
    if (close == Closers::none) {
      append(t.substr(at, n), at);
      p.pos += n;
      return;
    }
    std::string content(t.substr(at + n, close - at - n));
    std::replace(content.begin(), content.end(), '\n', ' ');
    // Newlines are already spaces here and count for this rule. One space goes from each end, but
    // content of one or two characters is kept, so two spaces stay two.
    if (content.size() >= 3 && content.front() == ' ' && content.back() == ' ') {
      content = content.substr(1, content.size() - 2);
    }
    p.pos = close + n;
    emit(Inline::make(Kind::Code, std::move(content)), at);
  }

  void emphasis() {
    const std::size_t at = p.pos;
    const char marker = t[at];
    const std::size_t n = run_length(t, at);
    // A run opens with at most three markers; further ones belong to the content. If no closer is
    // found, just these k become text and the rest of the run is tried again: "****a*" gives the
    // text "***" and then an emphasised "a".
    const std::size_t k = std::min<std::size_t>(n, 3);
    flush();
    const std::size_t close = p.closers().emphasis(at + k, k, marker);
    if (close == Closers::none) {
      append(t.substr(at, k), at);
      p.pos += k;
      return;
    }
    const Kind kind = n == 1 ? Kind::Emphasis : n == 2 ? Kind::Strong : Kind::StrongEmphasis;
    auto children = nested(t.substr(at + k, close - at - k));
    p.pos = close + k;
    emit(Inline::container(kind, std::move(children)), at);
  }

  void tilde() {
    const std::size_t at = p.pos;
    // A single tilde joins the pending text without a flush, so it does not split the Text node.
    if (at + 1 >= t.size() || t[at + 1] != '~') {
      append("~", at);
      ++p.pos;
      return;
    }
    flush();
    const std::size_t close = p.closers().pair(at + 2, '~');
    if (close == Closers::none) {
      append("~~", at);
      p.pos += 2;
      return;
    }
    auto children = nested(t.substr(at + 2, close - at - 2));
    p.pos = close + 2;
    emit(Inline::container(Kind::Strikethrough, std::move(children)), at);
  }

  void dollar() {
    const std::size_t at = p.pos;
    flush();
    if (at + 1 == t.size()) {
      append("$", at);
      ++p.pos;
      return;
    }
    // Tested before the single-dollar form. An unclosed pair is consumed whole, so that its second
    // dollar does not open an inline formula.
    if (t[at + 1] == '$') {
      const std::size_t close = p.closers().pair(at + 2, '$');
      if (close == Closers::none) {
        append("$$", at);
        p.pos += 2;
        return;
      }
      p.pos = close + 2;
      emit(Inline::make(Kind::DisplayMath, std::string(t.substr(at + 2, close - at - 2))), at);
      return;
    }
    // A formula may not begin with white space, and the closer search rejects a dollar after white
    // space. "$5 and $6" therefore stays text.
    const std::size_t close = white_space_at(t, at + 1) ? Closers::none : p.closers().math(at + 1);
    if (close == Closers::none) {
      append("$", at);
      ++p.pos;
      return;
    }
    p.pos = close + 1;
    emit(Inline::make(Kind::Math, std::string(t.substr(at + 1, close - at - 1))), at);
  }

  void angle() {
    const std::size_t at = p.pos;
    flush();
    const std::size_t close = p.closers().angle(at + 1);
    if (close == Closers::none) {
      append("<", at);
      ++p.pos;
      return;
    }
    const std::string_view inner = t.substr(at + 1, close - at - 1);
    p.pos = close + 1;
    // An address needs "://", or an "@" with no space. "<a@b>" becomes a link to "a@b", while
    // "<b>" becomes Html and keeps its angle brackets.
    const bool autolink =
        inner.find("://") != std::string_view::npos ||
        (inner.find('@') != std::string_view::npos && inner.find(' ') == std::string_view::npos);
    if (autolink) {
      std::vector<Inline> children;
      children.push_back(Inline::make(Kind::Text, std::string(inner)));
      emit(Inline::link(Kind::Link, std::move(children), std::string(inner), std::nullopt), at);
    } else {
      emit(Inline::make(Kind::Html, std::string(t.substr(at, close + 1 - at))), at);
    }
  }

  void image() {
    const std::size_t at = p.pos;
    if (at + 1 >= t.size() || t[at + 1] != '[') {
      append("!", at);
      ++p.pos;
      return;
    }
    flush();
    // parse_link expects the position on the bracket. On failure it is set back, and only the "!"
    // is consumed, so the bracket gets its own turn: "![[a]]" is "!" and a wiki link.
    p.pos = at + 1;
    if (auto parts = p.parse_link()) {
      emit(Inline::link(Kind::Image, std::move(parts->children), std::move(parts->url),
                        std::move(parts->title)),
           at);
      return;
    }
    p.pos = at;
    append("!", at);
    ++p.pos;
  }

  // Leaves the position alone when it returns false, so the caller can still try an ordinary link.
  // "[[a|b]]" gives the url "wiki:a" with the text "b"; an empty label, as in "[[a|]]", falls back
  // to the target.
  bool wiki_link() {
    const std::size_t at = p.pos;
    const std::size_t close = p.closers().wiki(at + 2);
    if (close == Closers::none) return false;
    const std::string_view content = t.substr(at + 2, close - at - 2);
    const std::size_t bar = content.find('|');
    const std::string_view target = text::trim(content.substr(0, bar));
    std::string_view label = bar == std::string_view::npos ? target : text::trim(content.substr(bar + 1));
    if (target.empty()) return false;
    if (label.empty()) label = target;
    std::vector<Inline> children;
    children.push_back(Inline::make(Kind::Text, std::string(label)));
    p.pos = close + 2;
    emit(Inline::link(Kind::Link, std::move(children), "wiki:" + std::string(target), std::nullopt), at);
    return true;
  }

  void bracket() {
    const std::size_t at = p.pos;
    flush();
    // Wiki links go first: "[[a]](b)" would otherwise be read as an ordinary link with the text
    // "[a]".
    if (at + 1 < t.size() && t[at + 1] == '[' && wiki_link()) return;
    if (auto parts = p.parse_link()) {
      emit(Inline::link(Kind::Link, std::move(parts->children), std::move(parts->url),
                        std::move(parts->title)),
           at);
      return;
    }
    append("[", at);
    ++p.pos;
  }

  void run() {
    const std::size_t n = t.size();
    // Every branch moves the position forward by at least one byte, also when its construct fails,
    // which is what ends this loop.
    while (p.pos < n) {
      switch (t[p.pos]) {
        case '\n':
          line_break();
          break;
        case '!':
          image();
          break;
        case '$':
          dollar();
          break;
        case '*':
        case '_':
          emphasis();
          break;
        case '<':
          angle();
          break;
        case '[':
          bracket();
          break;
        case '\\':
          backslash();
          break;
        case '`':
          code_span();
          break;
        case '~':
          tilde();
          break;
        // The character set searched here must match the case labels above. An opener missing from
        // it would be swallowed whenever it follows plain text.
        default: {
          // Plain characters go over in one piece up to the next special one.
          std::size_t e = p.pos + 1;
          while (e < n && std::string_view("\n!$*<[\\_`~").find(t[e]) == std::string_view::npos) ++e;
          append(t.substr(p.pos, e - p.pos), p.pos);
          p.pos = e;
        }
      }
    }
    flush();
  }
};

InlineParser::InlineParser(std::string_view text, int depth) : text_(text), depth_(depth) {}
InlineParser::~InlineParser() = default;
InlineParser::InlineParser(InlineParser&&) noexcept = default;
InlineParser& InlineParser::operator=(InlineParser&&) noexcept = default;

// Built on first use and then shared by all handlers of this parser, so its tables serve the whole
// text and indices refer to that text alone.
Closers& InlineParser::closers() {
  if (!closers_) closers_ = std::make_unique<Closers>(text_);
  return *closers_;
}

std::vector<SpannedInline> InlineParser::parse() && {
  Scanner s{*this, text_, depth_, {}, {}, false, 0};
  s.run();
  // The top level repairs the whole tree through the children, so nested parsers skip this and
  // hand up the original bytes.
  if (depth_ == 0 && !text::valid(text_)) {
    for (SpannedInline& node : s.out) repair_one(node.inline_);
  }
  return std::move(s.out);
}

// Moves the position past the closing parenthesis on success and leaves it unchanged on failure;
// callers rely on both. For "[a](b)" the closers are at 2 and 5 and the position ends at 6.
// "[a]()" is a link with an empty url.
std::optional<LinkParts> InlineParser::parse_link() {
  const std::string_view t = text_;
  const std::size_t at = pos;
  if (at >= t.size() || t[at] != '[') return std::nullopt;
  const std::size_t close = closers().bracket(at + 1, '[');
  if (close == Closers::none || close + 2 >= t.size() || t[close + 1] != '(') return std::nullopt;
  const std::size_t dclose = closers().bracket(close + 2, '(');
  if (dclose == Closers::none) return std::nullopt;
  const std::string_view dest = text::trim(t.substr(close + 2, dclose - close - 2));
  std::string_view url = dest;
  std::string_view rest;
  // The angle form lets a url hold spaces: <a b> "t" gives "a b" and leaves the title for rest.
  // Otherwise the first space or tab ends the url.
  if (const std::size_t gt = dest.find('>'); dest.starts_with('<') && gt != std::string_view::npos) {
    url = dest.substr(1, gt - 1);
    rest = dest.substr(gt + 1);
  } else if (const std::size_t sp = dest.find_first_of(" \t"); sp != std::string_view::npos) {
    url = dest.substr(0, sp);
    rest = dest.substr(sp);
  }
  LinkParts parts;
  // A remainder that is no title is dropped: "[a](b c)" links to "b" without a title.
  parts.title = parse_link_title(rest);
  parts.url = std::string(url);
  const std::string_view content = t.substr(at + 1, close - at - 1);
  if (depth_ + 1 > max_depth) {
    if (!content.empty()) parts.children.push_back(Inline::make(Inline::Kind::Text, std::string(content)));
  } else {
    parts.children = drop_spans(InlineParser(content, depth_ + 1).parse());
  }
  pos = dclose + 1;
  return parts;
}

std::optional<std::string> parse_link_title(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty() || (t[0] != '"' && t[0] != '\'' && t[0] != '(')) return std::nullopt;
  const char closer = t[0] == '(' ? ')' : t[0];
  // The first matching closer ends the title, and what follows it is ignored. An empty pair of
  // quotes gives a present but empty title.
  const std::size_t end = t.find(closer, 1);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(t.substr(1, end - 1));
}

std::vector<SpannedInline> parse_inlines(std::string_view text) { return InlineParser(text).parse(); }

std::vector<Inline> parse_inlines_without_spans(std::string_view text) {
  return drop_spans(parse_inlines(text));
}

std::vector<std::vector<Inline>> parse_inline_lists(std::vector<std::string> texts) {
  std::vector<std::vector<Inline>> out;
  out.reserve(texts.size());
  for (std::string& t : texts) {
    out.push_back(parse_inlines_without_spans(t));
    // Swapping with an empty string gives up each source's storage once its nodes, which own their
    // strings, are built; inputs and results then do not all pile up in memory.
    std::string().swap(t);
  }
  return out;
}

}  // namespace md_parser::inline_
