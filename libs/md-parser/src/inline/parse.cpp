#include <algorithm>
#include <array>
#include <span>

#include "inline/closers.hpp"
#include "md_parser/inline.hpp"
#include "scan.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace md_parser::inline_ {

namespace {

using Kind = Inline::Kind;

bool ascii_punctuation(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}

// The bytes the scanner stops on; every other byte is plain text.
constexpr ByteTable scanner_stops = marking("\n!$*<[\\_`~");

std::size_t run_length(std::string_view t, std::size_t at) {
  std::size_t e = at;
  while (e < t.size() && t[e] == t[at]) ++e;
  return e - at;
}

void repair_all(std::span<Inline> list);

void repair_one(Inline& node) {
  node.text = text::repair(node.text);
  if (node.title) *node.title = text::repair(*node.title);
  repair_all(node.children);
}

void repair_all(std::span<Inline> list) {
  for (Inline& node : list) repair_one(node);
}

struct NodeRange {
  std::uint64_t start;
  std::uint64_t end;
};

// What one nesting level of a parse gathers: its pending text and its nodes
// (built from the parse's resource). A thread keeps these between parses, so
// a parse allocates only what its nodes keep.
struct Level {
  std::string text;
  std::vector<Inline> nodes;
};

// Past this much kept capacity a level lets its buffers go after a parse.
constexpr std::size_t kept_text_bytes = std::size_t{1} << 14;
constexpr std::size_t kept_nodes = 1024;

thread_local std::array<Level, max_depth + 1> levels;

using Alloc = Inline::allocator_type;

struct LinkParts {
  Inlines children;
  std::string_view url;
  std::optional<std::string_view> title;
};

// The title of a link destination's remainder, as it stands in the text.
std::optional<std::string_view> link_title(std::string_view text) {
  const std::string_view t = text::trim(text);
  if (t.empty() || (t[0] != '"' && t[0] != '\'' && t[0] != '(')) return std::nullopt;
  const char closer = t[0] == '(' ? ')' : t[0];
  const std::size_t end = t.find(closer, 1);
  if (end == std::string_view::npos) return std::nullopt;
  return t.substr(1, end - 1);
}

Inlines parse_level(std::string_view text, int depth, const Alloc& alloc);

// Content nested one level below depth: parsed, or one Text as written when
// that level would be deeper than max_depth.
Inlines nested(std::string_view content, int depth, const Alloc& alloc) {
  // Content without a byte the scanner stops on is one Text as written.
  const bool plain = find_marked(content, 0, scanner_stops) == content.size();
  if (plain || depth + 1 > max_depth) {
    Inlines one(alloc);
    if (!content.empty()) one.emplace_back(Kind::Text, content);
    return one;
  }
  return parse_level(content, depth + 1, alloc);
}

// The scan of one text at one nesting level. pos indexes the text's bytes;
// every stop of the scan is on a character boundary.
struct Scanner {
  std::string_view t;
  int depth;
  Alloc alloc;
  Closers closers;
  std::vector<Inline>& out;
  std::string& pending;
  // The source ranges of out's nodes, when the caller wants them.
  std::vector<NodeRange>* ranges;
  std::size_t pos = 0;
  bool has_text = false;
  std::size_t text_start = 0;

  Scanner(std::string_view text, int level, const Alloc& resource, Level& buffers,
          std::vector<NodeRange>* node_ranges)
      : t(text),
        depth(level),
        alloc(resource),
        closers(text),
        out(buffers.nodes),
        pending(buffers.text),
        ranges(node_ranges) {
    out.clear();
    pending.clear();
  }

  // The pending text is the source bytes [text_start, text_end) until an
  // escape drops a backslash; from then on it is gathered in pending.
  bool gathered = false;
  std::size_t text_end = 0;

  void start_text(std::size_t at) {
    if (has_text) return;
    has_text = true;
    gathered = false;
    text_start = at;
    text_end = at;
  }

  // The len source bytes at at, as written.
  void take(std::size_t at, std::size_t len) {
    start_text(at);
    if (!gathered && at == text_end) {
      text_end += len;
    } else {
      gather();
      pending.append(slice(t, at, at + len));
    }
  }

  // The escaped character after the backslash at at.
  void escaped(std::size_t at) {
    start_text(at);
    gather();
    pending += t[at + 1];
  }

  void gather() {
    if (gathered) return;
    gathered = true;
    pending.assign(slice(t, text_start, text_end));
  }

  std::string_view pending_text() const {
    if (!has_text) return {};
    return gathered ? std::string_view(pending) : slice(t, text_start, text_end);
  }

  // Nodes are built in place at the end of out, from the parse's resource.
  Inline& leaf(Kind kind, std::string_view text, std::size_t from, std::size_t to) {
    Inline& node = out.emplace_back(kind, text, alloc);
    placed(from, to);
    return node;
  }

  // Records the source range of the node just built.
  void placed(std::size_t from, std::size_t to) {
    if (ranges) ranges->push_back({from, to});
  }

  Inline& emit(Kind kind, std::string_view text, std::size_t from) { return leaf(kind, text, from, pos); }

  void emit_container(Kind kind, Inlines children, std::size_t from) {
    out.emplace_back(kind, std::string_view(), std::move(children), std::nullopt, alloc);
    placed(from, pos);
  }

  Inline& emit_link(Kind kind, Inlines children, std::string_view url, std::optional<std::string_view> title,
                    std::size_t from) {
    Inline& node = out.emplace_back(kind, url, std::move(children), title, alloc);
    placed(from, pos);
    return node;
  }

  void push_text(std::string_view text, std::size_t to) {
    leaf(Kind::Text, text, text_start, to);
    pending.clear();
  }

  void flush() {
    if (!has_text) return;
    push_text(pending_text(), pos);
    has_text = false;
  }

  void line_break() {
    const std::size_t nl = pos;
    std::string_view text = pending_text();
    const bool hard = text.ends_with("  ") || text.ends_with('\\');
    if (hard) {
      while (!text.empty() && (text.back() == ' ' || text.back() == '\\')) text.remove_suffix(1);
    } else {
      text = text::trim_end(text);
    }
    if (has_text && !text.empty()) push_text(text, nl);
    pending.clear();
    has_text = false;
    ++pos;
    emit(hard ? Kind::HardBreak : Kind::SoftBreak, {}, nl);
  }

  void backslash() {
    if (pos + 1 < t.size() && ascii_punctuation(t[pos + 1])) {
      escaped(pos);
      pos += 2;
    } else {
      take(pos, 1);
      ++pos;
    }
  }

  void code_span() {
    const std::size_t at = pos;
    const std::size_t n = run_length(t, at);
    flush();
    const std::size_t close = closers.code(at + n, n);
    if (close == Closers::none) {
      take(at, n);
      pos += n;
      return;
    }
    std::string_view inner = slice(t, at + n, close);
    // Line breaks read as spaces, and one space at each end goes.
    const auto space = [](char c) { return c == ' ' || c == '\n'; };
    if (inner.size() >= 3 && space(inner.front()) && space(inner.back()))
      inner = slice(inner, 1, inner.size() - 1);
    pos = close + n;
    std::pmr::string& content = emit(Kind::Code, inner, at).text;
    std::replace(content.begin(), content.end(), '\n', ' ');
  }

  void emphasis() {
    const std::size_t at = pos;
    const char marker = t[at];
    const std::size_t n = run_length(t, at);
    const std::size_t k = std::min<std::size_t>(n, 3);
    flush();
    const std::size_t close = closers.emphasis(at + k, k, marker);
    if (close == Closers::none) {
      take(at, k);
      pos += k;
      return;
    }
    const Kind kind = n == 1 ? Kind::Emphasis : n == 2 ? Kind::Strong : Kind::StrongEmphasis;
    auto children = nested(slice(t, at + k, close), depth, alloc);
    pos = close + k;
    emit_container(kind, std::move(children), at);
  }

  void tilde() {
    const std::size_t at = pos;
    if (at + 1 >= t.size() || t[at + 1] != '~') {
      take(at, 1);
      ++pos;
      return;
    }
    flush();
    const std::size_t close = closers.pair(at + 2, '~');
    if (close == Closers::none) {
      take(at, 2);
      pos += 2;
      return;
    }
    auto children = nested(slice(t, at + 2, close), depth, alloc);
    pos = close + 2;
    emit_container(Kind::Strikethrough, std::move(children), at);
  }

  void dollar() {
    const std::size_t at = pos;
    flush();
    if (at + 1 == t.size()) {
      take(at, 1);
      ++pos;
      return;
    }
    if (t[at + 1] == '$') {
      const std::size_t close = closers.pair(at + 2, '$');
      if (close == Closers::none) {
        take(at, 2);
        pos += 2;
        return;
      }
      pos = close + 2;
      emit(Kind::DisplayMath, slice(t, at + 2, close), at);
      return;
    }
    const std::size_t close = white_space_at(t, at + 1) ? Closers::none : closers.math(at + 1);
    if (close == Closers::none) {
      take(at, 1);
      ++pos;
      return;
    }
    pos = close + 1;
    emit(Kind::Math, slice(t, at + 1, close), at);
  }

  void angle() {
    const std::size_t at = pos;
    flush();
    const std::size_t close = closers.angle(at + 1);
    if (close == Closers::none) {
      take(at, 1);
      ++pos;
      return;
    }
    const std::string_view inner = slice(t, at + 1, close);
    pos = close + 1;
    const bool autolink =
        inner.find("://") != std::string_view::npos ||
        (inner.find('@') != std::string_view::npos && inner.find(' ') == std::string_view::npos);
    if (autolink) {
      Inlines children(alloc);
      children.emplace_back(Kind::Text, inner);
      emit_link(Kind::Link, std::move(children), inner, std::nullopt, at);
    } else {
      emit(Kind::Html, slice(t, at, close + 1), at);
    }
  }

  // pos must be at "["; on success pos is past the closing ")", otherwise
  // unchanged.
  std::optional<LinkParts> link() {
    const std::size_t at = pos;
    if (at >= t.size() || t[at] != '[') return std::nullopt;
    const std::size_t close = closers.bracket(at + 1, '[');
    if (close == Closers::none || close + 2 >= t.size() || t[close + 1] != '(') return std::nullopt;
    const std::size_t dclose = closers.bracket(close + 2, '(');
    if (dclose == Closers::none) return std::nullopt;
    const std::string_view dest = text::trim(slice(t, close + 2, dclose));
    std::string_view url = dest;
    std::string_view rest;
    if (const std::size_t gt = dest.find('>'); dest.starts_with('<') && gt != std::string_view::npos) {
      url = slice(dest, 1, gt);
      rest = slice(dest, gt + 1, dest.size());
    } else if (const std::size_t sp = dest.find_first_of(" \t"); sp != std::string_view::npos) {
      url = slice(dest, 0, sp);
      rest = slice(dest, sp, dest.size());
    }
    LinkParts parts{
        .children = nested(slice(t, at + 1, close), depth, alloc), .url = url, .title = link_title(rest)};
    pos = dclose + 1;
    return parts;
  }

  void image() {
    const std::size_t at = pos;
    if (at + 1 >= t.size() || t[at + 1] != '[') {
      take(at, 1);
      ++pos;
      return;
    }
    flush();
    pos = at + 1;
    if (auto parts = link()) {
      emit_link(Kind::Image, std::move(parts->children), parts->url, parts->title, at);
      return;
    }
    pos = at;
    take(at, 1);
    ++pos;
  }

  bool wiki_link() {
    const std::size_t at = pos;
    const std::size_t close = closers.wiki(at + 2);
    if (close == Closers::none) return false;
    const std::string_view content = slice(t, at + 2, close);
    const std::size_t bar = content.find('|');
    const std::string_view target = text::trim(content.substr(0, bar));
    std::string_view label = bar == std::string_view::npos ? target : text::trim(content.substr(bar + 1));
    if (target.empty()) return false;
    if (label.empty()) label = target;
    Inlines children(alloc);
    children.emplace_back(Kind::Text, label);
    pos = close + 2;
    std::pmr::string& url = emit_link(Kind::Link, std::move(children), {}, std::nullopt, at).text;
    url.reserve(5 + target.size());
    url.append("wiki:").append(target);
    return true;
  }

  void bracket() {
    const std::size_t at = pos;
    flush();
    if (at + 1 < t.size() && t[at + 1] == '[' && wiki_link()) return;
    if (auto parts = link()) {
      emit_link(Kind::Link, std::move(parts->children), parts->url, parts->title, at);
      return;
    }
    take(at, 1);
    ++pos;
  }

  void run() {
    const std::size_t n = t.size();
    while (pos < n) {
      switch (t[pos]) {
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
        default: {
          // Plain characters go over in one piece up to the next special one.
          const std::size_t e = find_marked(t, pos + 1, scanner_stops);
          take(pos, e - pos);
          pos = e;
        }
      }
    }
    flush();
  }
};

// Lets a level's buffers go once they have grown past what a thread keeps.
void trim_level(Level& level) {
  if (level.text.capacity() > kept_text_bytes) std::string().swap(level.text);
  if (level.nodes.capacity() > kept_nodes) std::vector<Inline>().swap(level.nodes);
}

// The nodes of one text at one level, moved into a list of their own size
// from the nodes' resource.
Inlines take_nodes(Level& level, const Alloc& alloc) {
  Inlines list(alloc);
  list.reserve(level.nodes.size());
  for (Inline& node : level.nodes) list.emplace_back(std::move(node));
  level.nodes.clear();
  trim_level(level);
  return list;
}

Inlines parse_level(std::string_view text, int depth, const Alloc& alloc) {
  Level& level = levels[static_cast<std::size_t>(depth)];
  Scanner s(text, depth, alloc, level, nullptr);
  s.run();
  return take_nodes(level, alloc);
}

}  // namespace

std::vector<SpannedInline> parse_inlines(std::string_view text, std::pmr::memory_resource* resource) {
  std::vector<NodeRange> ranges;
  Level& level = levels[0];
  Scanner s(text, 0, Alloc(resource), level, &ranges);
  s.run();
  if (!text::valid(text)) repair_all(level.nodes);
  std::vector<SpannedInline> out;
  out.reserve(level.nodes.size());
  for (std::size_t i = 0; i < level.nodes.size(); ++i) {
    out.push_back({std::move(level.nodes[i]), ranges[i].start, ranges[i].end});
  }
  level.nodes.clear();
  trim_level(level);
  return out;
}

Inlines parse_inlines_without_spans(std::string_view text, std::pmr::memory_resource* resource) {
  Inlines out = parse_level(text, 0, Alloc(resource));
  if (!text::valid(text)) repair_all(out);
  return out;
}

std::vector<Inlines> parse_inline_lists(std::vector<std::string> texts, std::pmr::memory_resource* resource) {
  std::vector<Inlines> out;
  out.reserve(texts.size());
  for (std::string& t : texts) {
    out.push_back(parse_inlines_without_spans(t, resource));
    std::string().swap(t);
  }
  return out;
}

std::optional<std::string> parse_link_title(std::string_view text) {
  if (const auto title = link_title(text)) return std::string(*title);
  return std::nullopt;
}

}  // namespace md_parser::inline_
