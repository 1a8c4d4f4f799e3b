# Accounts, login, the live log stream and log lines: Unicode white space and
# lower-casing from the filter library, channels between threads.
target_link_libraries(orvexfe_core PUBLIC filter_query chan)

# Log lines and links against arbitrary bytes.
orvex_fuzzer(log_lines SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/log_lines.cpp DEPS orvexfe_core)
