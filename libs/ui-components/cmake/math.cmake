# Formula drawing: the math face (DejaVu Math TeX Gyre from fonts-dejavu-extra,
# which scripts/setup.sh installs; licence in
# /usr/share/doc/fonts-dejavu-extra/copyright) assembled into the library's
# read-only data at build time and read in place by FreeType.
find_file(ORVEX_MATH_FONT_FILE NAMES DejaVuMathTeXGyre.ttf
  PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH)
if(NOT ORVEX_MATH_FONT_FILE)
  message(FATAL_ERROR "ui-components: no math face to embed; install fonts-dejavu-extra (scripts/setup.sh)")
endif()
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/math/embedded_face.cpp PROPERTIES
  COMPILE_DEFINITIONS "ORVEX_MATH_FONT_FILE=\"${ORVEX_MATH_FONT_FILE}\""
  OBJECT_DEPENDS "${ORVEX_MATH_FONT_FILE}")
target_link_libraries(ui_components PUBLIC md_parser ui PRIVATE dep::freetype)
if(TARGET ui_components_tests)
  target_link_libraries(ui_components_tests PRIVATE dep::png)
endif()

# Formulas come from documents anyone writes: parsed, laid out and drawn.
orvex_fuzzer(math_render SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/math_render_fuzz.cpp DEPS ui_components
  CORPUS ${CMAKE_SOURCE_DIR}/libs/md-parser/fuzz/corpus/md_math COST 40)
