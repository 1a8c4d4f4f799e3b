#pragma once
// Parsed inline markdown prepared for the element tree: flattened into
// styled text runs, runs turned into Spans records in theme colours, plain
// text, and images taken apart from the text.
//
// Flattening walks the inline list in document order. Emphasis, strong,
// strikethrough and links add their flag to their children's runs; a link
// also gives every run inside it its destination, replacing a nested link's.
// An image becomes one run holding `image_label` of its alt text. Formulas
// show their source, or with `math` their Unicode text (the source when it
// does not parse). Raw HTML shows as written, or with `strip_html` without
// its tags, and adds no run when that leaves nothing. Empty texts otherwise
// still make runs.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/color.hpp"
#include "md_parser/inline.hpp"
#include "ui/arena.hpp"
#include "ui/element/node.hpp"
#include "ui/theme.hpp"

namespace ui_components::markdown {

using md_parser::inline_::Inline;

struct RunStyle {
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool strike = false;
  bool link = false;
  bool math = false;
  bool image = false;
  friend bool operator==(const RunStyle&, const RunStyle&) = default;
};

// One piece of text in one style; `url` is the innermost enclosing link's.
struct StyledRun {
  std::string text;
  std::optional<std::string> url;
  RunStyle style;

  // A copy of `text` with no link and no flag.
  static StyledRun plain(std::string_view text) { return StyledRun{std::string(text), std::nullopt, {}}; }
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

struct FlattenOptions {
  std::function<std::string(std::string_view alt)> image_label;  // identity when empty
  bool math = false;                                             // formulas as Unicode text
  bool strip_html = false;                                       // raw HTML without its tags
};

std::vector<StyledRun> flatten_inlines(std::span<const Inline> inlines, RunStyle style,
                                       const FlattenOptions& options);

// The texts of `flatten_inlines` with no style, joined.
std::string plain_text(std::span<const Inline> inlines, const FlattenOptions& options);

// The runs' texts joined without separators (the first run's buffer reused).
std::string runs_to_string(std::vector<StyledRun>&& runs);

// One Spans record with the text copied into `arena`: bold, italic and
// strikethrough from the run; code and formulas on `theme.inactive()` in
// `theme.warning()`; links and images underlined in `theme.accent()`; other
// text in `text_color` when given.
ui::element::Span span_from_run(ui::FrameArena& arena, const StyledRun& run, const ui::Theme& theme,
                                std::optional<gfx::Color> text_color);

// `text` without tags (from "<" through the next ">", or to the end when no
// ">" follows) and without stray ">", trimmed of white space at both ends.
std::string strip_html_tags(std::string_view text);

// A copy without top-level images and without the images directly inside a
// top-level link (a link left empty goes); deeper images stay.
std::vector<Inline> without_images(std::span<const Inline> inlines);

// The top-level images, in order.
std::vector<const Inline*> images(std::span<const Inline> inlines);

// Each top-level image with no destination and each image directly inside a
// top-level link with that link's, in document order.
std::vector<std::pair<const Inline*, std::optional<std::string_view>>> linked_images(
    std::span<const Inline> inlines);

}  // namespace ui_components::markdown
