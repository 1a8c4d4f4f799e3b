# The widget tests read their views through the terminal's cell grid, and
# show the widget gallery in a terminal (tmux) and in a window (Xvfb).
add_executable(ui_components_widgets_demo ${CMAKE_CURRENT_SOURCE_DIR}/tools/widgets_demo.cpp)
target_link_libraries(ui_components_widgets_demo PRIVATE ui_components gfx_terminal)
if(TARGET ui_components_tests)
  target_link_libraries(ui_components_tests PRIVATE gfx_terminal gfx_window dep::x11)
  orvex_starts(ui_components_tests ui_components_widgets_demo)
endif()
