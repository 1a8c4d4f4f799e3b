#pragma once
// The widget gallery program, where the build leaves it: the program tests
// start it in a terminal and in a window and read its screens.

#include <string>

namespace widget_test {

inline const std::string widgets_demo = std::string(ORVEX_BIN_DIR) + "/ui_components_widgets_demo";

}  // namespace widget_test
