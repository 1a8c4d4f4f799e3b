# The packages the run command installs are some of those the test command
# installs, and none that only the tests and benchmarks use (GoogleTest,
# Google Benchmark, the benchmarks' peers, the tests' HTTP server, Xvfb,
# xdotool, tmux). Each command's list is what scripts/setup.sh prints with
# the options that command passes it.
#   cmake -D SOURCE=<checkout> -P packages_check.cmake

cmake_minimum_required(VERSION 3.25)

function(installed_by command out)
  file(READ ${SOURCE}/scripts/${command} _text)
  if(NOT _text MATCHES "\n[^#\n]*/setup[.]sh\"?([^\n]*)")
    message(FATAL_ERROR "scripts/${command} does not run scripts/setup.sh")
  endif()
  separate_arguments(_options UNIX_COMMAND "${CMAKE_MATCH_1}")
  execute_process(COMMAND bash ${SOURCE}/scripts/setup.sh ${_options} --list
                  RESULT_VARIABLE _result OUTPUT_VARIABLE _list ERROR_VARIABLE _list)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "scripts/setup.sh ${_options} --list failed:\n${_list}")
  endif()
  string(STRIP "${_list}" _list)
  string(REPLACE "\n" ";" _list "${_list}")
  set(${out} ${_list} PARENT_SCOPE)
endfunction()

installed_by(run.sh _run)
installed_by(test.sh _test)
set(_failures "")
if(NOT _run)
  string(APPEND _failures "\n  the run command installs nothing")
endif()
foreach(_package IN LISTS _run)
  if(NOT _package IN_LIST _test)
    string(APPEND _failures "\n  ${_package}: installed by the run command, not by the test command")
  endif()
  if(_package MATCHES "gtest|gmock|benchmark|httplib|nlohmann|simdjson|spdlog|pixman|cairo|md4c|cmark|^curl$|xvfb|xdotool|tmux")
    string(APPEND _failures "\n  ${_package}: only the tests or benchmarks use it, but the run command installs it")
  endif()
endforeach()
if(_failures)
  message(FATAL_ERROR "packages check:${_failures}")
endif()
