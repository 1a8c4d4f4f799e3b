/*
 * Gives the tests scratch folders and small file helpers, plus control over modification times. A
 * test makes a TempDir, builds paths in it with the slash operator, and must keep it alive while
 * those files are in use. local_time and set_mtime combine to date a file at a chosen local time.
 */
#pragma once
// Test helpers: temporary folders, whole-file reads, local times.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace loglib_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("loglib-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // With an error code remove_all reports failure without throwing, which would end the program
    // from a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as empty text.
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The instant of a local date and time.
inline std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s) {
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // Lets mktime work out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(mktime(&t));
}

inline void set_mtime(const fs::path& p, std::chrono::system_clock::time_point t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  // Access time first, then modification time, each as seconds and remaining nanoseconds.
  timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
  utimensat(AT_FDCWD, p.c_str(), times, 0);
}

}  // namespace loglib_test
