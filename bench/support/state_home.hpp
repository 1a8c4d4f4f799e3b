#pragma once
// Benchmarks that build the application state start its statistics, which
// keep a history file under XDG_STATE_HOME: this points it at a folder
// under the temporary directory, once per process.

#include <stdlib.h>

#include <filesystem>
#include <string_view>

namespace bench_support {

inline void private_state_home(std::string_view folder) {
  static const bool done = [folder] {
    const auto dir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(dir);
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

}  // namespace bench_support
