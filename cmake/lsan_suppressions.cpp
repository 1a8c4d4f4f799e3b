// Leak-checker suppressions for the sanitizer build's test programs: the
// system libraries below keep a few blocks alive until exit on purpose
// (fontconfig's parsed configuration, X11/SDL/D-Bus connection state).
// Linked once into each test and replay program and into the client
// program of the sanitizer build, never into a library.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libX11\nleak:libSDL2\nleak:libdbus\nleak:libxcb\n";
}

// The list of suppressions used stays off standard error, which the tests
// of the client program compare whole.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
