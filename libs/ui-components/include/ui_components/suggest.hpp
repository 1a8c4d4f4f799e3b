#pragma once
// The suggestion input: a text input with a completion list under it. The
// list shows while the input has focus, the caller offers entries and the
// user has not dismissed it (Escape, or taking an entry); the next edit or
// focus gain shows it again with the first entry highlighted. The highlight
// is clamped to the list when drawn, never in the state.
//
// The caller keeps a SuggestState, computes the entries, builds the input
// and the dropdown in its view, maps both into its own message type and
// applies the messages with SuggestState::update:
//
//   SuggestConfig cfg{theme, "logs-query", filter, "query logs", entries};
//   const ui::View<SuggestMsg> sv(v);
//   v.layers(suggest::input(cfg, state, sv).map(wrap),
//            suggest::dropdown(cfg, state, sv, 0, 3) ...)
//
// On the input, while the list shows: Up and Down move the highlight (never
// past either end), Enter and Tab take the highlighted entry, Escape hides
// the list. Without a list Enter submits. Key releases, Backspace and Delete
// never produce a message; other keys go on to the text editing.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::suggest {

// One entry: the text shown and the whole text that replaces the input's.
struct Suggestion {
  std::string label;
  std::string completion;
};

struct SuggestMsg {
  struct Changed {
    std::string text;
  };
  struct Focused {
    bool focused = false;
  };
  struct Highlight {
    std::size_t index = 0;
  };
  struct Accept {
    std::size_t index = 0;
  };
  struct Dismiss {};
  struct Submit {};

  std::variant<Changed, Focused, Highlight, Accept, Dismiss, Submit> kind;
};

// What the caller must act on.
struct SuggestOutcome {
  struct Changed {
    std::string text;
  };
  struct Picked {
    std::size_t index = 0;
  };
  struct Submit {};

  std::variant<Changed, Picked, Submit> kind;
};

struct SuggestState {
  std::size_t selected = 0;  // highlighted entry
  bool focused = false;
  bool dismissed = false;

  // Changed: highlight back to 0, list shown again, reports the text.
  // Focused(true): focused, shown again, highlight 0; Focused(false): not
  // focused. Highlight: moves the highlight. Accept: dismissed, reports the
  // pick. Dismiss: dismissed. Submit: reports the submission.
  std::optional<SuggestOutcome> update(SuggestMsg message);

  bool operator==(const SuggestState&) const = default;
};

// What the input and the dropdown read, built by the caller for each rebuild.
struct SuggestConfig {
  const ui::Theme& theme;
  std::string_view key;  // the input's element key; first part of the entries' keys
  std::string_view value;
  std::string_view placeholder;
  std::span<const Suggestion> suggestions;
};

using SuggestElement = ui::element::Element<SuggestMsg>;

// Whether the list shows: entries offered, input focused, not dismissed.
bool shown(const SuggestConfig& config, const SuggestState& state);

// The text input (height 2, width Auto) with the key handling above.
SuggestElement input(const SuggestConfig& config, const SuggestState& state, ui::View<SuggestMsg> v);

// The list placed dx columns right of and dy rows below the top-left corner
// of the layer it is laid in (negative offsets count as 0), taking clicks
// while the layers below stay active; none while it is not shown. Its box
// is max(widest label, 12) + 6 columns wide.
std::optional<SuggestElement> dropdown(const SuggestConfig& config, const SuggestState& state,
                                       ui::View<SuggestMsg> v, float dx, float dy);

// The input (width Fill 1, height 2) with the dropdown right under it.
SuggestElement with_suggestions(const SuggestConfig& config, const SuggestState& state,
                                ui::View<SuggestMsg> v);

}  // namespace ui_components::suggest
