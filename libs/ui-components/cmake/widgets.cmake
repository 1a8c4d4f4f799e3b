# Widget states hold runtime records (scroll reports) and gfx window commands.
target_link_libraries(ui_components PUBLIC ui)
