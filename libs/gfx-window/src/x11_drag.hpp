#pragma once
// The bits of X11 that SDL2 does not offer.

struct SDL_Window;

namespace gfx::window::x11 {

// Asks the window manager to move the window with the pointer (for a title
// bar drawn by the application). False when it cannot be asked.
bool start_drag(SDL_Window* window);

// The display scale from the Xft.dpi resource (dpi / 96), 1.0 without one.
float scale_factor(SDL_Window* window);

// Installs, once and before SDL opens its displays, an X error handler that
// drops BadWindow errors of SendEvent requests and passes every other error
// to the handler it replaced. Another thread's wake-up of a waiting loop is a
// client message sent to the window, and it can reach the server just after
// the window is gone; Xlib's default handler would end the process for it.
void drop_errors_of_messages_to_gone_windows();

}  // namespace gfx::window::x11
