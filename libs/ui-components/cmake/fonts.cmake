# The UI faces, taken at build time from the font packages that
# scripts/setup.sh installs and assembled into the library's read-only data:
# Inter (regular, medium as bold, italic), Symbola for symbols and Lohit
# Devanagari as fallback faces.
target_link_libraries(ui_components PUBLIC gfx)
set(_ui_face_defs "")
set(_ui_face_files "")
function(_ui_face role)
  find_file(ORVEX_UI_FONT_${role} NAMES ${ARGN}
    PATHS /usr/share/fonts/opentype/inter /usr/share/fonts/truetype/ancient-scripts /usr/share/fonts/truetype/lohit-devanagari
    NO_DEFAULT_PATH)
  if(NOT ORVEX_UI_FONT_${role})
    message(FATAL_ERROR "ui-components: no ${ARGV1} to embed; install fonts-inter, fonts-symbola and fonts-lohit-deva (scripts/setup.sh)")
  endif()
  set(_ui_face_defs ${_ui_face_defs} "ORVEX_UI_FONT_${role}=\"${ORVEX_UI_FONT_${role}}\"" PARENT_SCOPE)
  set(_ui_face_files ${_ui_face_files} "${ORVEX_UI_FONT_${role}}" PARENT_SCOPE)
endfunction()
_ui_face(REGULAR Inter-Regular.otf)
_ui_face(MEDIUM Inter-Medium.otf)
_ui_face(ITALIC Inter-Italic.otf)
_ui_face(SYMBOLS Symbola_hint.ttf Symbola.ttf)
_ui_face(DEVANAGARI Lohit-Devanagari.ttf)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/src/fonts.cpp PROPERTIES
  COMPILE_DEFINITIONS "${_ui_face_defs}"
  OBJECT_DEPENDS "${_ui_face_files}")
# The tests fill the registry with the regular face.
if(TARGET ui_components_tests)
  target_compile_definitions(ui_components_tests PRIVATE "ORVEX_UI_FONT_REGULAR=\"${ORVEX_UI_FONT_REGULAR}\"")
endif()
