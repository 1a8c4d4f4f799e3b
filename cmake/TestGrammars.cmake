# The test grammars: the C sources of five tree-sitter grammars that
# scripts/setup.sh installs with npm into build/test-grammars, shared by every
# build tree of this checkout. The syntax highlighter's tests, its query
# replay and benchmark and the markdown view's highlighting tests compile
# them. A tree with tests (ORVEX_TESTS) needs them: without them configuring
# fails, before any compiler is looked for, and says to run the set-up
# script. A tree configured by hand may leave those tests out instead with
# -DORVEX_GRAMMAR_TESTS=OFF.
set(ORVEX_TEST_GRAMMARS ${CMAKE_SOURCE_DIR}/build/test-grammars/node_modules CACHE PATH
    "Folder holding the npm packages of the tree-sitter test grammars")
option(ORVEX_GRAMMAR_TESTS "Build the tests that compile the test grammars" ON)
# <grammar>|<its folder under ORVEX_TEST_GRAMMARS>
set(ORVEX_TEST_GRAMMAR_DIRS
  "json|tree-sitter-json"
  "javascript|tree-sitter-javascript"
  "python|tree-sitter-python"
  "markdown|@tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown"
  "markdown_inline|@tree-sitter-grammars/tree-sitter-markdown/tree-sitter-markdown-inline")

if(ORVEX_TESTS AND ORVEX_GRAMMAR_TESTS)
  foreach(_entry IN LISTS ORVEX_TEST_GRAMMAR_DIRS)
    string(REGEX REPLACE "^[^|]*[|]" "" _dir "${_entry}")
    if(NOT EXISTS ${ORVEX_TEST_GRAMMARS}/${_dir}/src/parser.c)
      message(FATAL_ERROR "The test grammars are missing (no ${ORVEX_TEST_GRAMMARS}/${_dir}/src/parser.c): "
                          "run scripts/setup.sh, which installs them, then configure again; or configure "
                          "with -DORVEX_GRAMMAR_TESTS=OFF to leave out the tests that need them.")
    endif()
  endforeach()
endif()
