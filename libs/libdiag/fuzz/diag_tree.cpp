// Fuzz target: tree diagrams, the input after the "tree" header line.
#include "diag_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return diag_fuzz::run("tree\n", 2, data, size);
}
