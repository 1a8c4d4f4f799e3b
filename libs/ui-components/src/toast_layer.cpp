#include "ui_components/toast_layer.hpp"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "gfx/num.hpp"
#include "text/utf8.hpp"
#include "ui/layout/layout.hpp"
#include "ui/layout/text.hpp"
#include "ui_components/element.hpp"
#include "ui_components/icons.hpp"

namespace ui_components::toast {

namespace {

using El = ui::element::Element<std::uint64_t>;
using ui::element::Align;
using ui::element::Size;

constexpr float icon_stroke = 1.6f;
constexpr std::string_view close_path = icons::close.path;

struct LevelLook {
  gfx::Color color;
  std::string_view icon;
};

LevelLook look(ToastLevel level, const ui::Theme& theme) {
  switch (level) {
    case ToastLevel::Success:
      return {theme.success(), icons::success.path};
    case ToastLevel::Error:
      return {theme.danger(), icons::error.path};
    case ToastLevel::Info:
      break;
  }
  return {theme.accent(), icons::info.path};
}

// The cells of a card that its message does not get: the padding left and
// right (1.5 each), the two icons and the two gaps beside them.
constexpr float card_chrome = 7.0f;

// The message as a card of `width` cells shows it: its first max_card_rows
// rows as the card wraps them, the last ending in "…" when more follow.
std::string card_message(std::string_view message, float width, std::size_t max_rows) {
  const float text_width = gfx::num::max(width - card_chrome, 1.0f);
  const ui::layout::text::Lines rows = ui::layout::text::wrap(message, text_width, 0);
  if (rows->size() <= max_rows) return std::string(message);
  std::string out;
  for (std::size_t i = 0; i < max_rows; ++i) {
    std::string_view row = (*rows)[i];
    // A row keeps the spaces it ends with; the ellipsis must not wrap.
    while (!row.empty() && (row.back() == ' ' || row.back() == '\n')) row.remove_suffix(1);
    if (i + 1 == max_rows) {
      row = row.substr(0, ui::layout::text::fit_prefix(row, text_width - 1.0f, 0));
      out.append(row);
      out += "\u2026";
    } else {
      out.append(row);
      out += '\n';
    }
  }
  return out;
}

El card(const Toast& t, ui::View<std::uint64_t> v, const ui::Theme& theme, std::size_t max_rows) {
  const LevelLook l = look(t.level, theme);
  const gfx::Color scrim = theme.scrim();
  const float width = card_width(text::scalar_count(t.message));
  return v
      .row(element::icon<std::uint64_t>(v, l.icon, icon_stroke)
               .width(Size::fixed(1))
               .height(Size::fixed(1))
               .text_color(l.color),
           element::wrapped_text_owned<std::uint64_t>(v, card_message(t.message, width, max_rows))
               .text_color(theme.text())
               .width(Size::fill(1)),
           element::icon<std::uint64_t>(v, close_path, icon_stroke)
               .width(Size::fixed(1))
               .height(Size::fixed(1))
               .text_color(theme.muted())
               .id("toast-x", t.id)
               .on_click(t.id))
      .id("toast", t.id)
      .block_pointer()
      .width(Size::fixed(width))
      .padding(0.5f, 1.5f, 0.5f, 1.5f)
      .gap(1)
      .cross_align(Align::Center)
      .background(theme.inactive())
      .border(theme.inactive())
      .shadow({scrim.with_alpha(scrim.a * 0.4f), 1.5f, 0.0f, 0.5f})
      .fade_in(0.2f)
      .radius(theme.radius);
}

}  // namespace

float card_width(std::size_t characters) noexcept {
  // min(characters + 12, 56), compared before adding so nothing overflows.
  constexpr std::size_t padding = 12;
  constexpr auto widest = static_cast<std::size_t>(max_card_width);
  return characters >= widest - padding ? max_card_width : static_cast<float>(characters + padding);
}

Stack toast_stack(const Toasts& toasts, ui::View<std::uint64_t> v, const ui::Theme& theme, const Room& room) {
  El stack = v.column().padding(1).gap(1).main_align(Align::End).cross_align(Align::End).any_layer();
  // The stack's padding and gaps as this frame lays them out (in a frame
  // of cells they take whole rows, or none).
  const ui::element::Padding padding = ui::layout::padding_of(stack.node());
  const float gap = ui::layout::row_gap(stack.node());
  float left = room.rows - padding.top - padding.bottom;
  const float widest = room.columns - padding.left - padding.right;
  std::vector<El> shown;  // newest first
  for (auto t = toasts.items.rbegin(); t != toasts.items.rend(); ++t) {
    const float width = card_width(text::scalar_count(t->message));
    if (!(width <= widest)) break;
    const auto measured = [&](El c) {
      if (room.font) c.font(*room.font);
      const float h = ui::layout::layout_measure(c.node(), width).h;
      return std::pair<El, float>(std::move(c), h + (shown.empty() ? 0.0f : gap));
    };
    auto [c, need] = measured(card(*t, v, theme, max_card_rows));
    // The newest card rather shows fewer rows of its message than none.
    for (std::size_t rows = max_card_rows - 1; shown.empty() && !(need <= left) && rows > 0; --rows)
      std::tie(c, need) = measured(card(*t, v, theme, rows));
    if (!(need <= left)) break;
    left -= need;
    shown.push_back(std::move(c));
  }
  if (shown.empty()) return {};
  const std::size_t count = shown.size();
  std::ranges::reverse(shown);
  return {std::move(stack).children(std::move(shown)), count};
}

std::optional<El> toast_layer(const Toasts& toasts, ui::View<std::uint64_t> v, const ui::Theme& theme,
                              const Room& room) {
  return toast_stack(toasts, v, theme, room).layer;
}

}  // namespace ui_components::toast
