/*
 * Turns parsed blocks and inlines into HTML. The public functions at the end start with an empty
 * string, and the write functions append to it. write_blocks walks blocks and list items on its
 * own stack and calls write_inlines for headings, paragraphs and table cells; write_inlines walks
 * nested inlines in the same way. A frame holds the closing tag and writes it when its list is
 * finished, so deep nesting takes memory from the heap and not from the call stack. Text is
 * escaped while it is written; raw HTML, link targets and image sources first go through a check
 * that may replace or escape them.
 */
#include "md_parser/render.hpp"

#include <fmt/format.h>

#include <array>
#include <new>
#include <span>
#include <type_traits>

#include "encoding/url.hpp"
#include "libdiag/render.hpp"
#include "math/internal.hpp"
#include "md_parser/math.hpp"
#include "render/screen.hpp"
#include "scan.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace md_parser::render {

namespace {

using Kind = Inline::Kind;

// Both boxes go out unescaped, so they have to stay complete markup. The checked one differs only
// by the path of the tick.
constexpr std::string_view unchecked_box =
    "<svg class=\"icon-checkbox\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"2\" "
    "aria-hidden=\"true\"><rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"3\"></rect></svg>";
constexpr std::string_view checked_box =
    "<svg class=\"icon-checkbox\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
    "stroke-width=\"2\" "
    "aria-hidden=\"true\"><rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"3\"></rect><path d=\"M8 12l3 "
    "3 "
    "5-6\"></path></svg>";

using encoding::append_escaped_html;
// The tags are written as string views: their lengths are known where they
// are written, with no strlen for each one.
using namespace std::string_view_literals;

// The walk stack of an inline list: the first frames live in place (left
// uninitialised until pushed), deeper ones go to the heap.
template <class Frame>
class FrameStack {
  // pop runs no destructor for a frame held in near_, and the class copies those bytes plainly
  // when it is itself copied; both are right only for such simple types.
  static_assert(std::is_trivially_copyable_v<Frame> && std::is_trivially_destructible_v<Frame>);

 public:
  bool empty() const { return size_ == 0; }
  // The top is in near_ up to a size of 16 and in far_ beyond that. A push may move the frames in
  // far_, so a reference taken here must not be used after the next push.
  Frame& back() { return size_ <= near_count ? *slot(size_ - 1) : far_.back(); }
  void push(const Frame& f) {
    if (size_ < near_count) {
      ::new (static_cast<void*>(near_ + size_ * sizeof(Frame))) Frame(f);
    } else {
      far_.push_back(f);
    }
    ++size_;
  }
  void pop() {
    // The size is compared before it goes down: at 17 the top is far_[0] and must be removed
    // there, at 16 it is the last place in near_ and lowering size_ is enough.
    if (size_ > near_count) far_.pop_back();
    --size_;
  }

 private:
  static constexpr std::size_t near_count = 16;
  alignas(Frame) unsigned char near_[near_count * sizeof(Frame)];
  std::vector<Frame> far_;
  std::size_t size_ = 0;

  // near_ is declared as bytes, so launder is needed to reach the Frame that push built in them.
  Frame* slot(std::size_t i) { return std::launder(reinterpret_cast<Frame*>(near_ + i * sizeof(Frame))); }
};

// The ASCII bytes that end an address: white space, '"', ')', '<' and ']'.
constexpr ByteTable address_ends = marking("\t\n\v\f\r \")<]");

// The byte length of the address starting at i: up to white space, '"',
// ')', '<', ']' or the end.
std::size_t address_length(std::string_view t, std::size_t i) {
  std::size_t j = i;
  while (j < t.size()) {
    const auto u = static_cast<unsigned char>(t[j]);
    // ASCII bytes are decided by the table; only other bytes pay for decoding.
    if (u < 0x80) {
      if (address_ends[u]) break;
      ++j;
      continue;
    }
    const text::Decoded d = text::decode(t, j);
    // Ends the address at white space outside ASCII as well. Bytes that do not decode stay part of
    // the address and are stepped over by d.len.
    if (d.ok && text::is_white_space(d.cp)) break;
    j += d.len;
  }
  return j - i;
}

// The bytes write_text looks at; every other byte is copied as it is.
constexpr ByteTable text_stops = marking("\n\"&'<>:");

// Copies the text in runs: everything before copied has been written, and the bytes from copied to
// i wait until a byte needs a replacement. With addresses set, http and https addresses become
// links.
void write_text(std::string& out, std::string_view t, bool addresses) {
  std::size_t copied = 0;
  const auto copy_to = [&](std::size_t i) {
    out.append(slice(t, copied, i));
    copied = i;
  };
  for (std::size_t i = 0; i < t.size();) {
    // Jumps to the next byte that may need work; a result equal to the size means that there is
    // none, and the last copy_to writes the rest.
    i = find_marked(t, i, text_stops);
    if (i == t.size()) break;
    const char c = t[i];
    switch (c) {
      case '\n':
        // The same three steps serve each replaced byte: write the waiting run, write the
        // replacement, then set copied past the byte so that it is not written again.
        copy_to(i);
        out += "<br>"sv;
        copied = ++i;
        continue;
      case '"':
        copy_to(i);
        out += "&quot;"sv;
        copied = ++i;
        continue;
      case '&':
        copy_to(i);
        out += "&amp;"sv;
        copied = ++i;
        continue;
      case '\'':
        copy_to(i);
        out += "&#039;"sv;
        copied = ++i;
        continue;
      case '<':
        copy_to(i);
        out += "&lt;"sv;
        copied = ++i;
        continue;
      case '>':
        copy_to(i);
        out += "&gt;"sv;
        copied = ++i;
        continue;
      case ':': {
        // An address is found at its scheme's colon ("http" and "https"
        // hold no byte looked at, so the scan stepped over them just now);
        // it starts at the "h" when that is not yet written.
        std::size_t at = i;
        if (i >= 5 && slice(t, i - 5, i) == "https") {
          at = i - 5;
        } else if (i >= 4 && slice(t, i - 4, i) == "http") {
          at = i - 4;
        }
        // at < i holds only when a scheme was found in front of the colon. at >= copied makes sure
        // that the scheme is still waiting, since text already written cannot be put inside the
        // link.
        if (addresses && at < i && at >= copied && slice(t, i, t.size()).starts_with("://")) {
          copy_to(at);
          const std::size_t u = address_length(t, at);
          // Punctuation at the end belongs to the sentence, not to the address. If "?!" follows
          // the address, u counts both characters and len is two less; they are written after the
          // closing tag.
          std::size_t len = u;
          while (len > 0 && std::string_view(".,:;!?)").find(t[at + len - 1]) != std::string_view::npos)
            --len;
          out += "<a href=\""sv;
          append_escaped_html(out, slice(t, at, at + len));
          out += "\">"sv;
          append_escaped_html(out, slice(t, at, at + len));
          out += "</a>"sv;
          append_escaped_html(out, slice(t, at + len, at + u));
          // Goes on after the whole address, trailing punctuation included. All of it has been
          // escaped above, so scanning it again would write it twice.
          i = at + u;
          copied = i;
          continue;
        }
        // A colon without an address stays in the waiting run and is copied with it.
        ++i;
        continue;
      }
      default:
        // Keeps the loop moving if a byte is added to text_stops without a case of its own.
        ++i;
    }
  }
  copy_to(t.size());
}

void write_raw_html(std::string& out, std::string_view html) {
  // The decision is for the whole piece: it goes out unchanged or is escaped completely, never in
  // part.
  if (raw_html_passes(html)) {
    out += html;
  } else {
    append_escaped_html(out, html);
  }
}

void write_math(std::string& out, std::string_view source, bool display) {
  const auto written = math::append_html(out, source, display);
  // On failure nothing is taken back from out; the error span is added after it, with the trimmed
  // source in an attribute and the message as its text.
  if (written) return;
  out += "<span class=\"math-error\" data-expression=\""sv;
  append_escaped_html(out, text::trim(source));
  out += "\">Error: "sv;
  append_escaped_html(out, written.error());
  out += "</span>"sv;
}

// Collects the text without any markup and without escaping. Formulas give their source, both
// kinds of break give a newline, and other nodes give only what their children hold, so the target
// of a link is left out.
void write_plain_text(std::string& out, std::span<const Inline> list) {
  struct Frame {
    std::span<const Inline> list;
    std::size_t i;
  };
  FrameStack<Frame> stack;
  stack.push({list, 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i == f.list.size()) {
      stack.pop();
      continue;
    }
    // The index moves on before a push, because the push may move f. n points into the tree and
    // stays valid.
    const Inline& n = f.list[f.i++];
    switch (n.kind) {
      case Kind::Text:
      case Kind::Code:
      case Kind::Html:
      case Kind::Math:
      case Kind::DisplayMath:
        out += n.text;
        break;
      case Kind::SoftBreak:
      case Kind::HardBreak:
        out += '\n';
        break;
      default:
        stack.push({n.children, 0});
    }
  }
}

void write_image(std::string& out, const RenderContext& context, const Inline& image) {
  const std::string_view s = image.text;
  std::string src;
  if (s.starts_with("http://") || s.starts_with("https://") || s.starts_with("data:") || s.starts_with('/')) {
    src = s;
  } else {
    // The base is put in front with no separator, so it has to bring its own: "/img/" and "a.png"
    // give "/img/a.png".
    if (context.image_base) src.append(*context.image_base);
    src.append(s);
  }
  out += "<img src=\""sv;
  // The check sees the finished source, base included; a match replaces all of it with "#".
  append_escaped_html(out, script_scheme(src) ? std::string_view("#") : std::string_view(src));
  out += "\" alt=\""sv;
  // An attribute cannot hold tags, so the children are reduced to plain text first and escaped as
  // one piece.
  std::string alt;
  write_plain_text(alt, image.children);
  append_escaped_html(out, alt);
  out += "\" />"sv;
}

// Writes an inline list depth first. close is a view, so it must refer to text that outlives the
// frame; the callers of open below pass literals.
void write_inlines(std::string& out, const RenderContext& context, std::span<const Inline> list) {
  struct Frame {
    std::span<const Inline> list;
    std::size_t i;
    std::string_view close;
    bool in_link;
  };
  FrameStack<Frame> stack;
  stack.push({list, 0, {}, false});
  while (!stack.empty()) {
    Frame& f = stack.back();
    // The list is finished, so its closing tag is written now, after all that its children wrote.
    // The outermost frame has an empty one.
    if (f.i == f.list.size()) {
      out += f.close;
      stack.pop();
      continue;
    }
    const Inline& n = f.list[f.i++];
    if (f.i < f.list.size()) {
      // The next node's text and children live elsewhere on the heap: ask
      // for them while this node is written.
      const Inline& next = f.list[f.i];
      // Only a hint to the processor: the output is the same without it, and an empty string or
      // vector does no harm.
      __builtin_prefetch(next.text.data());
      __builtin_prefetch(next.children.data());
    }
    const bool in_link = f.in_link;
    // Writes the opening part at once and leaves the children to the next rounds of the loop. They
    // are finished before the next sibling, because their frame lies on top.
    const auto open = [&](std::string_view tag, std::string_view close, bool link) {
      out += tag;
      stack.push({n.children, 0, close, link});
    };
    switch (n.kind) {
      case Kind::Text:
        // Addresses are not linked inside a link, since HTML allows no anchor within an anchor.
        write_text(out, n.text, !in_link);
        break;
      case Kind::SoftBreak:
      case Kind::HardBreak:
        out += "<br>"sv;
        break;
      case Kind::Code:
        out += "<code>"sv;
        append_escaped_html(out, n.text);
        out += "</code>"sv;
        break;
      case Kind::Emphasis:
        open("<em>", "</em>", in_link);
        break;
      case Kind::Strong:
        open("<strong>", "</strong>", in_link);
        break;
      case Kind::StrongEmphasis:
        // One frame closes both elements, so the closing tags stand in reverse order.
        open("<strong><em>", "</em></strong>", in_link);
        break;
      case Kind::Strikethrough:
        open("<strike>", "</strike>", in_link);
        break;
      case Kind::Link:
        out += "<a href=\""sv;
        // A target that does not pass becomes "#", while the text of the link is still shown.
        if (link_passes(n.text)) {
          append_escaped_html(out, n.text);
        } else {
          out += '#';
        }
        // The first argument ends the anchor tag begun above. The true goes down to all
        // descendants, so text in a strong node inside the link is covered too.
        open("\">", "</a>", true);
        break;
      case Kind::Image:
        write_image(out, context, n);
        break;
      case Kind::Html:
        write_raw_html(out, n.text);
        break;
      case Kind::Math:
        write_math(out, n.text, false);
        break;
      case Kind::DisplayMath:
        write_math(out, n.text, true);
        break;
    }
  }
}

void write_code_block(std::string& out, const Block& block) {
  // A block without a language is treated as one with an empty name and gets the class
  // "language-".
  const std::string_view lang = block.language ? std::string_view(*block.language) : std::string_view();
  const std::string_view code = block.text;
  if (lang == "math") {
    // Blank lines separate formulas. In "a\n\nb" the first break is at 1, so "a" is written, start
    // becomes 3 and "b" is the last part.
    for (std::size_t start = 0;;) {
      const std::size_t end = code.find("\n\n", start);
      const std::string_view part = code.substr(start, end == std::string_view::npos ? end : end - start);
      // Several blank lines in a row leave parts with nothing in them, which are skipped.
      if (!text::trim(part).empty()) write_math(out, part, true);
      if (end == std::string_view::npos) break;
      start = end + 2;
    }
    return;
  }
  if (lang == "diag") {
    const auto svg = libdiag::render_svg(code);
    if (!svg) {
      out += "<pre class=\"diag-error\">"sv;
      append_escaped_html(out, svg.error());
      out += "</pre>"sv;
    } else if (text::trim(*svg).empty()) {
      out += "<pre class=\"diag-error\">Diagram rendered empty</pre>"sv;
    } else {
      // The drawing is markup and goes out as it is; only the error message above is escaped.
      out += *svg;
    }
    return;
  }
  out += "<pre><code class=\"language-"sv;
  append_escaped_html(out, lang);
  out += "\">"sv;
  append_escaped_html(out, code);
  out += "</code></pre>"sv;
}

void write_table(std::string& out, const RenderContext& context, const Block& table) {
  out += "<table><thead><tr>"sv;
  for (const TableCell& cell : table.header) {
    out += "<th>"sv;
    write_inlines(out, context, cell);
    out += "</th>"sv;
  }
  out += "</tr></thead><tbody>"sv;
  // Rows are written with the cells they have; nothing here pads or cuts them to the width of the
  // header.
  for (const auto& row : table.rows) {
    out += "<tr>"sv;
    for (const TableCell& cell : row) {
      out += "<td>"sv;
      write_inlines(out, context, cell);
      out += "</td>"sv;
    }
    out += "</tr>"sv;
  }
  out += "</tbody></table>"sv;
}

// Blocks, lists and items on one explicit stack: a frame walks either a
// block list or an item list and writes its closing text when done.
void write_blocks(std::string& out, const RenderContext& context, std::span<const Block> blocks) {
  // is_items tells which of the two spans is walked; the other one is empty. close is a string of
  // its own because the closing tag of a list is put together at run time.
  struct Frame {
    std::span<const Block> blocks;
    std::span<const ListItem> items;
    bool is_items;
    std::size_t i;
    std::string close;
  };
  std::vector<Frame> stack;
  stack.push_back({blocks, {}, false, 0, {}});
  while (!stack.empty()) {
    // f is valid only until the next push_back, which may move the stack. The index is therefore
    // raised before any push, and items and blocks are referred to in the tree, not in the frame.
    Frame& f = stack.back();
    if (f.i == (f.is_items ? f.items.size() : f.blocks.size())) {
      out += f.close;
      stack.pop_back();
      continue;
    }
    if (f.is_items) {
      const ListItem& item = f.items[f.i++];
      // An unset checked means an ordinary item; a value of false is a task that is still open and
      // gets the empty box.
      if (!item.checked) {
        out += "<li>"sv;
      } else {
        out += "<li class=\"task-list-item\">"sv;
        out += *item.checked ? checked_box : unchecked_box;
        out += ' ';
      }
      // A leading paragraph is written straight into the item, without p tags, and the frame then
      // starts at block 1. An item with a paragraph and a nested list becomes
      // "<li>text<ul>...</ul></li>"; later paragraphs keep their tags.
      std::size_t first = 0;
      if (!item.blocks.empty() && item.blocks[0].kind == Block::Kind::Paragraph) {
        write_inlines(out, context, item.blocks[0].content);
        first = 1;
      }
      // Pushed even when no block is left, because the frame is what writes the closing tag.
      stack.push_back({item.blocks, {}, false, first, "</li>"});
      continue;
    }
    const Block& b = f.blocks[f.i++];
    if (f.i < f.blocks.size()) {
      // The next block's top-level nodes were built long before this walk
      // and are out of the cache: ask for the first few while this block is
      // written (the hardware follows the rest of the array).
      const auto& next = f.blocks[f.i].content;
      const auto* first = reinterpret_cast<const char*>(next.data());
      const auto bytes = std::min<std::size_t>(next.size() * sizeof(Inline), 512);
      // At most eight steps of 64 bytes; an empty content gives none.
      for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(first + k);
    }
    switch (b.kind) {
      case Block::Kind::Heading:
        fmt::format_to(std::back_inserter(out), "<h{}>", b.level);
        write_inlines(out, context, b.content);
        fmt::format_to(std::back_inserter(out), "</h{}>", b.level);
        break;
      case Block::Kind::Paragraph:
        out += "<p>"sv;
        write_inlines(out, context, b.content);
        out += "</p>"sv;
        break;
      case Block::Kind::Blockquote:
        out += "<blockquote>"sv;
        // The blocks inside are written in the next rounds, before the sibling that follows the
        // quote.
        stack.push_back({b.blocks, {}, false, 0, "</blockquote>"});
        break;
      case Block::Kind::CodeBlock:
        write_code_block(out, b);
        break;
      case Block::Kind::BulletList:
      case Block::Kind::OrderedList: {
        const std::string_view tag = b.kind == Block::Kind::BulletList ? "ul" : "ol";
        bool task = false;
        // One item with a checked value, true or false, is enough to mark the whole list as a task
        // list.
        for (const ListItem& item : b.items) task = task || item.checked.has_value();
        fmt::format_to(std::back_inserter(out), "<{}{}>", tag, task ? " class=\"task-list\"" : "");
        stack.push_back({{}, b.items, true, 0, fmt::format("</{}>", tag)});
        break;
      }
      case Block::Kind::ThematicBreak:
        out += "<hr>"sv;
        break;
      case Block::Kind::Table:
        write_table(out, context, b);
        break;
      case Block::Kind::Html:
        write_raw_html(out, b.text);
        break;
      case Block::Kind::Math:
        write_math(out, b.text, true);
        break;
    }
  }
}

// About the size of the blocks' HTML, from what the block list holds
// without visiting the inlines: a top-level inline (a run of words, or one
// element with its tags) comes to a few dozen bytes.
std::size_t html_size_guess(std::span<const Block> blocks) {
  // A paragraph with three inlines and no text of its own counts 32 + 120 = 152 bytes. Nested
  // blocks, list items and table cells are not counted, so the string may still grow; the guess
  // affects memory only, never the output.
  std::size_t size = 0;
  for (const Block& b : blocks) size += 32 + 40 * b.content.size() + b.text.size();
  return size;
}

}  // namespace

std::string render_blocks(std::span<const Block> blocks) { return render_blocks(blocks, RenderContext{}); }

std::string render_blocks(std::span<const Block> blocks, RenderContext context) {
  std::string out;
  // Spare room up to twice the output plus 4096 bytes is accepted below: 10,000 bytes of HTML may
  // keep a capacity of 24,096.
  out.reserve(html_size_guess(blocks));
  write_blocks(out, context, blocks);
  // A guess far above the HTML (many tiny inlines) is not kept.
  if (out.capacity() > 2 * out.size() + 4096) out.shrink_to_fit();
  return out;
}

std::string render_block(const RenderContext& context, const Block& block) {
  std::string out;
  // The single block is viewed as a list of one, so it takes the same path as a whole document.
  write_blocks(out, context, std::span<const Block>(&block, 1));
  return out;
}

std::string render_inlines(const RenderContext& context, std::span<const Inline> inlines) {
  std::string out;
  write_inlines(out, context, inlines);
  return out;
}

// The node is treated as standing outside any link, so addresses in a text node become anchors
// even if the node was taken from inside one.
std::string render_inline(const RenderContext& context, const Inline& inline_) {
  std::string out;
  write_inlines(out, context, std::span<const Inline>(&inline_, 1));
  return out;
}

// The result is not escaped; a caller that puts it into HTML has to do that.
std::string plain_text(std::span<const Inline> inlines) {
  std::string out;
  write_plain_text(out, inlines);
  return out;
}

std::string render_raw_html(std::string_view html) {
  std::string out;
  write_raw_html(out, html);
  return out;
}

// Has no error result: a formula that fails comes back as the error span.
std::string render_math(std::string_view source, bool display) {
  std::string out;
  write_math(out, source, display);
  return out;
}

}  // namespace md_parser::render
