#pragma once
// A private X server for window tests: Xvfb on a display number it picks
// itself (-displayfd), no TCP, so parallel test runs never meet. Pixels are
// read back from the server with XGetImage.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's short macro names would shadow the drawing core's.
#undef None
#undef Status
#undef Bool
#undef Always
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gfx/window/renderer.hpp"

namespace xvfb_test {

class Xvfb {
 public:
  // Starts the server with one screen of the given depth; ok() tells.
  explicit Xvfb(int depth = 24) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive a crashed test
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = "1024x768x" + std::to_string(depth);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
             screen.c_str(), nullptr);
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

  // Points SDL of this process, and the programs it starts, at this server.
  // No session bus either: without an address, SDL's D-Bus client forks to
  // launch one, and a child forked while other threads run can wait forever
  // on a lock held at the fork (the sanitizer's allocator has no fork
  // handlers), so the window never opens.
  void use() const {
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", 1);
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// SDL's video on a test server of the given depth, torn down with the
// fixture.
template <int Depth>
class WindowTestAt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new Xvfb(Depth);
    ASSERT_TRUE(server_->ok()) << "Xvfb did not start (scripts/setup.sh installs it)";
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    ASSERT_TRUE(server_->ok());
    server_->use();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    reader_ = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(reader_, nullptr);
  }
  void TearDown() override {
    for (SDL_Window* w : windows_) SDL_DestroyWindow(w);
    if (reader_) XCloseDisplay(reader_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // A shown window of the given size, after its first expose.
  SDL_Window* open_window(int w, int h) {
    SDL_Window* win = SDL_CreateWindow("cpu renderer test", 0, 0, w, h, SDL_WINDOW_SHOWN);
    if (!win) {
      ADD_FAILURE() << SDL_GetError();
      return nullptr;
    }
    windows_.push_back(win);
    wait_for(SDL_WINDOWEVENT_EXPOSED);
    return win;
  }

  // Pumps SDL events until a window event of this kind arrives (or 5 s).
  bool wait_for(uint8_t window_event) {
    const uint32_t end = SDL_GetTicks() + 5000;
    while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
      SDL_Event e;
      while (SDL_PollEvent(&e))
        if (e.type == SDL_WINDOWEVENT && e.window.event == window_event) return true;
      SDL_Delay(5);
    }
    return false;
  }

  // A window handle as the shell gives it to a renderer; the window itself
  // belongs to the fixture.
  static std::shared_ptr<gfx::window::WindowHandle> handle(SDL_Window* win) {
    return std::make_shared<gfx::window::WindowHandle>(gfx::window::WindowHandle{win});
  }

  static Window x_window(SDL_Window* win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
  }

  // The window's pixels as the server holds them, 0x00RRGGBB.
  std::vector<uint32_t> read_back(SDL_Window* win, int w, int h) { return read_back(x_window(win), w, h); }
  // The same for any window on the server, another program's too.
  std::vector<uint32_t> read_back(Window win, int w, int h) {
    XSync(reader_, False);
    std::vector<uint32_t> out;
    XImage* img =
        XGetImage(reader_, win, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) {
      ADD_FAILURE() << "XGetImage failed";
      return out;
    }
    out.reserve(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        const auto part = [&](unsigned long mask) -> uint32_t {
          if (!mask) return 0;
          int shift = 0;
          while (!((mask >> shift) & 1)) ++shift;
          const unsigned long v = (p & mask) >> shift, max = mask >> shift;
          return static_cast<uint32_t>(v * 255 / max);
        };
        out.push_back(part(img->red_mask) << 16 | part(img->green_mask) << 8 | part(img->blue_mask));
      }
    XDestroyImage(img);
    return out;
  }

  // Covers part of the window with a white window of another client and
  // takes it away again: without backing store the uncovered part keeps
  // whatever the server painted there, not the window's frame.
  void cover_and_uncover(SDL_Window* win, int w, int h) {
    Window top = XCreateSimpleWindow(reader_, DefaultRootWindow(reader_), 0, 0, static_cast<unsigned>(w),
                                     static_cast<unsigned>(h), 0, 0, 0xffffff);
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    XChangeWindowAttributes(reader_, top, CWOverrideRedirect, &attrs);
    XMapRaised(reader_, top);
    XSync(reader_, False);
    (void)win;
    XUnmapWindow(reader_, top);
    XDestroyWindow(reader_, top);
    XSync(reader_, False);
  }

  static inline Xvfb* server_ = nullptr;
  Display* reader_ = nullptr;
  std::vector<SDL_Window*> windows_;
};

using WindowTest = WindowTestAt<24>;

}  // namespace xvfb_test
