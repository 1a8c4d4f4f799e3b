#pragma once
// Markdown blocks and inlines as one HTML fragment that a browser may show:
// fixed element templates concatenated without line breaks, all text
// escaped through encoding::escape_html, bare http(s) addresses in text
// turned into links, formulas as MathML (md_parser::math::render_html) and
// "diag" code blocks as SVG (libdiag::render_svg).
//
// No script from the input passes:
//  - link targets other than http://, https://, mailto:, "#..." and "/..."
//    (after leading white space) become "#";
//  - image sources with a javascript: or vbscript: scheme (any case, white
//    space and control characters around or inside ignored) become "#";
//  - raw HTML is lexed tag by tag and written only when every tag reads
//    whole, no tag is one that runs or embeds content (script, style,
//    iframe, object, svg, math, form controls, ...), no attribute is an event
//    handler (on*), style, srcdoc or formaction, and every URL attribute
//    (href, src, action, xlink:href, poster, data, background, cite) passes
//    the link screen; "<!" and "<?" are never written. Anything else is
//    written escaped, as visible text.
//  - text inside a link's children makes no address links (no nested
//    anchors).
//
// Rendering never fails: a formula that does not parse becomes a
// "math-error" span, a diagram that does not parse or draws nothing a
// "diag-error" pre element. Blocks and inlines are walked with explicit
// stacks, so any nesting depth renders without deep recursion.
//
// A block's inline lists are the parse's lists (md_parser::inline_::Inlines).
// A list moved into a block whose lists use the same resource is taken over
// as it is (e.g. a document's arena); into any other block it is copied.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "md_parser/inline.hpp"

namespace md_parser {

using inline_::Inline;
using inline_::Inlines;

struct Block;

struct ListItem {
  std::vector<Block> blocks;
  // Absent for an ordinary item; false or true for a task item.
  std::optional<bool> checked;
};

using TableCell = Inlines;

struct Block {
  // The tag values are fixed.
  enum class Kind : std::uint8_t {
    Heading = 0,
    Paragraph = 1,
    Blockquote = 2,
    CodeBlock = 3,
    BulletList = 4,
    OrderedList = 5,
    ThematicBreak = 6,
    Table = 7,
    Html = 8,
    Math = 9,
  };

  Block() = default;
  // A block whose content list uses alloc.
  explicit Block(const Inline::allocator_type& alloc) : content(alloc) {}

  Kind kind = Kind::Paragraph;
  // Heading and Paragraph.
  Inlines content;
  std::uint8_t level = 0;
  // Blockquote.
  std::vector<Block> blocks;
  // CodeBlock: the code; Html: the raw HTML; Math: the formula source.
  std::string text;
  std::optional<std::string> language;
  // BulletList and OrderedList.
  std::vector<ListItem> items;
  // Table.
  std::vector<TableCell> header;
  std::vector<std::uint8_t> column_data;
  std::vector<std::vector<TableCell>> rows;
};

namespace render {

struct RenderContext {
  // Put in front of relative image sources.
  std::optional<std::string> image_base;
};

std::string render_blocks(std::span<const Block> blocks);
std::string render_blocks(std::span<const Block> blocks, RenderContext context);
std::string render_block(const RenderContext& context, const Block& block);
std::string render_inlines(const RenderContext& context, std::span<const Inline> inlines);
std::string render_inline(const RenderContext& context, const Inline& inline_);
// The text content of an inline list, unescaped.
std::string plain_text(std::span<const Inline> inlines);

// The raw HTML as written or, when it does not pass the screen, escaped.
std::string render_raw_html(std::string_view html);
// The formula's HTML, or the math-error span.
std::string render_math(std::string_view source, bool display);

}  // namespace render
}  // namespace md_parser
