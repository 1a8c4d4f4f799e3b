# Text drawing from any bytes (texts come from the server).
orvex_fuzzer(text_draw SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/text_draw_fuzz.cpp DEPS gfx COST 5)
