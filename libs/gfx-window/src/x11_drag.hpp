#pragma once
// The bits of X11 that SDL2 does not offer.

struct SDL_Window;

namespace gfx::window::x11 {

// Asks the window manager to move the window with the pointer (for a title
// bar drawn by the application). False when it cannot be asked.
bool start_drag(SDL_Window* window);

// The display scale from the Xft.dpi resource (dpi / 96), 1.0 without one.
float scale_factor(SDL_Window* window);

}  // namespace gfx::window::x11
