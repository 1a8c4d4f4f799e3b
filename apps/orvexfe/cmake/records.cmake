# Payload records: every decoder against arbitrary bytes.
orvex_fuzzer(api_records SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/api_records.cpp DEPS orvexfe_core)
