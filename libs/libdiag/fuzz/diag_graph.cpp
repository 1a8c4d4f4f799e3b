// Fuzz target: graph diagrams, the input after the "graph" header line.
#include "diag_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return diag_fuzz::run("graph\n", 0, data, size);
}
