/*
 * Runs a text field with a list of suggestions under it. The views read config and state and
 * change neither: key, focus and click handlers only yield a SuggestMsg, which update applies to
 * the state, handing back an outcome for a change, a pick or a submit. The text itself is the
 * caller's, as the field shows config.value. The stored selection may lie past the end of a
 * shorter list, so both views clamp it the same way before use.
 */
#include "ui_components/suggest.hpp"

#include <algorithm>
#include <ranges>
#include <utility>

#include "gfx/input.hpp"
#include "ui/layout/text.hpp"
#include "ui_components/list.hpp"

namespace ui_components::suggest {

std::optional<SuggestOutcome> SuggestState::update(SuggestMsg message) {
  using Out = std::optional<SuggestOutcome>;
  struct Apply {
    SuggestState& s;
    // New text restarts at the first suggestion and reopens a dismissed list.
    Out operator()(SuggestMsg::Changed& m) const {
      s.selected = 0;
      s.dismissed = false;
      return SuggestOutcome{SuggestOutcome::Changed{std::move(m.text)}};
    }
    Out operator()(const SuggestMsg::Focused& m) const {
      s.focused = m.focused;
      if (m.focused) {
        s.dismissed = false;
        s.selected = 0;
      }
      return std::nullopt;
    }
    Out operator()(const SuggestMsg::Highlight& m) const {
      s.selected = m.index;
      return std::nullopt;
    }
    // Only closes the list and reports the index; turning that into text is left to the caller.
    Out operator()(const SuggestMsg::Accept& m) const {
      s.dismissed = true;
      return SuggestOutcome{SuggestOutcome::Picked{m.index}};
    }
    Out operator()(const SuggestMsg::Dismiss&) const {
      s.dismissed = true;
      return std::nullopt;
    }
    Out operator()(const SuggestMsg::Submit&) const { return SuggestOutcome{SuggestOutcome::Submit{}}; }
  };
  return std::visit(Apply{*this}, message.kind);
}

}  // namespace ui_components::suggest

namespace ui_components::suggest {

namespace {

using ui::element::Align;
using ui::element::Size;
using Key = gfx::input::Key;

// Keeps the highlight on an entry when the list has shrunk: 7 with 3 suggestions gives 2. For an
// empty list the 0 names no entry.
std::size_t highlighted(std::size_t selected, std::size_t n) {
  return n == 0 ? 0 : std::min(selected, n - 1);
}

}  // namespace

bool shown(const SuggestConfig& config, const SuggestState& state) {
  return !config.suggestions.empty() && state.focused && !state.dismissed;
}

SuggestElement input(const SuggestConfig& config, const SuggestState& state, ui::View<SuggestMsg> v) {
  const std::size_t n = config.suggestions.size();
  const std::size_t hi = highlighted(state.selected, n);
  const std::size_t last = n == 0 ? 0 : n - 1;
  const bool show = shown(config, state);
  // Captures values, not config or state, because the handler outlives this call.
  auto keys = [hi, last, show](const gfx::input::InputEvent& event) -> std::optional<SuggestMsg> {
    const auto* k = event.get_if<gfx::input::InputEvent::Key>();
    if (k == nullptr) return std::nullopt;
    // While the list is hidden, Enter submits and other keys give no message; while it is shown,
    // Enter picks the highlighted suggestion instead.
    if (!show) {
      if (k->key == Key::Enter) return SuggestMsg{SuggestMsg::Submit{}};
      return std::nullopt;
    }
    switch (k->key) {
      case Key::Enter:
      case Key::Tab:
        return SuggestMsg{SuggestMsg::Accept{hi}};
      case Key::Escape:
        return SuggestMsg{SuggestMsg::Dismiss{}};
      case Key::Up:
        return SuggestMsg{SuggestMsg::Highlight{hi == 0 ? 0 : hi - 1}};
      case Key::Down:
        // Stops at the last entry, as Up stops at the first; there is no wrap-around.
        return SuggestMsg{SuggestMsg::Highlight{std::min(hi + 1, last)}};
      default:
        return std::nullopt;
    }
  };
  return v
      .text_input(config.value,
                  [](std::string text) { return SuggestMsg{SuggestMsg::Changed{std::move(text)}}; })
      .id(config.key)
      .placeholder(config.placeholder)
      .height(Size::fixed(2))
      .on_focus(SuggestMsg{SuggestMsg::Focused{true}})
      .on_blur(SuggestMsg{SuggestMsg::Focused{false}})
      .on_key_event(std::move(keys));
}

std::optional<SuggestElement> dropdown(const SuggestConfig& config, const SuggestState& state,
                                       ui::View<SuggestMsg> v, float dx, float dy) {
  if (!shown(config, state)) return std::nullopt;
  const ui::Theme& theme = config.theme;
  const std::size_t hi = highlighted(state.selected, config.suggestions.size());
  float widest = 0;
  // The lambda also gathers the widest label, so the entries must be built before the box takes
  // its width from it.
  auto entries = v.column_of(std::views::iota(std::size_t{0}, config.suggestions.size()), [&](std::size_t i) {
                    const std::string_view label = config.suggestions[i].label;
                    widest = std::max(widest, ui::layout::text::text_width(label, 0));
                    auto text = v.text(label).height(Size::fixed(1));
                    if (i == hi) text.text_color(theme.color(3)).bold();
                    auto entry = v.row(std::move(text))
                                     .height(Size::fixed(list::row_height()))
                                     .padding(0, 1, 0, 1)
                                     .cross_align(Align::Center)
                                     .radius(theme.radius)
                                     .id(config.key, "suggest", i)
                                     .on_click(SuggestMsg{SuggestMsg::Accept{i}});
                    if (i == hi) entry.background(theme.color(9));
                    return entry;
                  }).padding(0.5f);
  // A widest label of 4 is raised to 12 and gives a box 18 wide; one of 20 gives 26.
  auto box = v.column(std::move(entries))
                 .width(Size::fixed(std::max(widest, 12.0f) + 6))
                 .background(theme.color(10))
                 .border(theme.color(3))
                 .radius(theme.radius);
  // Spacers push the box down by dy and right by dx; negative offsets count as 0.
  return v
      .column(v.spacer().width(Size::fill(1)).height(Size::fixed(std::max(dy, 0.0f))),
              v.row(v.spacer().width(Size::fixed(std::max(dx, 0.0f))).height(Size::fill(1)), std::move(box),
                    v.spacer().width(Size::fill(1)).height(Size::fill(1))))
      .any_layer();
}

SuggestElement with_suggestions(const SuggestConfig& config, const SuggestState& state,
                                ui::View<SuggestMsg> v) {
  // The offset of 2 equals the field's height, so the list starts right below it; while hidden,
  // dropdown gives an empty optional.
  return v.layers(input(config, state, v).width(Size::fill(1)).height(Size::fixed(2)),
                  dropdown(config, state, v, 0, 2));
}

}  // namespace ui_components::suggest
