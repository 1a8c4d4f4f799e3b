# The widget tests drive views through the runtime and read the terminal's cells.
if(TARGET ui_components_tests)
  target_link_libraries(ui_components_tests PRIVATE gfx_terminal)
endif()
