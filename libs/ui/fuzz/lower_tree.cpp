// Random element trees, laid out and lowered over three builds with time
// passing, elements coming and going, hover and press moving between
// regions: nothing may crash; every index of the hit grid and of a query
// names a region; every focus entry names a focusable region; no region
// holds a rect or content that is not finite and no item holds a NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/element/element.hpp"
#include "ui/layout/layout.hpp"
#include "ui/runtime/caches.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/lower.hpp"
#include "ui/view.hpp"

#include "reader.hpp"

namespace {

using namespace ui::element;
using El = Element<int>;
using gfx::scene::Item;
using ui_fuzz::Reader;

// Aborts instead of returning an error, since the fuzzer takes the signal as a crash and keeps the
// input that led to it.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "lower_tree: %s\n", what);
  std::abort();
}

// Chosen for measuring and wrapping: an empty text, line breaks inside and at the end, a text with
// spaces to wrap at, multi-byte characters, and two bytes that can't occur in UTF-8.
const char* const texts[] = {"",         "ok", "a\nb", "hello world wrap me", "\xe7\x95\x8c\xe7\x95\x8c",
                             "\xff\xfe", "x\n"};

// Grows one element tree from the input bytes. Each build starts a new Gen at the same byte, so
// the three trees differ only in the children that build_no drops.
struct Gen {
  ui::View<int> v;
  Reader r;
  std::uint8_t build_no;  // elements may vanish in later builds
  // Counts down once per element, dropped ones included, so a tree takes at most 48 calls of
  // element().
  int budget = 48;
  const gfx::Bitmap& bitmap;

  void style(El& e) {
    const std::uint8_t f = r.byte();
    if (f & 1) e.width(r.byte() & 1 ? Size::fixed(r.size()) : Size::fill(r.size()));
    if (f & 2) e.height(Size::fixed(r.size()));
    // Eight ids for up to 48 elements, so several elements may share one.
    if (f & 4) e.id(static_cast<int>(r.byte() & 7));
    if (f & 8) {
      e.fade_in(r.size() / 16.0f);
      if (r.byte() & 1) e.slide_in({r.size(), r.size()});
    }
    if (f & 16) e.padding(r.size()).gap(r.size());
    if (f & 32) e.on_click(1).background(Color::rgb(1, 0, 0)).border(Color::rgb(0, 1, 0)).radius(0.5f);
    if (f & 64) e.disabled();
    // The upper four bits of g serve twice, as flags and as the number for focus_on and
    // drag_payload: 0x24 calls focus_on(2) and also sets an opacity. Font scale and opacity take
    // the raw size, so NaN, infinite and negative values get through.
    if (f & 128) {
      const std::uint8_t g = r.byte();
      if (g & 1) e.focus_ring();
      if (g & 2) e.autofocus();
      if (g & 4) e.focus_on(g >> 4);
      if (g & 8) e.drag_payload(g >> 4);
      if (g & 16) e.font_scale(r.size());
      if (g & 32) e.opacity(r.size());
      if (g & 64) e.shadow({Color::rgb(0, 0, 0), 1, 0.5f, 0.5f});
      if (g & 128) e.any_layer();
    }
  }

  El element(int depth) {
    --budget;
    const std::uint8_t k = r.byte();
    El e = [&]() -> El {
      // One byte picks both kind and text: 49 (0x31) gives 49 % 14 = 7, a button, and 3 % 7 = 3,
      // the text to wrap.
      const auto text = texts[(k >> 4) % std::size(texts)];
      // At depth 6 or with the budget spent, the kinds 0 to 3, which hold children, are left out:
      // 4 + k % 10 runs from 4 to 13. Kind 10 can still come up there, so it checks the limits
      // itself and becomes a spacer.
      switch (depth >= 6 || budget <= 0 ? 4 + k % 10 : k % 14) {
        case 0:
          return children(v.column(), depth);
        case 1:
          return children(v.row(), depth);
        case 2:
          return children(v.wrap(), depth);
        case 3:
          return children(v.layers(), depth);
        case 4:
          return v.text(text);
        case 5:
          return v.wrapped_text(text);
        case 6:
          return v.spans({Span{.text = text, .bg = Color::rgb(0, 0, 1)}, Span{.text = "r", .bold = true}});
        case 7:
          return v.button(text, 2);
        case 8:
          return v.checkbox(text, k & 1, 3);
        case 9:
          return v.text_input(text, [](std::string) { return 4; });
        case 10:
          if (depth < 6 && budget > 0) return v.scroll(element(depth + 1)).horizontal(k & 0x10);
          return v.spacer();
        case 11:
          return v.canvas([](gfx::scene::Scene& s, float w, float h, float) {
            s.fill_rect({0, 0, w, h}, Color::rgb(0, 1, 0));
          });
        case 12:
          return v.image(bitmap);
        default:
          return v.icon("M2 2L22 2L12 20Z", static_cast<float>(k & 3));
      }
    }();
    style(e);
    return e;
  }

  El children(El c, int depth) {
    // Past the end of the input this is 0, so a tree stops growing when its bytes run out.
    const int n = r.byte() % 5;
    for (int i = 0; i < n && budget > 0; ++i) {
      const std::uint8_t keep = r.byte();
      El child = element(depth + 1);
      // The child is built before it is dropped, so it uses the same bytes and budget in every
      // build and its later siblings stay the same. A keep of 5 gives 5 & 3 = 1: the child is
      // missing in build 1 and back in build 2. A remainder of 3 keeps it in all three.
      if ((keep & 3) != build_no) c.child(std::move(child));
    }
    return c;
  }
};

void check_finite(const gfx::Rect& rect, const char* what) {
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.w) || !std::isfinite(rect.h))
    fail(what);
}

// Weaker than check_finite: an item's rect may be infinite, but not NaN.
bool nan_rect(const gfx::Rect& r) {
  return std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.w) || std::isnan(r.h);
}

void check_items(const std::vector<Item>& items) {
  for (const Item& it : items) {
    bool bad = false;
    if (const auto* f = it.get_if<Item::FillRect>()) bad = nan_rect(f->rect);
    if (const auto* s = it.get_if<Item::StrokeRect>()) bad = nan_rect(s->rect);
    if (const auto* t = it.get_if<Item::Text>())
      bad = std::isnan(t->pos.x) || std::isnan(t->pos.y) || std::isnan(t->size);
    if (const auto* c = it.get_if<Item::PushClip>()) bad = nan_rect(c->rect);
    if (const auto* i = it.get_if<Item::Image>()) bad = nan_rect(i->rect);
    if (const auto* s = it.get_if<Item::Shadow>()) bad = nan_rect(s->rect);
    if (const auto* o = it.get_if<Item::PushOpacity>()) bad = std::isnan(o->opacity);
    if (const auto* t = it.get_if<Item::PushTransform>()) {
      const auto& m = t->transform;
      bad = std::isnan(m.a) || std::isnan(m.d) || std::isnan(m.tx) || std::isnan(m.ty);
    }
    if (bad) fail("an item holds a NaN");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes give the view size and at least two are left for the tree. The pick at the end of a
  // build also reads data[0] to data[2].
  if (size < 4) return 0;
  static const gfx::Bitmap bitmap = *gfx::Bitmap::rgba(2, 2, std::vector<std::uint8_t>(16, 255));
  // Shared by the three builds but new for each input, so a failure depends on that input alone.
  ui::runtime::State st;
  // Bytes 160 and 96 give 20 * 4 = 80 columns and 12 * 2 = 24 rows.
  const float w = Reader{data, 1}.size() * 4.0f;
  const float h = Reader{data + 1, 1}.size() * 2.0f;
  for (std::uint8_t build = 0; build < 3; ++build) {
    ui::FrameArena arena;
    Gen gen{ui::View<int>(arena), Reader{data + 2, size - 2}, build, 48, bitmap};
    El root = gen.element(0);
    const float now = 0.1f * static_cast<float>(build);
    // The step is taken before st.now is overwritten.
    st.dt = now - st.now;
    st.now = now;
    st.animate_until = -std::numeric_limits<float>::infinity();
    // The root clip is the runtime's available size: at least one cell.
    const gfx::Rect view{0, 0, std::isfinite(w) && w >= 1 ? w : 1.0f, std::isfinite(h) && h >= 1 ? h : 1.0f};
    const auto node = ui::layout::layout(root.node(), view, ui::layout::no_scroll(), build == 1);
    ui::runtime::lower::LowerCtx ctx(st, now);
    ui::runtime::lower::lower(ctx, root.node(), node, 0, view, 1.0f);
    // Both calls read ctx.seen, so they come before it is moved into last_seen. The scene goes
    // through the fades first, and check_items below sees the result.
    ui::runtime::run_exit_fades(st, ctx.seen, std::move(ctx.fades), ctx.out.scene);
    ui::runtime::prune_per_id(st, ctx.seen);
    st.last_seen = std::move(ctx.seen);
    const auto& regions = ctx.out.regions;
    // The grid's indices are positions in this build's regions, so the checks below must use the
    // same list.
    st.hit_grid.rebuild(regions, view.w, view.h);

    check_items(ctx.out.scene.items);
    for (const auto& reg : regions) {
      check_finite(reg.rect, "a region rect is not finite");
      if (reg.rect.w < 0 || reg.rect.h < 0) fail("a region rect has a negative size");
      if (!std::isfinite(reg.content.x) || !std::isfinite(reg.content.y))
        fail("a region's content is not finite");
    }
    for (const auto& f : ctx.out.focus) {
      bool found = false;
      // Id, focusable and layer must hold for one and the same region; since ids can repeat, a
      // match on the id alone proves nothing.
      for (const auto& reg : regions)
        found = found || (reg.id == f.id && reg.focusable && reg.layer == f.layer);
      if (!found) fail("a focus entry names no focusable region");
    }
    const auto& g = st.hit_grid;
    // The buckets are read directly, so a bad index is found even where none of the query points
    // below lands.
    for (std::uint32_t row = 0; row < g.rows(); ++row) {
      for (std::uint32_t col = 0; col < g.columns(); ++col) {
        for (auto i : g.bucket(col, row)) {
          if (i >= regions.size()) fail("a bucket index is outside the region list");
        }
      }
    }
    for (auto i : g.overflow()) {
      if (i >= regions.size()) fail("an overflow index is outside the region list");
    }
    // Up to eight points from the first 16 bytes: 200 and 80 ask at column 50, row 10. Points may
    // lie outside the view.
    for (std::size_t k = 0; k + 1 < size && k < 16; k += 2) {
      auto c = g.query(regions, {static_cast<float>(data[k]) / 4.0f, static_cast<float>(data[k + 1]) / 8.0f});
      std::optional<std::uint32_t> last;
      while (auto i = c.next()) {
        if (*i >= regions.size()) fail("a candidate is outside the region list");
        // Strict order also rules out the same region coming up twice.
        if (last && *i >= *last) fail("candidates are not strictly descending");
        last = i;
      }
    }
    // Hover and press land on some region for the next build.
    if (!regions.empty()) {
      // With seven regions a byte of 160 picks 160 % 7 = 6, the last one. The next build may have
      // dropped that element, so hover and press can name an id that is gone.
      const auto& pick = regions[data[build] % regions.size()];
      st.hover = pick.id;
      st.press = ui::runtime::PressState{.target = pick.id, .drag_payload = pick.drag_payload};
    }
  }
  return 0;
}
