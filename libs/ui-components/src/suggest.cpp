#include "ui_components/suggest.hpp"

#include <utility>

namespace ui_components::suggest {

std::optional<SuggestOutcome> SuggestState::update(SuggestMsg message) {
  using Out = std::optional<SuggestOutcome>;
  struct Apply {
    SuggestState& s;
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
