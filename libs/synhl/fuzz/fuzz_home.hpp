#pragma once
// A temporary grammar home for a fuzz target: HOME points at a fresh folder
// for the whole process, removed at exit.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace synhl::fuzz {

inline const std::filesystem::path& temp_home() {
  // Never destroyed: the exit handler below still needs it.
  static const std::filesystem::path& home = *new std::filesystem::path([] {
    // Memory-backed when there is such a folder: every input rewrites files.
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "synhl-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    setenv("HOME", tmpl.c_str(), 1);
    setenv("LOG_LEVEL", "error", 1);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(temp_home(), ec);
    });
    return tmpl;
  }());
  return home;
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace synhl::fuzz
