// The window's clipboard on a real X server: SDL2's text round trip, and
// the text reaching another X client and coming back from one.

#include "gfx-window/clipboard.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "gfx-window/cpu_renderer.hpp"
#include "gfx-window/shell.hpp"
#include "test_support/xvfb.hpp"

namespace {

using ClipboardTest = xvfb_test::WindowTest;

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

// Asks for the CLIPBOARD selection as UTF-8 from another client, pumping
// SDL's events meanwhile so that SDL can answer; nothing after 5 s.
std::optional<std::string> read_from_other_client(Display* d) {
  // Never mapped: the window exists to hold the pasted property and to receive the
  // SelectionNotify.
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom prop = atom(d, "ORVEX_TEST_PASTE");
  XConvertSelection(d, atom(d, "CLIPBOARD"), atom(d, "UTF8_STRING"), prop, w, CurrentTime);
  XFlush(d);
  std::optional<std::string> out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!out && std::chrono::steady_clock::now() < end) {
    // SDL answers the request from its own event handling on this thread, so a blocking wait for
    // the reply would keep the reply from ever being sent.
    SDL_PumpEvents();
    XEvent e;
    if (!XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
      SDL_Delay(2);
      continue;
    }
    // No property means the conversion was refused or nobody owns the selection; give up now
    // instead of waiting out the 5 s.
    if (e.xselection.property == 0) break;
    Atom type;
    int format;
    unsigned long items, rest;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so 1 << 20 reads up to 4 MiB. True deletes the property once
    // it has been read to its end. UTF-8 text has format 8, for which the item count is the byte
    // count.
    XGetWindowProperty(d, w, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items, &rest, &data);
    out = std::string(reinterpret_cast<const char*>(data), items);
    XFree(data);
  }
  XDestroyWindow(d, w);
  return out;
}

// Another client that owns the CLIPBOARD selection with `text` and serves
// UTF-8 requests on its own thread until it is destroyed.
class OtherOwner {
 public:
  OtherOwner(const std::string& display, std::string text) : text_(std::move(text)) {
    d_ = XOpenDisplay(display.c_str());
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d_, atom(d_, "CLIPBOARD"), w_, CurrentTime);
    // Waits until the server has handled the ownership request, so that the selection is settled
    // before the thread starts and the constructor returns.
    XSync(d_, False);
    thread_ = std::thread([this] { serve(); });
  }
  // The thread uses the display and window, so it is joined before either is released. It notices
  // the flag after one poll timeout at the latest when no events arrive.
  ~OtherOwner() {
    stop_ = true;
    thread_.join();
    XDestroyWindow(d_, w_);
    XCloseDisplay(d_);
  }
  bool owns() { return XGetSelectionOwner(d_, atom(d_, "CLIPBOARD")) == w_; }

 private:
  void serve() {
    const Atom utf8 = atom(d_, "UTF8_STRING");
    while (!stop_) {
      // Events that Xlib has already read into its queue no longer make the socket readable, so
      // the queue is checked before polling. The 20 ms timeout bounds how long a stop request goes
      // unseen.
      if (XPending(d_) == 0) {
        pollfd p{ConnectionNumber(d_), POLLIN, 0};
        poll(&p, 1, 20);
        continue;
      }
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type != SelectionRequest) continue;
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      // Zero tells the requestor that the conversion failed. It stays so for targets other than
      // UTF8_STRING and is replaced once the text is stored.
      reply.xselection.property = 0;
      if (r.target == utf8 && r.property != 0) {
        // The text must be in place before the notification goes out, because the requestor reads
        // the property as soon as it hears of it.
        XChangeProperty(d_, r.requestor, r.property, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(d_, r.requestor, False, 0, &reply);
      XFlush(d_);
    }
  }

  std::string text_;
  Display* d_ = nullptr;
  Window w_ = 0;
  // Written by the destructor while the serving thread reads it, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ClipboardTest, SdlTextRoundTripsThroughTheXServer) {
  gfx::window::SdlClipboard clipboard;
  auto handle = clipboard.open();
  auto nothing = handle->get_text();
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error(), "the clipboard holds no text");

  // Mixes one-, two- and three-byte characters with a line break, so a wrong encoding or a length
  // counted in characters would show.
  const std::string text = "h\u00e9llo \u2713 clipboard\nsecond line";
  ASSERT_TRUE(handle->set_text(text).has_value());
  EXPECT_EQ(handle->get_text().value_or("(error)"), text);
  // Another client reads what SDL put there.
  EXPECT_EQ(read_from_other_client(reader_).value_or("(nothing)"), text);

  // And SDL reads what another client put there.
  OtherOwner other(server_->display(), "from another client");
  // Checked first so that a failed takeover is not mistaken for SDL misreading the text.
  ASSERT_TRUE(other.owns());
  EXPECT_EQ(handle->get_text().value_or("(error)"), "from another client");

  EXPECT_FALSE(handle->get_image().has_value());
}

// Quits at its first frame, noting which clipboard it found.
struct ClipboardProbe {
  // Points at a local of the test, which must outlive the run; the answer is read there after the
  // loop has ended.
  bool* sdl;
  gfx::SharedScene frame(const gfx::input::FrameInput&) {
    *sdl = dynamic_cast<gfx::window::SdlClipboard*>(gfx::clipboard::installed().get()) != nullptr;
    return nullptr;
  }
};

// Looks at the installed clipboard twice: from inside a frame, where it must be SDL's, and after
// run returns, when none may be left installed.
TEST(WindowClipboard, IsSdlsWhileTheWindowRuns) {
  xvfb_test::Xvfb server;
  ASSERT_TRUE(server.ok()) << "Xvfb did not start (scripts/setup.sh installs it)";
  server.use();
  auto loop = gfx::window::app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  bool sdl = false;
  auto done = gfx::window::app::run(std::move(*loop), gfx::window::WindowConfig("clipboard"),
                                    ClipboardProbe{&sdl}, gfx::window::cpu::cpu_backend());
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(sdl);
  EXPECT_EQ(gfx::clipboard::installed(), nullptr);
}

TEST(Platform, InstallingAnApkIsNotAvailable) {
  EXPECT_EQ(gfx::window::app::install_apk("/tmp/app.apk").error(),
            "APK installs are only available on Android");
}

}  // namespace
