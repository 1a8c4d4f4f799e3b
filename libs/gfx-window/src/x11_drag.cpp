/*
 * Talks to Xlib directly through the display and window that SDL reports. The drag and scale
 * functions both pass through x11_info first, so a null window or another video driver ends in
 * false or 1.0 before any Xlib call. The error handler stands apart: it is process-wide and keeps
 * its predecessor in a global.
 */
#include "x11_drag.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace gfx::window::x11 {

namespace {

XErrorHandler g_previous_handler = nullptr;

int drop_message_to_gone_window(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
  return g_previous_handler ? g_previous_handler(display, error) : 0;
}

bool x11_info(SDL_Window* window, SDL_SysWMinfo& info) {
  // SDL checks this version before it fills the struct, so it must be set before the call.
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

bool start_drag(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, info)) return false;
  Display* dpy = info.info.x11.display;
  Window win = info.info.x11.window;
  Window root = DefaultRootWindow(dpy), child;
  int rx, ry, wx, wy;
  unsigned mask;
  if (!XQueryPointer(dpy, root, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
  // The press that started the drag holds an implicit grab: give it up so the
  // window manager can take the pointer.
  XUngrabPointer(dpy, CurrentTime);
  XEvent ev;
  std::memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.window = win;
  ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_MOVERESIZE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = rx;
  ev.xclient.data.l[1] = ry;
  ev.xclient.data.l[2] = 8;  // move
  ev.xclient.data.l[3] = Button1;
  ev.xclient.data.l[4] = 1;  // from a normal application
  // True here means the request was encoded, not that a window manager acted on it.
  Status ok = XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy);
  return ok != 0;
}

float scale_factor(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, info)) return 1.0f;
  const char* resources = XResourceManagerString(info.info.x11.display);
  if (!resources) return 1.0f;
  const char* at = std::strstr(resources, "Xft.dpi:");
  if (!at) return 1.0f;
  // Skips the 8 characters of the key; strtod passes over blanks and yields 0 if no number
  // follows. A value of 144 gives 1.5.
  double dpi = std::strtod(at + 8, nullptr);
  // The negated comparison also catches NaN.
  if (!(dpi > 0) || !std::isfinite(dpi)) return 1.0f;
  return float(dpi / 96.0);
}

void drop_errors_of_messages_to_gone_windows() {
  static std::once_flag once;
  std::call_once(once, [] { g_previous_handler = XSetErrorHandler(drop_message_to_gone_window); });
}

}  // namespace gfx::window::x11
