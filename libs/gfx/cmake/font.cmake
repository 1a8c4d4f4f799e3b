# The embedded monospace face of the cell font, taken at build time from the
# font package that scripts/setup.sh installs (JetBrains Mono, else DejaVu
# Sans Mono) and assembled into the library's read-only data.
find_file(ORVEX_MONO_FONT_FILE
  NAMES JetBrainsMono-Regular.ttf DejaVuSansMono.ttf
  PATHS /usr/share/fonts/truetype/jetbrains-mono /usr/share/fonts/truetype/dejavu
  NO_DEFAULT_PATH)
if(NOT ORVEX_MONO_FONT_FILE)
  message(FATAL_ERROR "gfx: no monospace font to embed; install fonts-jetbrains-mono (scripts/setup.sh)")
endif()
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/font/embedded_mono.cpp PROPERTIES
  COMPILE_DEFINITIONS "ORVEX_MONO_FONT_FILE=\"${ORVEX_MONO_FONT_FILE}\""
  OBJECT_DEPENDS "${ORVEX_MONO_FONT_FILE}")

# Font files from outside: fuzzed, and replayed as a test in every build.
orvex_fuzzer(font_face SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/font_face.cpp DEPS gfx COST 10)
if(TARGET fuzz_font_face_replay)
  target_include_directories(fuzz_font_face_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
if(TARGET fuzz_font_face)
  target_include_directories(fuzz_font_face PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
