#include "orvexfe/entry.hpp"

namespace orvexfe {

int run(int, char**) { return 0; }

}  // namespace orvexfe
