#include "ui/runtime/lower.hpp"

namespace ui::runtime::lower {

// The input's box, text, selection and caret are drawn by the text-editing
// part of the runtime; until then a TextInput only takes part in input.
void lower_text_input(LowerCtx& ctx, const Node& e, const LayoutNode& n, std::uint64_t id, Rect clip, float) {
  mark_uncacheable(ctx);
  ctx.text_window.reset();  // the drawing sets it for the region
  push_region(ctx, e, id, visible_rect(n.rect, clip), hit::RegionKind::TextInput, n.rect.w, n.rect.h);
  ctx.text_window.reset();
}

}  // namespace ui::runtime::lower
