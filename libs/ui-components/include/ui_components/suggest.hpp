#pragma once
// The suggestion input's state: a text input with a completion list under
// it. The list shows while the input has focus, the caller offers entries
// and the user has not dismissed it (Escape, or taking an entry); the next
// edit or focus gain shows it again with the first entry highlighted. The
// highlight is clamped to the list when drawn, never here.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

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

}  // namespace ui_components::suggest
