#pragma once
// The client program's path for the client benchmarks: build/bin/orvexfe,
// in the folder of the running benchmark (read from /proc/self/exe). The
// path is returned whether or not the program is there.

#include <filesystem>
#include <string>

namespace bench_client {

inline std::string program() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvexfe").string();
}

}  // namespace bench_client
