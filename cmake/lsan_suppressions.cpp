// Leak-checker suppressions for the sanitizer build's test programs: the
// system libraries below keep a few blocks alive until exit on purpose
// (fontconfig's parsed configuration, X11/SDL/D-Bus connection state).
// Linked once into each test and replay program and into the client
// program of the sanitizer build, never into a library.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libX11\nleak:libSDL2\nleak:libdbus\nleak:libxcb\n";
}

// The list of suppressions used stays off standard error, which the tests
// of the client program compare whole.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace {

// A Vulkan driver keeps a few blocks for the process's life from its global
// state; the loader unloads it with each instance, which leaves them
// unreachable from a module no longer there, so no suppression can name
// them. Loading the driver named by VK_ICD_FILENAMES (the software driver
// the window tests choose) once more at start, never to be unloaded, keeps
// them reachable.
__attribute__((constructor)) void pin_vulkan_driver() {
  const char* icd = std::getenv("VK_ICD_FILENAMES");
  if (!icd) return;
  std::FILE* f = std::fopen(icd, "rb");
  if (!f) return;
  std::string json;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && json.size() < (1u << 20);)
    json.append(buffer, n);
  std::fclose(f);
  const std::size_t key = json.find("\"library_path\"");
  if (key == std::string::npos) return;
  const std::size_t colon = json.find(':', key);
  const std::size_t open = colon == std::string::npos ? colon : json.find('"', colon);
  const std::size_t close = open == std::string::npos ? open : json.find('"', open + 1);
  if (close == std::string::npos) return;
  dlopen(json.substr(open + 1, close - open - 1).c_str(), RTLD_NOW | RTLD_NODELETE);
}

}  // namespace
