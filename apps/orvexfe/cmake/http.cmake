# HTTP layer of the API client: libcurl carries every exchange, OpenSSL gives
# the credential wiping, the encoding library base64, percent and hex
# encoding.
target_link_libraries(orvexfe_core PUBLIC dep::curl dep::openssl encoding)

# The test servers under tests/support/ (recording HTTP server, slow and TLS
# servers, a small proxy) join the client's test program once it exists; the
# end-to-end tests run the program itself, so it is built before the test
# program links.
function(_orvexfe_test_support)
  if(TARGET orvexfe_core_tests)
    file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
    target_sources(orvexfe_core_tests PRIVATE ${_support})
    target_include_directories(orvexfe_core_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(orvexfe_core_tests PRIVATE dep::httplib dep::openssl Threads::Threads)
    orvex_starts(orvexfe_core_tests orvexfe)
  endif()
endfunction()
cmake_language(DEFER CALL _orvexfe_test_support)

# The text helpers against independent references.
orvex_fuzzer(api_text SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/api_text.cpp
  DEPS orvexfe_core dep::utf8proc dep::openssl
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/corpus/api_text)
