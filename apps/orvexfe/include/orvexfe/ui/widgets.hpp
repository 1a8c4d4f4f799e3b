#pragma once
// The small builders every page shares: three button styles, the empty
// state, the spinner and the loading view, the value tile, the inline
// confirm bar and the chart canvases. Each builds a fresh tree through the
// page's view from its arguments (texts are copied, so nothing borrows the
// caller's strings) and keeps no state; sizes are in cells.
//
//   auto bar = orvexfe::ui::confirm_bar(::ui::View<ConfirmMsg>(v), theme, fmt::format("remove upstream {}?",
//   id))
//                  .map([](ConfirmMsg a) {
//                    return Msg{Msg::ConfirmRemoveUpstream{static_cast<std::uint8_t>(a)}};
//                  })
//                  .height(Size::fixed(3));
//
// Controls built without a message (icon button, filled button) show in the
// inactive colours and have neither key nor click handler. Under touch
// density (UI_DENSITY=touch, read once per process) the icon button is
// 4 columns wide with a 2.4-wide icon and at least 1.5 rows tall.
//
// Code inside namespace orvexfe that includes this header names the UI
// toolkit as ::ui (plain ui:: finds this namespace first).

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/color.hpp"
#include "gfx/scene/scene.hpp"
#include "orvexfe/app/msg.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"
#include "ui_components/button.hpp"
#include "ui_components/chart.hpp"
#include "ui_components/spinner.hpp"

namespace orvexfe::ui {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// The confirm bar's answer; the byte is the answer of the confirm messages.
enum class ConfirmMsg : std::uint8_t { Yes = 0, No = 1 };

// A square-ish button showing one stroked icon (SVG path data in a 24-unit
// box; data that does not parse shows nothing), `height` rows tall.
El icon_button(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, std::string_view svg_path,
               std::optional<app::Msg> message, float height);

// A flat, clickable piece of coloured text keyed by `id`.
El text_button(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, std::string_view label,
               gfx::Color colour, app::Msg message);
// The same keyed by (word, row id), for the buttons of list rows.
El text_button(::ui::View<app::Msg> v, const Theme& theme, std::pair<std::string_view, std::string> id,
               std::string_view label, gfx::Color colour, app::Msg message);

// The filled button (see ui_components/button.hpp).
inline El button(::ui::View<app::Msg> v, const Theme& theme, std::string_view id, std::string_view label,
                 std::optional<app::Msg> message) {
  return ui_components::button::filled_button<app::Msg>(v, theme, id, label, std::move(message));
}

// A bold title above a muted detail, both centred: empty lists, missing
// selections, errors.
El empty_state(::ui::View<app::Msg> v, const Theme& theme, std::string_view title, std::string_view detail);

// A small panel with a muted caption above a large accent value.
El tile(::ui::View<app::Msg> v, const Theme& theme, std::string_view label, std::string value);

// An inline bar asking to confirm a destructive action: "!", the question,
// and the buttons "yes" (autofocused, so Enter confirms, and brought into
// view with the bar by the Scroll that holds it) and "no". Escape answers
// "no" before any binding of the page beneath it (a focused text field, a
// dialog or the palette keep their own Escape). It is built on a view of
// the page's arena (`View<ConfirmMsg>(v)`) and answers ConfirmMsg; the
// caller maps it. It is kConfirmBarRows high where its one row fits the
// `width` it is laid out in; in a narrower one the question wraps beside
// the answers, over the rows it needs, so that it shows whole.
inline constexpr float kConfirmBarRows = 3.0f;
::ui::element::Element<ConfirmMsg> confirm_bar(::ui::View<ConfirmMsg> v, const Theme& theme,
                                               std::string question,
                                               float width = std::numeric_limits<float>::infinity());

// ---- charts

// The spinner's closure: the track colour, then the arc colour.
using SpinnerColours = ui_components::spinner::RingColors;

// A ring in the track colour and a 300-degree arc over it turning 1.2 times
// a second, centred on a width × height canvas (units of one row), with the
// ring geometry of the smaller side (a NaN side counts as the other).
inline void paint_spinner(const SpinnerColours& colours, gfx::scene::Scene& scene, float width, float height,
                          float time) {
  ui_components::spinner::ring_spinner_paint(scene, colours, width, height, time);
}

// An animated spinner `size` rows tall (2 × size columns wide).
El spinner(::ui::View<app::Msg> v, const Theme& theme, float size);

// A spinner above the label in the accent colour, both centred.
El loading(::ui::View<app::Msg> v, const Theme& theme, std::string_view label);

using ui_components::chart::paint_dot;
using ui_components::chart::paint_sparkline;

// A static Canvas painting `samples` as a sparkline in `colour`; the caller sizes it.
inline El sparkline(::ui::View<app::Msg> v, std::vector<float> samples, gfx::Color colour) {
  return ui_components::chart::sparkline<app::Msg>(v, std::move(samples), colour);
}

}  // namespace orvexfe::ui
