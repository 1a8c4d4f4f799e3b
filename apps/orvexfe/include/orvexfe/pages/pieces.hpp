#pragma once
// Pieces several pages build alike: the labelled fact row, the pill strip
// of tabs, the dot label (status chip), and the service page's action
// buttons and upstream-or-args fact. Pure views: they read their arguments,
// build through the page's view and keep nothing between frames.
//
// Pill strip: the items are laid out twice in a Layers element, a pill row
// below (items invisible, the selected one inside a rounded pill keyed
// (strip id, "pill") that fades in) and a label row above (keyed items that
// send their messages, any_layer so a strip never becomes a modal top
// layer). The pill's key does not depend on the selection, so moving the
// selection moves the pill without fading it in again. A selected index
// past the end selects nothing; an empty list gives two empty rows. Under
// touch density the strip is at least 1.5 rows tall.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orvexfe/api/endpoints.hpp"
#include "orvexfe/api/records.hpp"
#include "orvexfe/app/msg.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// "label:" in the muted colour, 10 columns wide so that the values of
// consecutive rows line up, then the value. Sends nothing.
El fact_row(::ui::View<app::Msg> v, const Theme& theme, std::string_view label, std::string_view value);

// The cells `e` takes when nothing constrains it (its intrinsic width).
float natural_width(const El& e);
// `e` fixed at its natural width, so a crowded row never cuts it.
El whole_width(El e);

// A Spacer of width and height Fill 1: pushes its neighbours apart, or
// centres what stands between two of them.
El fill_spacer(::ui::View<app::Msg> v);

// ---- list columns

// One column of a page's list, alike in its header and in every line: its
// width, and its turn to give way where the line is too narrow for all of
// its columns (ui::element::Element::give_way; 0: never, as for the action
// that ends a line, which thus stays whole and takes its click), and the
// width it keeps when it gives only its spare cells (negative: none).
struct ListColumn {
  ::ui::element::Size width;
  std::uint8_t give_way = 0;
  float keep = -1.0f;

  // `cell` with this column's width and turn.
  El place(El cell) const { return std::move(cell).width(width).give_way(give_way, keep); }
};

// ---- grid

// Rows of `slots` cells (at least 1), every cell of width Fill 1, with gap
// `gap` between cells and between rows; the last row is closed with
// zero-high Fill 1 spacers so its cells keep the others' width. Spacers
// `above` and `below` high (none when 0) stand in for rows not built. No
// cell gives an empty column.
El grid(::ui::View<app::Msg> v, std::vector<El> cells, std::size_t slots, float gap, float above = 0.0f,
        float below = 0.0f);

// ---- pill strip

struct TabItem {
  app::Msg message;  // sent when the item is clicked
  std::string_view label;
  std::optional<std::string_view> icon;  // SVG path data, 24-unit box
  bool icon_only = false;                // with an icon: hide the label
};
using PillItem = TabItem;

enum class StripMode : std::uint8_t { Pill, Label };

El tab_strip(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, std::span<const TabItem> items,
             std::size_t selected, float height);
// One item of either row of the strip; the label row's items are keyed
// (strip id, "tab", label) and send the item's message.
El tab_strip_item(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, const TabItem& item,
                  bool selected, float height, StripMode mode);

inline El pill_strip(::ui::View<app::Msg> v, const Theme& theme, std::string_view id,
                     std::span<const PillItem> items, std::size_t selected, float height) {
  return tab_strip(v, theme, id, items, selected, height);
}

// ---- dot label

enum class Tone : std::uint8_t { Success = 0, Warning = 1, Danger = 2, Muted = 3, Accent = 4 };
using ChipTone = Tone;

// The theme colour of a tone; a value outside the five reads as Muted.
gfx::Color tone_colour(const Theme& theme, Tone tone);

// A small round dot and the label, both in the tone's colour.
El dot_label(::ui::View<app::Msg> v, const Theme& theme, std::string_view label, Tone tone);

inline El status_chip(::ui::View<app::Msg> v, const Theme& theme, std::string_view label, ChipTone tone) {
  return dot_label(v, theme, label, tone);
}

}  // namespace orvexfe::pages

namespace orvexfe::pages::service {

struct ActionContext {
  ::ui::View<app::Msg> v;
  const api::ServiceStatus& service;
  bool pending = false;  // an action of this service is in flight
};

// A button sending ServiceAction for the service, keyed ("svc-action",
// label), disabled while an action is pending.
El action_button(const ActionContext& context, std::string_view label, api::ServiceAction action);

struct FactContext {
  const api::ServiceStatus& service;
  ::ui::View<app::Msg> v;
  const Theme& theme;
  const api::ServiceDetail* detail = nullptr;  // none until loaded
};

// A managed service: "args" with "--" before its detail is loaded, "none"
// without arguments, else the arguments joined with ", ". Otherwise
// "upstream" with the target or "none".
El upstream_or_args_fact(const FactContext& context);

}  // namespace orvexfe::pages::service
