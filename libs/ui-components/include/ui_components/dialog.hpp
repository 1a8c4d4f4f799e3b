#pragma once
// Dialog<M>: the builder of a standard dialog in the modal frame
// (ui_components/modal.hpp). A page fills one per rebuild and turns it into
// elements with view():
//
//   dialog::Dialog<Msg>("secret-attach", "Attach a secret", Msg::close_dialog())
//       .subtitle("The service reads it at its next start")
//       .child(form::labelled(v, theme, "service", service_input, 2.0f))
//       .error(form.error)
//       .action(v.button("cancel", Msg::close_dialog()).id("att-cancel"))
//       .view(v, theme, width, height);
//
// The panel holds, top to bottom: the title row with "esc close", the
// subtitle (wrapped, muted), the body (scrolling in a fixed height when
// body_height is set), the error (wrapped, danger) and a row of actions at
// the right edge. Escape closes the dialog unless the focused element binds
// Escape itself; "esc close" closes it; the panel carries the close message
// as its click-outside message, which also makes it a hit region, so the page
// below takes no pointer input while the dialog is shown.
//
// Its opener may ask for a status (status()): a refusal of the dialog's own
// request, shown in the subtitle's place (wrapped, danger) over the
// subtitle's rows, which it takes at least (the subtitle line becomes the
// dialog's status line: a refusal no longer than the subtitle moves
// nothing), and the panel's top, to keep the panel where it stood without
// the refusal.
//
// Edges: the panel is min(width, available width - 4) wide (width when the
// difference is not a number), possibly zero or negative in a tiny window,
// which the layout resolves; an empty title, subtitle or error still gives
// its line; no actions give no action row. Element ids: the key (panel
// wrapper), (key, "scrim"), (key, "close"), (key, "body").

#include <algorithm>
#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/modal.hpp"

namespace ui_components::dialog {

inline constexpr float default_width = 56.0f;

// What a dialog's opener asks beyond its contents (Dialog::status).
struct Status {
  std::optional<std::string_view> refusal;  // shown in the status line
  std::optional<float> top;                 // rows from the window's top edge
};

template <class M>
class Dialog {
 public:
  using El = ui::element::Element<M>;

  // `key` must stay valid until view() has run; the title is taken owned or
  // copied from a string view.
  template <class T>
    requires std::constructible_from<std::string, T&&>
  Dialog(std::string_view key, T&& title, M on_close)
      : key(key), title(std::forward<T>(title)), on_close(std::move(on_close)) {}

  std::string_view key;
  std::string title;
  std::optional<std::string> subtitle_text;
  std::optional<std::string> error_text;
  std::optional<std::string> refusal_text;  // in the subtitle's place
  std::vector<El> body;
  std::vector<El> actions;
  M on_close;
  float width = default_width;       // preferred panel width, cells
  std::optional<float> top;          // rows from the window's top edge
  std::optional<float> body_height;  // the body scrolls in this height

  // Sets the subtitle (owned or copied), replacing an earlier one.
  template <class T>
    requires std::constructible_from<std::string, T&&>
  Dialog subtitle(T&& text) && {
    subtitle_text = std::string(std::forward<T>(text));
    return std::move(*this);
  }
  // Some: shows this error line; none: removes it.
  Dialog error(std::optional<std::string_view> text) && {
    error_text = text ? std::optional<std::string>(*text) : std::nullopt;
    return std::move(*this);
  }
  // The refusal, when some, in the status line, and the top, when some;
  // a status of none keeps what the dialog had.
  Dialog status(const Status& s) && {
    if (s.refusal) refusal_text = std::string(*s.refusal);
    if (s.top) top = *s.top;
    return std::move(*this);
  }
  Dialog child(El element) && {
    body.push_back(std::move(element));
    return std::move(*this);
  }
  Dialog action(El element) && {
    actions.push_back(std::move(element));
    return std::move(*this);
  }

  // The modal: scrim, panel and contents. `available_height` is not used.
  El view(ui::View<M> v, const ui::Theme& theme, float available_width, float available_height) && {
    (void)available_height;
    using ui::element::Align;
    using ui::element::Size;
    const float room = available_width - 4.0f;
    const float panel_width = std::isnan(room) ? width : std::min(width, room);

    El panel = v.column()
                   .width(Size::fixed(panel_width))
                   .padding(1, 2, 1, 2)
                   .gap(1)
                   .background(theme.panel())
                   .border(theme.surface_8())
                   .shadow(modal::panel_shadow(theme))
                   .radius(theme.radius)
                   .on_click_outside(M(on_close))
                   .on_key(gfx::input::Key::Escape, M(on_close));
    auto contents = panel.children_mut();
    contents.reserve(body.size() + 4);
    contents.push(modal::modal_header<M>(v, theme, key, title, M(on_close)));
    if (refusal_text) {
      // Over the subtitle, which keeps its rows unseen: a shorter refusal
      // moves nothing up. Any-layer, so that the layer it adds never
      // becomes the top one, which would take the panel's keys.
      El subtitle = v.wrapped_text(subtitle_text.value_or("")).opacity(0);
      contents.push(v.layers(std::move(subtitle),
                             v.wrapped_text(*refusal_text).text_color(theme.danger()).any_layer()));
    } else if (subtitle_text) {
      contents.push(v.wrapped_text(*subtitle_text).text_color(theme.muted()));
    }
    if (body_height) {
      contents.push(v.scroll(v.column().gap(1).children(std::move(body)))
                        .id(key, "body")
                        .height(Size::fixed(*body_height)));
    } else {
      for (El& e : body) contents.push(std::move(e));
    }
    if (error_text) contents.push(v.wrapped_text(*error_text).text_color(theme.danger()));
    if (!actions.empty()) {
      contents.push(v.row()
                        .height(Size::fixed(2))
                        .gap(1)
                        .main_align(Align::End)
                        .cross_align(Align::Center)
                        .children(std::move(actions)));
    }
    return modal::modal_frame<M>(v, theme, key, top, std::move(panel));
  }
};

}  // namespace ui_components::dialog
