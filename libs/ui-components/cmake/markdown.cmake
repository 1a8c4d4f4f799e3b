# The markdown view: styled runs and blocks from the markdown parser, and
# fenced code in syntax colours from the syntax highlighter.
target_link_libraries(ui_components PUBLIC md_parser ui synhl)
if(TARGET ui_components_tests AND TARGET synhl_test_grammars)
  target_link_libraries(ui_components_tests PRIVATE synhl_test_grammars)
  target_compile_definitions(ui_components_tests PRIVATE ORVEX_SYNHL_TEST_GRAMMARS=1)
endif()
