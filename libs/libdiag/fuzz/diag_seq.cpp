// Fuzz target: seq diagrams, the input after the "seq" header line.
#include "diag_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return diag_fuzz::run("seq\n", 1, data, size);
}
