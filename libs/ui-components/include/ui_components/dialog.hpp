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
// A panel taller than the available height (less the top, when given) by
// more than its bottom padding keeps its title row, subtitle, error and
// actions and scrolls its body between them, in the rows they leave (at
// least one): all of it stays reachable. Set font() to the font the dialog
// is drawn in, so that the measure wraps its texts as the frame will. Every
// control of the panel takes the keyboard focus with Tab: what is drawn as
// text or a panel (a text button, a filled button) is made a Tab stop
// (ui::element::Element::tab_stop), which the runtime scrolls into view.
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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/layout/layout.hpp"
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
  // The font the dialog is drawn in (the root view's), which the measure of
  // its height needs; none: the built-in font.
  std::optional<std::uint16_t> font_id;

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
  // The font it is drawn in (see font_id).
  Dialog font(std::optional<std::uint16_t> id) && {
    font_id = id;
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

  // The modal: scrim, panel and contents, no taller than the available
  // height (less the top, when given) while it can keep its title row,
  // subtitle, error and actions whole: a body that would make it taller
  // scrolls in the rows they leave it.
  El view(ui::View<M> v, const ui::Theme& theme, float available_width, float available_height) && {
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
    // Above the body: the title row, the subtitle or the refusal over it.
    std::vector<El> head;
    head.push_back(modal::modal_header<M>(v, theme, key, title, M(on_close)));
    if (refusal_text) {
      // Over the subtitle, which keeps its rows unseen: a shorter refusal
      // moves nothing up. Any-layer, so that the layer it adds never
      // becomes the top one, which would take the panel's keys.
      El subtitle = v.wrapped_text(subtitle_text.value_or("")).opacity(0);
      head.push_back(v.layers(std::move(subtitle),
                              v.wrapped_text(*refusal_text).text_color(theme.danger()).any_layer()));
    } else if (subtitle_text) {
      head.push_back(v.wrapped_text(*subtitle_text).text_color(theme.muted()));
    }
    // Below it: the error line and the actions.
    std::vector<El> foot;
    if (error_text) foot.push_back(v.wrapped_text(*error_text).text_color(theme.danger()));
    if (!actions.empty()) {
      foot.push_back(v.row()
                         .height(Size::fixed(2))
                         .gap(1)
                         .main_align(Align::End)
                         .cross_align(Align::Center)
                         .children(std::move(actions)));
    }
    const std::optional<float> scrolled =
        body_height ? body_height : body_room(panel, head, foot, available_height - top.value_or(0.0f));

    auto contents = panel.children_mut();
    contents.reserve(head.size() + body.size() + foot.size());
    for (El& e : head) contents.push(std::move(e));
    if (scrolled) {
      contents.push(v.scroll(v.column().gap(1).children(std::move(body)))
                        .id(key, "body")
                        .height(Size::fixed(*scrolled)));
    } else {
      for (El& e : body) contents.push(std::move(e));
    }
    for (El& e : foot) contents.push(std::move(e));
    tab_stops(panel.node());
    if (font_id) panel.font(*font_id);
    return modal::modal_frame<M>(v, theme, key, top, std::move(panel));
  }

 private:
  // The height the body scrolls in when the panel, the body laid out in
  // full, would be taller than `limit` by more than its bottom padding
  // (which may go: the actions stay whole): what the head, the foot, the
  // panel's padding and gaps leave, at least a row. None when it fits, when
  // the limit is no number or when there is no body.
  std::optional<float> body_room(const El& panel, std::vector<El>& head, std::vector<El>& foot, float limit) {
    if (body.empty() || !(limit > 0.0f)) return std::nullopt;
    const ui::element::Padding pad = ui::layout::padding_of(panel.node());
    const float inner = panel.node().width.value - pad.left - pad.right;
    const float gap = ui::layout::row_gap(panel.node());
    const auto height = [&](El& e) {
      if (font_id) e.font(*font_id);
      return ui::layout::layout_measure(e.node(), inner).h;
    };
    // The head, the foot and one gap each, with the body's own gap.
    float fixed = pad.top + pad.bottom + static_cast<float>(head.size() + foot.size()) * gap;
    for (El& e : head) fixed += height(e);
    for (El& e : foot) fixed += height(e);
    float natural = static_cast<float>(body.size() - 1) * gap;
    for (El& e : body) natural += height(e);
    if (fixed + natural <= limit + pad.bottom) return std::nullopt;
    return std::max(limit - fixed, 1.0f);
  }

  // Makes every control of the panel a Tab stop: each enabled element with
  // a click that the runtime does not already focus (a button, a check box,
  // a text input or an element with a focus ring).
  static void tab_stops(ui::element::Node& n) {
    using ui::element::ElementKind;
    const bool focused_anyway = n.kind == ElementKind::Button || n.kind == ElementKind::Checkbox ||
                                n.kind == ElementKind::TextInput || n.focus_ring;
    if (n.handlers && n.handlers->on_click && !n.disabled && !focused_anyway) n.tab_stop = true;
    if (auto* s = n.get_if<ui::element::ScrollData>()) {
      if (s->child) tab_stops(*s->child);
    }
    for (ui::element::Node& c : n.children()) tab_stops(c);
  }
};

}  // namespace ui_components::dialog
