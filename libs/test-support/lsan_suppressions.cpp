// Compiled into every test program: the libraries below the window tests
// (Xlib, xcb, SDL, D-Bus) keep allocations for the process's lifetime,
// which the leak checker of the sanitizer build must not report.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11\nleak:libSDL2\nleak:libdbus\nleak:libxcb\n";
}
