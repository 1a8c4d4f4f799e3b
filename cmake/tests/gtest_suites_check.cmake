# Registers gtest_suites_fixture through gtest_suites.cmake in a scratch
# folder, runs it with CTest and checks how each kind of suite is reported:
#   cmake -D FIXTURE=<program> -D SCRIPT=<gtest_suites.cmake> -D CTEST=<ctest>
#         -D WORK_DIR=<folder> -P gtest_suites_check.cmake

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/args.cmake
  "set(NAME fixture)\n"
  "set(TIMEOUT 60)\n"
  "set(LABELS [==[fixture;extra]==])\n"
  "set(RESOURCE_GROUPS [==[]==])\n"
  "set(ENVIRONMENT [==[FIXTURE_SPACED=x y;FIXTURE_DIR=${WORK_DIR}]==])\n"
  "set(WORKING_DIRECTORY [==[${WORK_DIR}]==])\n")
execute_process(COMMAND ${CMAKE_COMMAND} -D PROGRAM=${FIXTURE} -D ARGS_FILE=${WORK_DIR}/args.cmake
                        -D CTEST_FILE=${WORK_DIR}/suites.cmake -P ${SCRIPT}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "registering the fixture failed:\n${_out}")
endif()
file(WRITE ${WORK_DIR}/CTestTestfile.cmake "include([==[${WORK_DIR}/suites.cmake]==])\n")

# One test at a time, verbose: each line of a test's output carries its number.
execute_process(COMMAND ${CTEST} --test-dir ${WORK_DIR} -V -j1
                RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
set(_failures "")
function(expect what regex)
  if(NOT _out MATCHES "${regex}")
    set(_failures "${_failures}\n  ${what}" PARENT_SCOPE)
  endif()
endfunction()
# The outcome CTest reports for a test, and the number of cases its process ran.
function(expect_test name outcome cases)
  if(NOT _out MATCHES "Test +#([0-9]+): fixture:${name} \\.+ *(\\*\\*\\*)?${outcome} ")
    set(_failures "${_failures}\n  fixture:${name} is not reported ${outcome}" PARENT_SCOPE)
    return()
  endif()
  set(_n ${CMAKE_MATCH_1})
  if(NOT cases STREQUAL "-" AND NOT _out MATCHES "\n${_n}: \\[==========\\] ${cases} tests? from 1 test suite ran")
    set(_failures "${_failures}\n  fixture:${name} did not run ${cases} cases in one process" PARENT_SCOPE)
  endif()
endfunction()

if(_result EQUAL 0)
  set(_failures "\n  ctest passed although fixture:Fails fails")
endif()
#           suite           outcome                 cases run
expect_test(Mixed           Passed                  2)
expect_test(AllSkip         Skipped                 2)
expect_test(Fails           Failed                  2)
expect_test(PartlyOff       Passed                  1)
expect_test(DISABLED_Off    "Not Run \\(Disabled\\)" -)
expect_test(OneProcess      Passed                  2)
expect_test(Environment     Passed                  1)
expect_test(Inst/Param      Passed                  3)
expect_test(Typed/0         Passed                  1)
expect_test(Typed/1         Passed                  1)
expect("the failing case is named in the output" "\n[0-9]+: \\[  FAILED  \\] Fails.Breaks\n")
expect("every suite carries the labels" "extra += [^\n]*\\(10 tests\\)\nfixture += [^\n]*\\(10 tests\\)")

if(_failures)
  message(FATAL_ERROR "per-suite registration:${_failures}\n\nctest output:\n${_out}")
endif()
