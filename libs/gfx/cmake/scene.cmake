# Display list, paths and SVG path data.
orvex_fuzzer(svg_path SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/svg_path_fuzz.cpp DEPS gfx)
