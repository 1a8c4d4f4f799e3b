#pragma once
// The client's two palettes. The theme record is the UI toolkit's own
// (19 colours by index, then the corner radius); the dark palette is that
// record's default, the light one is defined here. The application state
// installs one whole palette at a time, never single colours.

#include "ui/theme.hpp"

namespace orvexfe::theme {

using Theme = ui::Theme;

Theme dark();
Theme light();

}  // namespace orvexfe::theme
