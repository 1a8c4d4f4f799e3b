# The end-to-end tests run the program itself.
function(_orvexfe_program_tests)
  if(TARGET orvexfe_core_tests)
    add_dependencies(orvexfe_core_tests orvexfe)
  endif()
endfunction()
cmake_language(DEFER CALL _orvexfe_program_tests)
