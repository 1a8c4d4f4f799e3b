#pragma once
// A broken invariant of the renderer: the message on one line, then abort.

#include <cstdio>
#include <cstdlib>

namespace gfx::window::gpu {

[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace gfx::window::gpu
