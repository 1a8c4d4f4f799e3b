# The runtime statistics run a sampler thread. The counting allocator's global
# operator new and delete are an object library of their own: only the program
# and the allocator's own test program link them, never the library that every
# test links.
target_link_libraries(ui_components PUBLIC gfx Threads::Threads)

add_library(ui_components_counting_new OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/global/counting_new.cpp)
target_link_libraries(ui_components_counting_new PUBLIC ui_components)

if(ORVEX_TESTS)
  file(GLOB _alloc_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/alloc/*.cpp)
  add_executable(ui_components_alloc_tests ${_alloc_tests})
  target_link_libraries(ui_components_alloc_tests PRIVATE ui_components_counting_new GTest::gtest GTest::gtest_main)
  orvex_gtest_suites(ui_components_alloc_tests ui_components_alloc LABELS ui_components)
endif()
