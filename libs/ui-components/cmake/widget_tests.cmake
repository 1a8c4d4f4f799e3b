# The widget tests read their views through the terminal's cell grid.
if(TARGET ui_components_tests)
  target_link_libraries(ui_components_tests PRIVATE gfx_terminal)
endif()
