# Configures scratch trees of the checkout with the test grammars missing or
# incomplete: each must fail, at once, naming the set-up script and the
# grammar file it lacks.
#   cmake -D SOURCE=<checkout> -D WORK_DIR=<folder> -P test_grammars_check.cmake

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
# Only the JSON grammar, the one a tree once checked alone.
file(WRITE ${WORK_DIR}/json-only/tree-sitter-json/src/parser.c "")

set(_failures "")
foreach(_case "nowhere|tree-sitter-json/src/parser.c" "json-only|tree-sitter-javascript/src/parser.c")
  string(REPLACE "|" ";" _case "${_case}")
  list(GET _case 0 _grammars)
  list(GET _case 1 _missing)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK_DIR}/tree-${_grammars} -G Ninja
                          -DORVEX_TEST_GRAMMARS=${WORK_DIR}/${_grammars}
                  RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  # CMake wraps long messages: compare with the line breaks taken out.
  string(REGEX REPLACE "\n *" " " _flat "${_out}")
  if(_result EQUAL 0)
    string(APPEND _failures "\n  ${_grammars}: configured without the test grammars")
  elseif(NOT _flat MATCHES "run scripts/setup[.]sh")
    string(APPEND _failures "\n  ${_grammars}: the set-up script is not named")
  elseif(NOT _flat MATCHES "${WORK_DIR}/${_grammars}/${_missing}")
    string(APPEND _failures "\n  ${_grammars}: ${_missing} is not named")
  elseif(_flat MATCHES "Check for working|compiler identification")
    string(APPEND _failures "\n  ${_grammars}: a compiler was looked for first")
  endif()
  if(_failures)
    string(APPEND _failures "\n${_out}")
  endif()
endforeach()
if(_failures)
  message(FATAL_ERROR "test grammars check:${_failures}")
endif()
