/*
 * Builds an error's message, its wording chosen by the kind.
 */
#include "ui/error.hpp"

#include <fmt/format.h>

namespace ui {

std::string Error::display() const {
  switch (kind) {
    case Kind::Terminal:
      return fmt::format("terminal backend: {}", text);
    case Kind::Window:
      return fmt::format("window backend: {}", text);
    // Here text is the backend's name, set mid-sentence, not a detail after a colon.
    case Kind::NotCompiled:
      break;
  }
  return fmt::format("the {} backend is not compiled into this build", text);
}

}  // namespace ui
