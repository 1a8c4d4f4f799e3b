# Conventions for the project's modules.
#
#   orvex_library(<name> [DEPS <targets>...])
#       Library from src/**/*.cpp with public headers under include/.
#       Header-only when there are no sources.
#   orvex_tests(<name> [WAITS] [DEPS <targets>...] [LABELS <labels>...] [ENVIRONMENT <VAR=value>...])
#       One GoogleTest program from tests/*.cpp, registered with CTest through
#       orvex_gtest_suites; its tests run with the given environment. Every
#       test program can include the shared helpers of libs/test-support
#       (test_support/). With ORVEX_TESTS off it adds nothing, nor does
#       orvex_fuzzer.
#   orvex_starts(<target> <programs>...)
#       <target>, or the tests run from it, starts these programs: they are
#       built before <target> links. A dependency of the link alone: one
#       between the targets would hold every compile of <target> back until
#       the programs were linked, and the client's test program, the largest
#       compile of the build, would start last.
#   orvex_gtest_suites(<target> <name> [WAITS] [LABELS <labels>...] [ENVIRONMENT <VAR=value>...])
#       Registers a GoogleTest program with CTest as one test per test suite,
#       named <name>:<Suite>: one process runs all the cases of a suite (a
#       sanitizer program's start and exit alone cost a good part of a
#       second). The program is listed after every link (gtest_suites.cmake
#       says how the suites become tests). Its tests carry the label <name>
#       and the given ones, and run in the current binary folder.
#
# CPU slots: every test and replay takes one slot of the resource `cpus`,
# except the tests of a program marked WAITS, whose tests mostly wait on a
# server, Xvfb or tmux. scripts/test.sh runs twice as many tests as there are
# cores and gives CTest one slot per core (--resource-spec-file), so the
# waiting tests fill the idle time while the computing ones never get more
# than a core each. Without a resource file (plain `ctest -jN`) the slots
# are ignored.
#   orvex_fuzzer(<name> SOURCE <file> [DEPS <targets>...] [CORPUS <dir>] [COST <seconds>])
#       <file> defines LLVMFuzzerTestOneInput. The normal build turns it into
#       a replay test (corpus files plus fixed-seed random inputs); with
#       ORVEX_FUZZ=ON (clang 19, see scripts/fuzz.sh) it also becomes the
#       libFuzzer program fuzz_<name>. COST is about how long the replay runs
#       in the sanitizer build (1 when not given).
#   orvex_benchmark(<name> SOURCES <files>... [DEPS <targets>...])
#
# Test order: CTest starts the costliest tests first, by the times it records
# in the build tree. A fresh tree has none, so the replays (20,000 inputs
# each, longer than nearly every unit test) carry their COST and start first,
# the longest of them at the head, rather than ending a cold run on one core.

# The leak checker's suppressions are the same for every sanitized program
# (tests, replays, fuzz programs, the client): compiled once.
if(ORVEX_SANITIZE OR ORVEX_FUZZ)
  add_library(orvex_lsan_suppressions OBJECT ${CMAKE_CURRENT_LIST_DIR}/lsan_suppressions.cpp)
endif()

# In a unity build a source that includes X11, directly or through a header
# of its own folder (the Xvfb test helper), compiles alone: Xlib's macros and
# names (None, Status, Bool, Cursor...) would reach the sources after it in
# its batch.
function(_orvex_x11_sources_alone dir)
  if(NOT ORVEX_UNITY)
    return()
  endif()
  set(_pattern "#include [<\"](X11/|SDL_syswm[.]h|test_support/xvfb[.]hpp")
  file(GLOB _headers ${dir}/*.hpp ${dir}/*.h)
  foreach(_file IN LISTS _headers)
    file(STRINGS ${_file} _uses REGEX "${_pattern})" LIMIT_COUNT 1)
    if(_uses)
      get_filename_component(_name ${_file} NAME)
      string(REPLACE "." "[.]" _name ${_name})
      string(APPEND _pattern "|${_name}")
    endif()
  endforeach()
  foreach(_file IN LISTS ARGN)
    file(STRINGS ${_file} _uses REGEX "${_pattern})" LIMIT_COUNT 1)
    if(_uses)
      set_property(SOURCE ${_file} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

set(ORVEX_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/gtest_suites.cmake)

function(orvex_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  if(_src)
    _orvex_x11_sources_alone(${CMAKE_CURRENT_SOURCE_DIR}/src ${_src})
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

function(orvex_tests name)
  if(NOT ORVEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "WAITS" "" "DEPS;LABELS;ENVIRONMENT" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _src)
    return()
  endif()
  _orvex_x11_sources_alone(${CMAKE_CURRENT_SOURCE_DIR}/tests ${_src})
  add_executable(${name}_tests ${_src})
  target_link_libraries(${name}_tests PRIVATE ${name} ${A_DEPS} test_support GTest::gtest GTest::gmock GTest::gtest_main)
  # The checkout's folders differ from checkout to checkout: only the sources
  # that name them get them (all, when a header of the tests does), so that
  # the others compile alike everywhere and a shared compiler cache serves
  # them to every checkout. A source that starts naming them needs a re-run
  # of cmake.
  set(_paths ORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ORVEX_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  file(GLOB _headers ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.hpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  set(_all OFF)
  foreach(_file IN LISTS _headers)
    file(STRINGS ${_file} _uses REGEX "ORVEX_(SOURCE|BIN)_DIR" LIMIT_COUNT 1)
    if(_uses)
      set(_all ON)
    endif()
  endforeach()
  set(_users "")
  foreach(_file IN LISTS _src)
    file(STRINGS ${_file} _uses REGEX "ORVEX_(SOURCE|BIN)_DIR" LIMIT_COUNT 1)
    if(_all OR _uses)
      list(APPEND _users ${_file})
    endif()
  endforeach()
  # A unity build compiles a source with definitions of its own alone, so
  # there the whole program gets them.
  if(ORVEX_UNITY AND _users)
    target_compile_definitions(${name}_tests PRIVATE ${_paths})
  elseif(_users)
    set_property(SOURCE ${_users} APPEND PROPERTY COMPILE_DEFINITIONS ${_paths})
  endif()
  if(ORVEX_SANITIZE)
    target_link_libraries(${name}_tests PRIVATE orvex_lsan_suppressions)
  endif()
  set(_waits "")
  if(A_WAITS)
    set(_waits WAITS)
  endif()
  orvex_gtest_suites(${name}_tests ${name} ${_waits} LABELS ${A_LABELS} ENVIRONMENT ${A_ENVIRONMENT})
endfunction()

function(orvex_starts target)
  if(NOT ORVEX_TESTS AND NOT TARGET ${target})
    return()
  endif()
  foreach(_program IN LISTS ARGN)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${_program}>)
  endforeach()
endfunction()

function(orvex_gtest_suites target name)
  cmake_parse_arguments(A "WAITS" "" "LABELS;ENVIRONMENT" ${ARGN})
  set(_cpu cpus:1)
  if(A_WAITS)
    set(_cpu "")
  endif()
  set(_labels ${name} ${A_LABELS})
  # What the listing step needs besides the program, in a file: lists pass
  # through unharmed, and the program relinks (and is listed again) when it
  # or the listing script changes.
  string(CONCAT _args
    "set(NAME [==[${name}]==])\n"
    "set(TIMEOUT 60)\n"
    "set(LABELS [==[${_labels}]==])\n"
    "set(RESOURCE_GROUPS [==[${_cpu}]==])\n"
    "set(ENVIRONMENT [==[${A_ENVIRONMENT}]==])\n"
    "set(WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
  set(_args_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_args.cmake)
  set(_old "")
  if(EXISTS ${_args_file})
    file(READ ${_args_file} _old)
  endif()
  if(NOT _old STREQUAL _args)
    file(WRITE ${_args_file} "${_args}")
  endif()
  set(_ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D ARGS_FILE=${_args_file}
            -D CTEST_FILE=${_ctest_file} -P ${ORVEX_GTEST_SUITES_SCRIPT}
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ORVEX_GTEST_SUITES_SCRIPT} ${_args_file})
  # Until the program is built, CTest shows one failing test in its place.
  set(_include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(WRITE ${_include_file}
    "if(EXISTS [==[${_ctest_file}]==])\n"
    "  include([==[${_ctest_file}]==])\n"
    "else()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include_file})
endfunction()

# The replay driver is the same for every fuzz target: compiled once.
if(ORVEX_TESTS)
  add_library(orvex_fuzz_replay_main OBJECT ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay_main.cpp)
endif()

function(orvex_fuzzer name)
  if(NOT ORVEX_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SOURCE;CORPUS;COST" "DEPS" ${ARGN})
  if(NOT A_COST)
    set(A_COST 1)
  endif()
  set(_corpus "${A_CORPUS}")
  if(NOT _corpus)
    set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  add_executable(fuzz_${name}_replay ${A_SOURCE})
  target_link_libraries(fuzz_${name}_replay PRIVATE orvex_fuzz_replay_main ${A_DEPS})
  if(ORVEX_SANITIZE)
    target_link_libraries(fuzz_${name}_replay PRIVATE orvex_lsan_suppressions)
  endif()
  add_test(NAME fuzz_${name}_replay COMMAND fuzz_${name}_replay ${_corpus})
  # A replay is about 30 CPU-seconds under the sanitizers; on a machine busy
  # with other builds it has taken 300 seconds, so its deadline is far above.
  set_tests_properties(fuzz_${name}_replay PROPERTIES LABELS "fuzz" TIMEOUT 1200 RESOURCE_GROUPS cpus:1
                                                   COST ${A_COST})
  if(ORVEX_FUZZ)
    # The libraries already carry the instrumentation (see ORVEX_FUZZ in the
    # top-level CMakeLists.txt); this adds libFuzzer's main. The corpus folder
    # is recorded for scripts/fuzz.sh.
    add_executable(fuzz_${name} ${A_SOURCE})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE orvex_lsan_suppressions ${A_DEPS})
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz-targets/${name} "${_corpus}\n")
  endif()
endfunction()

function(orvex_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${A_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# The per-suite registration is checked on a program with one suite of each
# kind it must handle (cmake/tests): CTest runs it there and the check reads
# what CTest reports.
if(NOT ORVEX_TESTS)
  return()
endif()
add_executable(gtest_suites_fixture ${CMAKE_CURRENT_LIST_DIR}/tests/gtest_suites_fixture.cpp)
target_link_libraries(gtest_suites_fixture PRIVATE GTest::gtest GTest::gtest_main)
add_test(NAME gtest_suites_registration
         COMMAND ${CMAKE_COMMAND} -D FIXTURE=$<TARGET_FILE:gtest_suites_fixture> -D SCRIPT=${ORVEX_GTEST_SUITES_SCRIPT}
                 -D CTEST=${CMAKE_CTEST_COMMAND} -D WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/gtest_suites_check
                 -P ${CMAKE_CURRENT_LIST_DIR}/tests/gtest_suites_check.cmake)
set_tests_properties(gtest_suites_registration PROPERTIES LABELS cmake RESOURCE_GROUPS cpus:1)

# The set-up of the two commands: a tree without the test grammars fails to
# configure and says to run scripts/setup.sh; the run command installs only
# packages the client needs.
add_test(NAME test_grammars_required
         COMMAND ${CMAKE_COMMAND} -D SOURCE=${CMAKE_SOURCE_DIR} -D WORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/test_grammars_check
                 -P ${CMAKE_CURRENT_LIST_DIR}/tests/test_grammars_check.cmake)
add_test(NAME run_command_packages
         COMMAND ${CMAKE_COMMAND} -D SOURCE=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/tests/packages_check.cmake)
set_tests_properties(test_grammars_required run_command_packages PROPERTIES LABELS cmake RESOURCE_GROUPS cpus:1)
