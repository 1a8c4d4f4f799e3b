// Runs one logger scenario in a fresh process; the tests read its output.
//   loglib_probe level              minimum level, before and after changing LOG_LEVEL
//   loglib_probe file <path>        single-file logger, set up twice
//   loglib_probe gone <dir>         daily logger whose file cannot be opened
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "loglib/loglib.hpp"

namespace {

int level() {
  std::printf("%s\n", std::string(loglib::min_level().name()).c_str());
  setenv("LOG_LEVEL", "trace", 1);
  std::printf("%s\n", std::string(loglib::min_level().name()).c_str());
  const int n = 1;
  LOGLIB_DEBUG("probe", "debug record", n);
  LOGLIB_INFO("probe", "info record", n);
  LOGLIB_WARN("probe", "warn record", n);
  return 0;
}

int file(const char* path) {
  loglib::LogConfig config;
  config.max_file_bytes = 1 << 20;
  if (auto r = loglib::init(config.with_file(path)); !r) {
    std::printf("first: %s\n", r.error().c_str());
    return 1;
  }
  if (auto r = loglib::init(config.with_file(path)); !r) std::printf("second: %s\n", r.error().c_str());
  const std::string_view name = "file";
  LOGLIB_INFO("probe", "flushed record", name);
  loglib::flush();
  std::printf("flushed\n");
  std::fflush(stdout);
  // Still buffered when the program ends: the normal exit writes it out.
  LOGLIB_INFO("probe", "record at exit");
  return 0;
}

int gone(const char* dir) {
  loglib::LogConfig config;
  config.max_file_bytes = 1 << 20;
  if (auto r = loglib::init(config.with_dir(dir)); !r) return 1;
  loglib::flush();  // returns once the writer has ended
  LOGLIB_ERROR("probe", "lost record");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc > 1 ? argv[1] : "";
  if (what == "level") return level();
  if (what == "file" && argc > 2) return file(argv[2]);
  if (what == "gone" && argc > 2) return gone(argv[2]);
  return 2;
}
