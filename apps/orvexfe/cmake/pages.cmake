# The pages' tests draw what they build through the terminal's cell grid.
function(_orvexfe_pages_tests)
  if(TARGET orvexfe_core_tests)
    target_link_libraries(orvexfe_core_tests PRIVATE gfx_terminal)
  endif()
endfunction()
cmake_language(DEFER CALL _orvexfe_pages_tests)
