/*
 * Turns a run of source lines into styled spans. Captures of the tree-sitter highlights query
 * become candidates per row, and each line's candidates are resolved into spans that tile it.
 * Embedded languages are then painted over those spans: first the regions found by the injection
 * query, then the fenced blocks of markdown, each parsed on its own with a layer borrowed from the
 * syntax state. One deadline covers the matching of the whole call and is moved on by the time
 * spent loading, compiling and parsing.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "highlight_clock.hpp"
#include "log.hpp"
#include "sweep.hpp"
#include "synhl/grammar/load.hpp"
#include "synhl/grammar/loader.hpp"
#include "synhl/grammar/queries.hpp"
#include "synhl/syntax_state.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace synhl::highlight {

namespace {

using Lines = std::vector<std::vector<StyledSpan>>;
// The candidates of a run of rows, added in any row order and read row by
// row in the order they were added (two flat lists instead of one list per
// row).
class Candidates {
 public:
  explicit Candidates(std::uint64_t rows) : rows_(rows) {}
  std::uint64_t size() const noexcept { return rows_; }
  // Adding makes the grouping stale, so the next row() rebuilds it and spans handed out earlier
  // become invalid. Add everything first and read afterwards, or each switch costs a full
  // regrouping.
  void add(std::uint64_t row, const CandidateSpan& c) {
    added_.push_back(c);
    row_of_.push_back(row);
    grouped_valid_ = false;
  }
  // Row `r`'s candidates, in the order they were added.
  std::span<const CandidateSpan> row(std::uint64_t r) {
    if (!grouped_valid_) group();
    return std::span<const CandidateSpan>(grouped_).subspan(offsets_[r], offsets_[r + 1] - offsets_[r]);
  }

 private:
  // A stable counting sort by row. With three rows and candidates added for rows 2, 0, 2, the
  // counts become offsets 0, 1, 1, 3: row 0 owns slot 0, row 1 is empty, and row 2 owns slots 1
  // and 2 in the order they were added.
  void group() {
    offsets_.assign(rows_ + 1, 0);
    for (const std::uint64_t r : row_of_) ++offsets_[r + 1];
    for (std::uint64_t r = 0; r < rows_; ++r) offsets_[r + 1] += offsets_[r];
    // A moving write position per row, kept apart from offsets_ because row() still needs the
    // unmoved starts.
    std::vector<std::size_t> at(offsets_.begin(), offsets_.end() - 1);
    grouped_.resize(added_.size());
    for (std::size_t i = 0; i < added_.size(); ++i) grouped_[at[row_of_[i]]++] = added_[i];
    grouped_valid_ = true;
  }

  std::uint64_t rows_;
  std::vector<CandidateSpan> added_;
  std::vector<std::uint64_t> row_of_;
  std::vector<CandidateSpan> grouped_;
  std::vector<std::size_t> offsets_;
  bool grouped_valid_ = false;
};

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// How long one call may match: a query that makes tree-sitter's cursor slow
// (even within its match limit) leaves what it has not reached unstyled.
// Only matching counts: the time a call spends loading grammars, compiling
// queries and parsing moves its deadline on, so that the call gives the same
// spans on a quiet and on a busy machine.
constexpr std::chrono::milliseconds kMatchBudget{250};

// Style and priority of each capture of a query, looked up on first use.
class CaptureLooks {
 public:
  // Keeps a reference, so the query must outlive this object.
  explicit CaptureLooks(const ts::Query& query) : query_(query), looks_(query.capture_count()) {}
  const CandidateSpan& get(std::uint32_t index) {
    auto& look = looks_[index];
    if (!look) {
      const std::string_view name = query_.capture_name(index);
      TextStyle style = capture_style(name);
      // The two zeros are placeholders for the byte range; callers take only priority and style
      // from here and fill in their own columns.
      look = CandidateSpan{0, 0, capture_priority(name), style};
    }
    return *look;
  }

 private:
  const ts::Query& query_;
  std::vector<std::optional<CandidateSpan>> looks_;
};

// Runs `query` over `root` (of a tree of `text`, whose line table is
// `starts`) and adds the candidates of every capture to the rows
// [row0, row0 + out.size()) of `text` that its node touches, at out[row - row0].
void gather(ts::QueryCursor& cursor, const ts::Query& query, TSNode root, std::string_view text,
            std::span<const std::uint64_t> starts, std::uint64_t row0, Candidates& out) {
  CaptureLooks looks(query);
  cursor.exec(query, root, text);
  // Rows that exist both in `out` and in the line table; 0 when row0 lies past the last line.
  const std::uint64_t rows =
      std::min<std::uint64_t>(out.size(), starts.size() - std::min(row0, starts.size()));
  while (auto match = cursor.next_match()) {
    for (std::uint16_t i = 0; i < match->capture_count; ++i) {
      const TSQueryCapture& cap = match->captures[i];
      const std::uint64_t s = ts_node_start_byte(cap.node), e = ts_node_end_byte(cap.node);
      if (s >= e) continue;
      const std::uint64_t first = std::max<std::uint64_t>(ts_node_start_point(cap.node).row, row0);
      const std::uint64_t last = std::min<std::uint64_t>(ts_node_end_point(cap.node).row, row0 + rows - 1);
      // With no rows the subtraction above may have wrapped around, so `last` means nothing until
      // this test has passed.
      if (rows == 0 || first > last) continue;
      const CandidateSpan& look = looks.get(cap.index);
      for (std::uint64_t r = first; r <= last; ++r) {
        const std::uint64_t ls = starts[r];
        // A line ends before its newline, the last one at the end of the text. For "ab\ncd" with
        // starts 0 and 3, a node over bytes [1, 5) gives columns [1, 2) in row 0 and [0, 2) in row
        // 1.
        const std::uint64_t le = r + 1 < starts.size() ? starts[r + 1] - 1 : text.size();
        const std::uint64_t cs = s > ls ? s - ls : 0;
        const std::uint64_t ce = std::min(e > ls ? e - ls : 0, le - ls);
        if (cs < ce) out.add(r - row0, {cs, ce, look.priority, look.style});
      }
    }
  }
}

// The spans of `old` (tiling a line) inside the window [a, b) of the line.
void slice_spans(const std::vector<StyledSpan>& old, std::uint64_t a, std::uint64_t b,
                 std::vector<StyledSpan>& out) {
  // `c` is the column where the current span starts. Spans "let" and " x" cut to the window [2, 4)
  // give "t" and " ", each with its old style.
  std::uint64_t c = 0;
  for (const StyledSpan& span : old) {
    const std::uint64_t n = span.text.size();
    if (a < c + n && c < b) {
      const std::uint64_t from = a > c ? a - c : 0, to = std::min(n, b - c);
      if (from < to) out.push_back({span.text.substr(from, to - from), span.style});
    }
    c += n;
  }
}

// Replaces by a space every byte but a newline of each template_substitution
// below `node` (direct children, else their children, and so on), within the
// copy `text` of the source from `base` on.
void blank_template_substitutions(TSNode node, std::uint64_t base, std::string& text) {
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  if (ts_tree_cursor_goto_first_child(&cursor)) {
    do {
      const TSNode child = ts_tree_cursor_current_node(&cursor);
      if (std::string_view(ts_node_type(child)) == "template_substitution") {
        const std::uint64_t s = ts_node_start_byte(child), e = ts_node_end_byte(child);
        const std::uint64_t from = std::min<std::uint64_t>(s > base ? s - base : 0, text.size());
        const std::uint64_t to = std::min<std::uint64_t>(e > base ? e - base : 0, text.size());
        for (std::uint64_t i = from; i < to; ++i) {
          // Overwriting in place keeps the length and the newlines, so byte offsets and rows in
          // the copy still match the source.
          if (text[i] != '\n') text[i] = ' ';
        }
      } else {
        // Only other nodes are searched further; the inside of a substitution has been blanked
        // with it.
        blank_template_substitutions(child, base, text);
      }
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
  }
  ts_tree_cursor_delete(&cursor);
}

bool is_fence_line(std::string_view line) {
  const std::string_view rest = text::trim_start(line);
  return rest.size() >= 3 && (rest.starts_with("```") || rest.starts_with("~~~"));
}

// The compiled highlights query of the inline markdown grammar, made once per
// grammar library and text (a failed compile is remembered as null).
std::shared_ptr<const ts::Query> inline_query(const TSLanguage* language, const std::string& text) {
  struct Entry {
    std::string text;
    std::shared_ptr<const ts::Query> query;
  };
  static std::mutex mutex;
  static auto* cache = new std::unordered_map<const TSLanguage*, Entry>();
  // Held while compiling as well, so two threads asking for the same query do not both compile it.
  std::lock_guard lock(mutex);
  if (const auto it = cache->find(language); it != cache->end() && it->second.text == text)
    return it->second.query;
  auto query = ts::Query::make(language, text);
  Entry& entry = (*cache)[language];
  // A language has one entry, so a different text replaces the former query. Callers still using
  // that one keep it alive through their shared pointer.
  entry.text = text;
  entry.query = query ? std::make_shared<const ts::Query>(std::move(*query)) : nullptr;
  return entry.query;
}

}  // namespace

// One call of `SyntaxState::highlight_lines`.
class Highlighter {
 public:
  Highlighter(const SyntaxState& state, std::uint64_t first, std::uint64_t count)
      : s_(state), first_(first), count_(count) {}

  Lines run() {
    const auto start = now();
    deadline_ = start + kMatchBudget;
    if (s_.source_.empty()) return {};
    const std::uint64_t lines = s_.line_starts_.size();
    // Adding first_ and count_ could overflow, so a huge count is capped at kNoLimit before the
    // line count limits it. With 10 lines, first 8 and count 5, end_ is 10 and two lines are
    // returned.
    end_ = std::min(lines, count_ > kNoLimit - first_ ? kNoLimit : first_ + count_);
    const std::uint64_t n = end_ > first_ ? end_ - first_ : 0;
    Lines result(n);
    const bool markdown = s_.mode_ == lang::Language::Markdown;
    // Without a tree or a query each line is a single unstyled span; fenced blocks are still
    // tried, since they find their fences in the text and use their own parsers.
    if (!s_.tree_ || !s_.highlight_query_) {
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::string_view line = s_.line_text(first_ + i);
        result[i].push_back({line, TextStyle{}});
      }
      if (markdown) fenced_blocks(result);
      log_slow_highlight(s_.mode_, first_, count_, now() - start, false);
      return result;
    }

    Candidates candidates(n);
    if (n > 0) {
      ts::QueryCursor cursor = budgeted_cursor();
      const std::uint64_t from = first_ < lines ? s_.line_starts_[first_] : 0;
      // The range runs up to the start of the line after the window; max keeps it from being
      // reversed when the window lies past the end.
      const std::uint64_t to = std::max(from, end_ < lines ? s_.line_starts_[end_] : s_.source_.size());
      cursor.set_byte_range(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
      gather(cursor, *s_.highlight_query_, s_.tree_->root_node(), s_.source_, s_.line_starts_, first_,
             candidates);
    }
    // Must come before the lines are resolved, because the inline captures compete with those of
    // the block grammar in the same candidate lists.
    if (markdown) inline_pass(candidates);
    for (std::uint64_t i = 0; i < n; ++i)
      result[i] = resolve_line(s_.line_text(first_ + i), candidates.row(i));
    // Injections and fenced blocks rewrite finished spans, so they need the resolved lines. Fenced
    // blocks come last and replace whatever is there on their lines.
    if (s_.injection_query_) injections(result);
    if (markdown) fenced_blocks(result);
    log_slow_highlight(s_.mode_, first_, count_, now() - start, true);
    return result;
  }

 private:
  struct Injection {
    lang::Language language;
    TSNode node;
  };

  // A cursor that stops matching at the call's deadline (as it stands when
  // the cursor is made).
  ts::QueryCursor budgeted_cursor() const {
    ts::QueryCursor cursor;
    cursor.set_deadline(deadline_, &now);
    return cursor;
  }

  // Runs `work` (loading, compiling or parsing) outside the budget: the
  // deadline moves on by the time it took.
  template <class F>
  auto unbudgeted(F&& work) {
    // Calls must not be nested, or the inner time would be added to the deadline twice.
    const auto start = now();
    auto result = std::forward<F>(work)();
    deadline_ += now() - start;
    return result;
  }

  // Adds the captures of the inline markdown grammar, each line parsed alone.
  void inline_pass(Candidates& candidates) {
    const auto ready = unbudgeted([] { return grammar::loaded_grammar(lang::Language::MarkdownInline); });
    if (!ready) {
      // This call goes on without inline styles; a later one picks the grammar up once it is
      // loaded.
      grammar::request_load(lang::Language::MarkdownInline);
      return;
    }
    if (!ready->queries.highlights) return;
    const auto query = unbudgeted([&] { return inline_query(ready->language, *ready->queries.highlights); });
    if (!query) return;
    auto parser = unbudgeted([&] { return grammar::make_parser("markdown_inline", ready->language); });
    if (!parser) return;
    ts::QueryCursor cursor;
    CaptureLooks looks(*query);
    for (std::uint64_t i = 0; i < candidates.size(); ++i) {
      const std::string_view line = s_.line_text(first_ + i);
      const auto tree = unbudgeted([&] { return parser->parse(line); });
      if (!tree) continue;
      // Set anew for each line, since parsing the line has just moved the deadline.
      cursor.set_deadline(deadline_, &now);
      cursor.exec(*query, tree->root_node(), line);
      while (auto match = cursor.next_match()) {
        for (std::uint16_t k = 0; k < match->capture_count; ++k) {
          const TSQueryCapture& cap = match->captures[k];
          const std::uint64_t s = ts_node_start_byte(cap.node), e = ts_node_end_byte(cap.node);
          // As the line was parsed alone, node bytes are already its columns. A node that is empty
          // or runs past the line is dropped, not clipped.
          if (s >= e || e > line.size()) continue;
          const CandidateSpan& look = looks.get(cap.index);
          candidates.add(i, {s, e, look.priority, look.style});
        }
      }
    }
  }

  // Collects the regions that the injection query marks, settles each one's language and paints
  // them from the largest to the smallest.
  void injections(Lines& result) {
    const ts::Query& query = *s_.injection_query_;
    const auto language_capture = query.capture_index("injection.language");
    const auto content_capture = query.capture_index("injection.content");
    std::vector<Injection> found;
    ts::QueryCursor cursor = budgeted_cursor();
    cursor.exec(query, s_.tree_->root_node(), s_.source_);
    while (auto match = cursor.next_match()) {
      std::optional<std::string_view> name;
      bool skip = false;
      // The first injection.language setting of the pattern decides: with a value it names the
      // language for the whole match, without one the match is skipped.
      for (const ts::Property& p : query.property_settings(match->pattern_index)) {
        if (p.key != "injection.language") continue;
        if (p.value) {
          name = *p.value;
        } else {
          skip = true;
        }
        break;
      }
      if (skip) continue;
      // Otherwise the text of the first language capture gives the name. If that text is not valid
      // UTF-8, the name stays unset and the match is dropped below.
      if (!name && language_capture) {
        for (std::uint16_t k = 0; k < match->capture_count; ++k) {
          if (match->captures[k].index != *language_capture) continue;
          const std::string_view t = ts::node_text(match->captures[k].node, s_.source_);
          if (text::valid(t)) name = t;
          break;
        }
      }
      if (!name) continue;
      auto language = lang::from_name(*name);
      // A name that is not a language's own is tried as a fence tag, so the short forms of that
      // table work here too: "```js" gives JavaScript.
      if (!language) language = language_from_fence("```" + std::string(*name));
      if (!language || *language == lang::Language::MarkdownInline) continue;
      for (std::uint16_t k = 0; k < match->capture_count; ++k) {
        if (content_capture && match->captures[k].index == *content_capture)
          found.push_back({*language, match->captures[k].node});
      }
    }
    // Larger regions go first so that one nested inside another is painted later and wins. Regions
    // of equal size keep the order in which they matched.
    std::stable_sort(found.begin(), found.end(), [](const Injection& a, const Injection& b) {
      return ts_node_end_byte(a.node) - ts_node_start_byte(a.node) >
             ts_node_end_byte(b.node) - ts_node_start_byte(b.node);
    });
    for (const Injection& inj : found) apply(inj, result);
  }

  // Paints one injected region. A template string is parsed with its quotes and substitutions
  // blanked out, then the code inside its substitutions is painted over it as JavaScript.
  void apply(const Injection& inj, Lines& result) {
    const std::uint64_t s = ts_node_start_byte(inj.node), e = ts_node_end_byte(inj.node);
    const bool template_string = std::string_view(ts_node_type(inj.node)) == "template_string";
    std::string text(std::string_view(s_.source_).substr(s, e - s));
    if (template_string) {
      // Spaces instead of removal keep each byte at its place: `a${b}c` becomes a space, "a", four
      // spaces, "c" and a space, eight bytes as before.
      if (!text.empty() && text.front() == '`') text.front() = ' ';
      if (!text.empty() && text.back() == '`') text.back() = ' ';
      blank_template_substitutions(inj.node, s, text);
      if (!text::valid(text)) text.clear();
    }
    region(inj.language, s, e, text, result);
    if (!template_string) return;
    TSTreeCursor cursor = ts_tree_cursor_new(inj.node);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      do {
        const TSNode child = ts_tree_cursor_current_node(&cursor);
        // In a do-while loop, continue jumps to the condition, so the cursor still moves to the
        // next sibling.
        if (std::string_view(ts_node_type(child)) != "template_substitution") continue;
        const std::uint64_t cs = ts_node_start_byte(child), ce = ts_node_end_byte(child);
        // Three bytes hold just "${" and "}", leaving nothing to paint. For "${b}" at [10, 14) the
        // region is [12, 13), the "b" alone.
        if (ce <= cs + 3) continue;
        region(lang::Language::JavaScript, cs + 2, ce - 1,
               std::string(s_.source_.substr(cs + 2, ce - 1 - cs - 2)), result);
      } while (ts_tree_cursor_goto_next_sibling(&cursor));
    }
    ts_tree_cursor_delete(&cursor);
  }

  // The layer of `language`, made on first use; null when its grammar is not
  // loaded (a load is requested), has no highlights or does not compile.
  InjectionLayer* layer(std::unordered_map<lang::Language, InjectionLayer>& layers, lang::Language language) {
    // The pointer stays good while other layers are added, because an unordered_map does not move
    // its elements when it grows.
    if (auto it = layers.find(language); it != layers.end()) return &it->second;
    const auto ready = unbudgeted([&] { return grammar::loaded_grammar(language); });
    if (!ready) {
      grammar::request_load(language);
      return nullptr;
    }
    if (!ready->queries.highlights) return nullptr;
    const std::string_view name = lang::name(language);
    auto parser = unbudgeted([&] { return grammar::make_parser(name, ready->language); });
    if (!parser) return nullptr;
    auto query =
        unbudgeted([&] { return grammar::compile_query(name, ready->language, *ready->queries.highlights); });
    if (!query) return nullptr;
    // Only a finished layer is stored. After a null result the next request tries again, which is
    // how a grammar that has loaded meanwhile gets its layer.
    return &layers.emplace(language, InjectionLayer{std::move(*parser), std::move(*query)}).first->second;
  }

  // Parses `text` (the lines of a region or block) in `language` and gathers
  // its candidates into `out`, one list per row of the text. False when the
  // language has no layer or the parse gives no tree.
  bool gather_in(lang::Language language, std::string_view text, std::span<const std::uint64_t> starts,
                 Candidates& out) {
    // Each borrow needs its release, so failures only leave `ok` false and fall through to the
    // single exit. The layer points into the borrowed map and must not be used after the release.
    auto& layers = s_.injection_layers_.borrow();
    bool ok = false;
    if (InjectionLayer* l = layer(layers, language)) {
      if (const auto tree = unbudgeted([&] { return l->parser.parse(text); })) {
        // Made after the parse, so that its deadline already includes the time the parse took.
        ts::QueryCursor cursor = budgeted_cursor();
        gather(cursor, l->highlight_query, tree->root_node(), text, starts, 0, out);
        ok = true;
      }
    }
    s_.injection_layers_.release();
    return ok;
  }

  // Highlights the host bytes [s, e), whose text (same length) is `text`, in
  // `language` over the visible lines it touches.
  void region(lang::Language language, std::uint64_t s, std::uint64_t e, const std::string& text,
              Lines& result) {
    const std::uint64_t rows = result.size();
    if (s >= e || rows == 0) return;
    const std::uint64_t sl = s_.line_of(s), sc = s - s_.line_starts_[sl];
    const std::uint64_t el = s_.line_of(e), ec = e - s_.line_starts_[el];
    const std::uint64_t from = std::max(sl, first_), to = std::min(first_ + rows - 1, el);
    if (from > to) return;
    const auto starts = line_starts(text, el - sl + 1);
    Candidates candidates(el - sl + 1);
    // Without a layer or a tree the host's spans stay as they are.
    if (!gather_in(language, text, starts, candidates)) return;
    for (std::uint64_t h = from; h <= to; ++h) {
      const std::string_view line = s_.line_text(h);
      const std::uint64_t lh = line.size();
      const std::uint64_t re = h == el ? ec : lh;
      const std::uint64_t rs = h == sl ? sc : 0;
      const std::uint64_t re2 = std::min(lh, re);
      // Lines that the region does not really cover are left before their spans are moved out
      // below.
      if (!(rs < re && rs < lh)) continue;
      // The line's spans are taken apart here and rebuilt in three parts: the host's before the
      // region, the mixed middle, and the host's after it.
      const std::vector<StyledSpan> old = std::move(result[h - first_]);
      std::vector<StyledSpan> spans;
      slice_spans(old, 0, rs, spans);
      // The sweep counts columns from rs, hence the shift in the callback. Where no injected
      // capture wins, the host's own styling shows through.
      detail::sweep(
          line.substr(rs, re2 - rs), candidates.row(h - sl), [](std::size_t) {},
          [&](std::uint64_t x, std::uint64_t y, const CandidateSpan* winner) {
            if (winner) {
              spans.push_back({line.substr(rs + x, y - x), winner->style});
            } else {
              slice_spans(old, rs + x, rs + y, spans);
            }
          });
      slice_spans(old, re2, lh, spans);
      result[h - first_] = std::move(spans);
    }
  }

  // Markdown: the lines between code fences, in the opening fence's language.
  void fenced_blocks(Lines& result) {
    const std::uint64_t x = first_ + result.size();
    // The language of the open block (Plain while none is open) and its
    // first line.
    lang::Language a = lang::Language::Plain;
    std::uint64_t b = 0;
    // A fence that names no known language, such as a bare closing one, counts as no open block.
    auto open_at = [&](std::string_view fence, std::uint64_t line) {
      const auto named = language_from_fence(fence);
      a = named.value_or(lang::Language::Plain);
      b = named ? line + 1 : 0;
    };
    for (std::uint64_t k = first_; k-- > 0;) {
      const std::string_view line = s_.line_text(k);
      if (!is_fence_line(line)) continue;
      open_at(line, k);
      break;
    }
    for (std::uint64_t i = first_; i < x; ++i) {
      const std::string_view line = s_.line_text(i);
      if (!is_fence_line(line)) continue;
      if (a == lang::Language::Plain) {
        open_at(line, i);
      } else {
        // Line i is the closing fence and stays out of the block; two fences in a row enclose
        // nothing to paint.
        if (b < i) code_block(a, b, i, result);
        a = lang::Language::Plain;
        b = 0;
      }
    }
    // A block still open at the end of the window is painted up to there.
    if (a != lang::Language::Plain && b < x) code_block(a, b, x, result);
  }

  // The lines [b, d) of a fenced block in `language`, as far as visible.
  void code_block(lang::Language language, std::uint64_t b, std::uint64_t d, Lines& result) {
    const std::uint64_t from = std::max(b, first_), to = std::min<std::uint64_t>(first_ + result.size(), d);
    if (from >= to) return;
    std::string block;
    for (std::uint64_t h = from; h < to; ++h) {
      // Joined by newlines, the text has line h as its row h - from, which the candidate lookup
      // below relies on.
      if (h > from) block += '\n';
      block += s_.line_text(h);
    }
    const auto starts = line_starts(block, to - from);
    Candidates candidates(to - from);
    if (!gather_in(language, block, starts, candidates)) return;
    for (std::uint64_t h = from; h < to; ++h) {
      const std::string_view line = s_.line_text(h);
      std::vector<StyledSpan> spans;
      detail::sweep(
          line, candidates.row(h - from), [&](std::size_t n) { spans.reserve(n); },
          [&](std::uint64_t x, std::uint64_t y, const CandidateSpan* winner) {
            spans.push_back({line.substr(x, y - x), winner ? winner->style : TextStyle{}});
          });
      // Leaves at least one span on each line, so an empty line gets a single empty span. One
      // found span is widened to the whole line.
      if (spans.size() <= 1) spans.assign(1, StyledSpan{line, spans.empty() ? TextStyle{} : spans[0].style});
      result[h - first_] = std::move(spans);
    }
  }

  const SyntaxState& s_;
  std::uint64_t first_, count_, end_ = 0;
  std::chrono::steady_clock::time_point deadline_{};
};

// Each call gets its own Highlighter, so the deadline and the window are not shared between calls.
std::vector<std::vector<StyledSpan>> SyntaxState::highlight_lines(std::uint64_t first,
                                                                  std::uint64_t count) const {
  return Highlighter(*this, first, count).run();
}

void log_slow_highlight(lang::Language mode, std::uint64_t first, std::uint64_t count,
                        std::chrono::nanoseconds elapsed, bool tree_sitter) {
  // Calls under 10 ms are not logged. Above that the time is cut to whole milliseconds, and the
  // first line is given counting from 1.
  if (elapsed < std::chrono::milliseconds(10)) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  synhl::detail::log_record_in("synhl::highlight", loglib::LogLevel::Warn, "log_slow_highlight",
                               "slow syntax highlight",
                               loglib::Object{{"mode.name", std::string(lang::name(mode))},
                                              {"first_line", fmt::format("{}", first + 1)},
                                              {"height", fmt::format("{}", count)},
                                              {"elapsed", fmt::format("{}ms", ms)},
                                              {"tree_sitter", tree_sitter ? "true" : "false"}});
}

// Takes the first word after the three fence characters, trims its ends, lowers it and looks it
// up. "```{.Rust} x" gives "{.Rust}", then "Rust", then "rust". Trimming also drops the fourth
// backtick of a longer fence.
std::optional<lang::Language> language_from_fence(std::string_view line) {
  using L = lang::Language;
  const std::string_view rest = text::trim_start(line);
  if (rest.size() < 3 || !(rest.starts_with("```") || rest.starts_with("~~~"))) return std::nullopt;
  std::string_view word = text::trim_start(rest.substr(3));
  std::size_t end = 0;
  while (end < word.size()) {
    const text::Decoded d = text::decode(word, end);
    // Ill-formed bytes do not end the word; they are stepped over as part of it.
    if (d.ok && text::is_white_space(d.cp)) break;
    end += d.len;
  }
  word = word.substr(0, end);
  // Applied to the ends only: "rust,ignore" stays whole and matches nothing in the table.
  auto keep = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  while (!word.empty() && !keep(word.front())) word.remove_prefix(1);
  while (!word.empty() && !keep(word.back())) word.remove_suffix(1);
  if (word.empty()) return std::nullopt;
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::pair<std::string_view, L> kWords[] = {
      {"c", L::C},
      {"h", L::C},
      {"rs", L::Rust},
      {"rust", L::Rust},
      {"py", L::Python},
      {"python", L::Python},
      {"js", L::JavaScript},
      {"javascript", L::JavaScript},
      {"ts", L::TypeScript},
      {"typescript", L::TypeScript},
      {"md", L::Markdown},
      {"markdown", L::Markdown},
      {"sh", L::Shell},
      {"bash", L::Shell},
      {"shell", L::Shell},
      {"nu", L::Nushell},
      {"nushell", L::Nushell},
      {"tf", L::Hcl},
      {"hcl", L::Hcl},
      {"go", L::Go},
      {"zig", L::Zig},
      {"css", L::Css},
      {"xml", L::Xml},
      {"lua", L::Lua},
      {"sql", L::Sql},
      {"json", L::Json},
      {"jsonl", L::Json},
      {"toml", L::Toml},
      {"html", L::Html},
      {"diff", L::Diff},
      {"patch", L::Diff},
      {"dockerfile", L::Dockerfile},
  };
  for (const auto& [w, l] : kWords) {
    if (w == lower) return l;
  }
  return std::nullopt;
}

}  // namespace synhl::highlight
