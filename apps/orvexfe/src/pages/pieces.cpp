/*
 * Holds the small building blocks that the pages share: measured widths, fact rows, a grid, a tab
 * strip, coloured labels and the parts of a service page. They keep no state: each call turns its
 * arguments into a new element, and clicks leave as messages. The tab strip is the one with a
 * twist, as it draws its items twice, one layer over the other, and relies on both coming out the
 * same size.
 */
#include "orvexfe/pages/pieces.hpp"

#include <algorithm>
#include <optional>
#include <ranges>
#include <string>

#include <fmt/format.h>

#include "orvexfe/pages/format.hpp"
#include "ui/layout/layout.hpp"
#include "ui_components/chart.hpp"
#include "ui_components/density.hpp"
#include "ui_components/element.hpp"

namespace orvexfe::pages {

using ::ui::element::Align;
using ::ui::element::Size;

float natural_width(const El& e) { return ::ui::layout::intrinsic_size(e.node()).w; }

// The width is read before the move, because `e` must not be used after it.
El whole_width(El e) {
  const float w = natural_width(e);
  return std::move(e).width(Size::fixed(w));
}

El fact_row(::ui::View<app::Msg> v, const Theme& theme, std::string_view label, std::string_view value) {
  return v
      .row(v.text(fmt::format("{}:", label)).text_color(theme.muted()).width(Size::fixed(10.0f)),
           v.text(value))
      .gap(1.0f);
}

// Lays the cells out in rows of `slots` equal columns. `above` and `below` are heights of blank
// space before the first and after the last row, which can hold the place of rows the caller
// leaves out; zero or less adds nothing.
El grid(::ui::View<app::Msg> v, std::vector<El> cells, std::size_t slots, float gap, float above,
        float below) {
  slots = std::max<std::size_t>(slots, 1);
  El column = v.column().gap(gap);
  auto rows = column.children_mut();
  // Rows rounded up, plus the two blanks: 7 cells in 3 slots make 9 / 3 = 3 rows, so room for 5
  // children.
  rows.reserve((cells.size() + slots - 1) / slots + 2);
  const auto stand_in = [&](float height) {
    if (height > 0.0f) rows.push(v.spacer().width(Size::fixed(0.0f)).height(Size::fixed(height)));
  };
  stand_in(above);
  for (std::size_t first = 0; first < cells.size(); first += slots) {
    const std::size_t end = std::min(cells.size(), first + slots);
    El row = v.row().gap(gap);
    auto list = row.children_mut();
    list.reserve(slots);
    for (std::size_t i = first; i < end; ++i) list.push(std::move(cells[i]).width(Size::fill(1.0f)));
    // Fills up a short last row, so that its cells keep their column width: with 7 cells in 3
    // slots, the last one gets a third of the row and not all of it. Zero height keeps the spacers
    // from affecting the row's.
    for (std::size_t i = end - first; i < slots; ++i)
      list.push(v.spacer().width(Size::fill(1.0f)).height(Size::fixed(0.0f)));
    rows.push(std::move(row));
  }
  stand_in(below);
  return column;
}

El tab_strip_item(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, const TabItem& item,
                  bool selected, float height, StripMode mode) {
  const gfx::Color colour = selected ? theme.accent() : theme.muted();
  // Splits what the one-row content leaves free, with the content 0.1 below the middle: a height
  // of 1.5 gives 0.35 above and 0.15 below. The two always add up to the slack, and both are 0 for
  // heights up to 1.
  const float slack = height - 1.0f;
  const float top = std::min(std::max(slack, 0.0f), std::max(slack * 0.5f + 0.1f, 0.0f));
  const float bottom = std::max(slack - top, 0.0f);
  // An icon_only item that has no icon still shows its label, so no tab comes out blank.
  const bool label_hidden = item.icon && item.icon_only;
  std::optional<El> icon;
  if (item.icon) {
    icon = ui_components::element::icon<app::Msg>(v, *item.icon, 1.6f)
               .text_color(colour)
               .width(Size::fixed(2.0f))
               .height(Size::fixed(1.0f))
               .padding(0, label_hidden ? 0.0f : 0.8f, 0, 0);
  }
  std::optional<El> label;
  if (!label_hidden) label = v.text(item.label).height(Size::fixed(1.0f)).text_color(colour).bold(selected);
  El row = v.row(std::move(icon), std::move(label))
               .height(Size::fixed(height))
               .padding(top, 1.0f, bottom, 1.0f)
               .radius(theme.radius);
  // Only the upper copy gets the id and the click; in the pill layer the same id would occur a
  // second time.
  if (mode == StripMode::Label) row.id(id, "tab", item.label).on_click(app::Msg(item.message));
  return row;
}

// If `selected` is past the last item, no tab is highlighted and no pill is drawn.
El tab_strip(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, std::span<const TabItem> items,
             std::size_t selected, float height) {
  const float d = ui_components::density::min_touch(height);
  const auto indices = std::views::iota(std::size_t{0}, items.size());
  // Below: every item invisible, the selected one inside the pill.
  const auto pill = [&](std::size_t i) {
    // Selection is passed here too although nothing of the item shows: the label turns bold with
    // it, and the pill must take the width of the bold label above it.
    El item = tab_strip_item(v, theme, id, items[i], i == selected, d, StripMode::Pill).opacity(0.0f);
    if (i != selected) return item;
    return v.column(std::move(item))
        .id(id, "pill")
        .background(theme.inactive())
        .radius(theme.radius)
        .fade_in(0.15f);
  };
  // Above: the items that show and send.
  const auto label = [&](std::size_t i) {
    return tab_strip_item(v, theme, id, items[i], i == selected, d, StripMode::Label);
  };
  return v
      .row(v.layers(v.row_of(indices, pill).height(Size::fixed(d)),
                    v.row_of(indices, label).height(Size::fixed(d)).any_layer())
               .height(Size::fixed(d)))
      .height(Size::fixed(d));
}

// With no default case, a compiler can warn of a Tone left out here; such a value would come out
// muted.
gfx::Color tone_colour(const Theme& theme, Tone tone) {
  switch (tone) {
    case Tone::Success:
      return theme.success();
    case Tone::Warning:
      return theme.warning();
    case Tone::Danger:
      return theme.danger();
    case Tone::Accent:
      return theme.accent();
    case Tone::Muted:
      break;
  }
  return theme.muted();
}

El fill_spacer(::ui::View<app::Msg> v) { return v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)); }

El dot_label(::ui::View<app::Msg> v, const Theme& theme, std::string_view label, Tone tone) {
  const gfx::Color colour = tone_colour(theme, tone);
  return v
      .row(ui_components::chart::dot<app::Msg>(v, colour).width(Size::fixed(0.6f)).height(Size::fixed(1.0f)),
           v.text(label).text_color(colour))
      .gap(0.5f)
      .cross_align(Align::Center);
}

}  // namespace orvexfe::pages

namespace orvexfe::pages::service {

// The label is also part of the id, so buttons shown together need different labels. While an
// action is pending the button is disabled.
El action_button(const ActionContext& context, std::string_view label, api::ServiceAction action) {
  return context.v.button(label, app::Msg{app::Msg::ServiceAction{context.service.id, action}})
      .id("svc-action", label)
      .disabled(context.pending);
}

El upstream_or_args_fact(const FactContext& context) {
  const api::ServiceStatus& s = context.service;
  // For a managed service, "--" means that no detail was given yet, as opposed to "none" for a
  // service without arguments.
  if (s.managed) {
    const std::string value =
        context.detail == nullptr ? std::string("--") : join_or(context.detail->args, "none");
    return fact_row(context.v, context.theme, "args", value);
  }
  return fact_row(context.v, context.theme, "upstream", s.upstream_target.value_or("none"));
}

}  // namespace orvexfe::pages::service
