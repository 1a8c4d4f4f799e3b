# Registers a GoogleTest program with CTest as one test per test suite: one
# process runs every case of a suite (--gtest_filter='<Suite>.*'). Run in
# script mode after every link of the program (see orvex_tests in Orvex.cmake):
#
#   cmake -D PROGRAM=<file> -D ARGS_FILE=<file> -D CTEST_FILE=<file> -P gtest_suites.cmake
#
# ARGS_FILE sets what cmake wrote for this program when it configured:
#   NAME          CTest names are NAME:<Suite> (json:Decode, ui:Inst/Width/Grid):
#                 the suite's own name, unique across programs, stable when
#                 another program gains a suite of the same name.
#   LABELS, RESOURCE_GROUPS, ENVIRONMENT, WORKING_DIRECTORY
#                 the properties of every test of the program (an empty one
#                 is left out).
#   TIMEOUT       seconds the listing may take.
#
# The program is listed once (--gtest_list_tests); CTEST_FILE gets one
# add_test per suite. At the edges:
# - a suite whose every case is disabled is registered disabled (CTest shows
#   it as not run); a suite with some disabled cases runs the others, as
#   GoogleTest's filter leaves disabled cases out.
# - a suite is reported skipped only when every case it ran skipped: the
#   summary then counts all of its enabled cases as skipped. A case that
#   skips among others that pass leaves the suite passed.
# - a listing that fails or times out fails the build, with the program's
#   output; CTEST_FILE is removed first so that no stale list survives.
# - lines of the listing that are neither a suite nor a case (what the
#   program prints as it starts) are ignored.

foreach(_var PROGRAM ARGS_FILE CTEST_FILE)
  if(NOT ${_var})
    message(FATAL_ERROR "gtest_suites.cmake: ${_var} is not set")
  endif()
endforeach()
include(${ARGS_FILE})

file(REMOVE ${CTEST_FILE})
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
                TIMEOUT ${TIMEOUT}
                OUTPUT_VARIABLE _out
                ERROR_VARIABLE _out
                RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${_result}):\n${_out}")
endif()

# CMake lists split on ';' and pair brackets: neither is part of a suite or
# case name, only of the type and value comments, which are dropped.
string(REGEX REPLACE "[][;\\]" " " _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")

set(_suites "")
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( +#.*)?$")
    set(_suite ${CMAKE_MATCH_1})
    list(APPEND _suites ${_suite})
    set(_enabled_${_suite} 0)
    set(_disabled_${_suite} 0)
  elseif(_suite AND _line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$")
    # GoogleTest's own rule: a suite or case name matching DISABLED_* or
    # */DISABLED_*.
    set(_full "${_suite}.${CMAKE_MATCH_1}")
    if(_full MATCHES "^DISABLED_" OR _full MATCHES "/DISABLED_" OR _full MATCHES "\\.DISABLED_")
      math(EXPR _disabled_${_suite} "${_disabled_${_suite}} + 1")
    else()
      math(EXPR _enabled_${_suite} "${_enabled_${_suite}} + 1")
    endif()
  endif()
endforeach()

set(_common "")
foreach(_key LABELS RESOURCE_GROUPS ENVIRONMENT WORKING_DIRECTORY)
  if(NOT "${${_key}}" STREQUAL "")
    string(APPEND _common " ${_key} [==[${${_key}}]==]")
  endif()
endforeach()

set(_text "# Written by gtest_suites.cmake from ${PROGRAM} --gtest_list_tests\n")
foreach(_suite IN LISTS _suites)
  set(_test "${NAME}:${_suite}")
  set(_n ${_enabled_${_suite}})
  if(_n EQUAL 0 AND _disabled_${_suite} EQUAL 0)
    continue()
  endif()
  string(APPEND _text "add_test([==[${_test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==])\n")
  set(_props "${_common}")
  if(_n EQUAL 0)
    string(APPEND _props " DISABLED TRUE")
  else()
    if(_n EQUAL 1)
      set(_count "1 test")
    else()
      set(_count "${_n} tests")
    endif()
    string(APPEND _props " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\] ${_count}, listed below:]==]")
  endif()
  string(APPEND _text "set_tests_properties([==[${_test}]==] PROPERTIES${_props})\n")
endforeach()
file(WRITE ${CTEST_FILE} "${_text}")
