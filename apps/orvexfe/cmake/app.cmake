# The application state: widget states and statistics of the widget library,
# the UI toolkit's theme, and the desktop platform's package installer.
target_link_libraries(orvexfe_core PUBLIC ui ui_components gfx_window)
