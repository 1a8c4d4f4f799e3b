// Fuzz target: erd diagrams, the input after the "erd" header line.
#include "diag_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return diag_fuzz::run("erd\n", 3, data, size);
}
