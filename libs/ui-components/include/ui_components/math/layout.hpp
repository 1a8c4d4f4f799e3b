#pragma once
// Formula layout: a parsed formula (md_parser::math::MathNode) becomes a tree
// of boxes, each with width, height and baseline (distance from its top down
// to the baseline) in units of the font size, y down, origin top-left. A box
// is a glyph run, a filled rule, a stretched glyph of the math face, a shape
// drawn with strokes, or children at offsets. Fixed typographic rules: the
// small size of F is max(0.7·F, 0.5), the math axis 0.25·F above the
// baseline, scripts, fractions, fences, big operators and matrices as their
// functions below say.
//
// Layout cannot fail. Without the math face every advance is 0.6 em, symbols
// fall back to their words in italic, stretched glyphs become drawn shapes,
// and a delimiter without a shape kind becomes plain text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "md_parser/math.hpp"

namespace ui_components::math::layout {

using md_parser::math::MathNode;

enum class ShapeKind : std::uint8_t {
  Radical,
  Integral,
  ContourIntegral,
  Sum,
  Product,
  Paren,
  Bracket,
  Brace,
  Floor,
  Ceil,
  Bar,
  DoubleBar,
};

struct PlacedGlyph {
  char32_t ch = 0;
  float x = 0;
  float size = 1;
  bool italic = false;
};

struct PlacedBox;

struct MathBox {
  enum Kind : std::uint8_t { Glyphs, Rule, Variant, Shape, Composite };
  Kind kind = Glyphs;
  // Glyphs
  std::vector<PlacedGlyph> glyphs;
  // Variant
  std::uint16_t glyph = 0;
  float scale = 0;
  float origin_y = 0;
  // Shape
  ShapeKind shape = ShapeKind::Radical;
  std::uint8_t side = 0;  // 1 for a closing delimiter
  float thickness = 0;
  // Composite
  std::vector<PlacedBox> children;

  float width = 0;
  float height = 0;
  float baseline = 0;

  float depth() const { return height - baseline; }
};

struct PlacedBox {
  float dx = 0;
  float dy = 0;
  MathBox box;
};

float small_size(float size);

MathBox layout_node(const MathNode& node, float size);
MathBox layout_node_unit(const MathNode& node);
MathBox layout_text(std::string_view text, float size, bool italic);
MathBox layout_text_unit(std::string_view text);
MathBox layout_symbol(std::string_view display, float size, std::string_view fallback);
std::string pretty_operator(std::string_view op);

// Building blocks, exposed for tests.
MathBox layout_scripts(MathBox base, std::optional<MathBox> sup, std::optional<MathBox> sub, float size);
MathBox layout_fraction(MathBox num, MathBox den, float size);
MathBox shape_box(ShapeKind kind, std::uint8_t side, float thickness, float width, float height,
                  float baseline);
MathBox stretchy_delimiter(float size, char32_t c, float content_height, float content_baseline,
                           std::uint8_t side);

}  // namespace ui_components::math::layout
