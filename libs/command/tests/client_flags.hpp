#pragma once
// The client's own flags, as the parser's and the help text's tests declare them.

#include <string>
#include <vector>

inline const std::vector<std::string> kClientFlags{"url", "user", "pass", "light", "tui", "cpu", "gpu"};
