// Compiled into every test program: the libraries below the tests (Xlib,
// xcb, SDL, D-Bus, and fontconfig, which the drawing core's own list in
// gfx/src/font/fallback.cpp names for the program) keep allocations for the
// process's lifetime, which the leak checker of the sanitizer build must not
// report. This definition replaces the drawing core's weak one.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libX11\nleak:libSDL2\nleak:libdbus\nleak:libxcb\nleak:libfontconfig.so\n";
}
