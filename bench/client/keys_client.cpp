// Keystroke to presented frame in the running client: starts the client
// program (build/bin/orvexfe, beside this one) in its CPU window on the X
// display DISPLAY names (Xvfb will do, with a screen of 1280 x 800 or more)
// against the fake admin server with 2,000 services, whose metrics queries
// take 20 ms each, so the stats loads of the first status run while the
// keys are typed.
// The window is made 1280 x 800 pixels for the palette (Ctrl+K), 580 x 800
// for the services filter ("/" focuses it), where the client's cells of
// 10 x 20 pixels make the dashboard 58 cells wide, which shows the services
// as the filterable table. Types "1999xxx" one key at a time, then takes it
// back with Backspace, over and over.
//
// Each key is sent through the XTEST extension once the window has drawn
// nothing for 30 ms; its time runs until the X server reports the first
// damage of the window that the key's frame makes (the DAMAGE extension:
// the client's present reaching the server), in the palette's input box for
// the palette. Both extensions are loaded at run time from their system
// libraries, so no development package is needed.
//
//   bench_client_keys [palette|filter] [keystrokes=48]
//
// Prints the median, the 90th percentile, the longest, how many keys took
// over 16 and 25 ms, the load average before and after, and the requests
// the server answered while the keys were typed.

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "beside.hpp"
#include "support/client_program.hpp"
#include "worker_fake_server.hpp"

// After the project's headers: Xlib's macros (Bool, None, Status) would rename their members.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono;
using bench_client::program;
using orvexfe::testkit::ClientHome;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::RecordedRequest;

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string text;
  std::getline(in, text);
  return text;
}

// The DAMAGE extension's event, as its library hands it out.
struct DamageNotify {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Drawable drawable;
  XID damage;
  int level;
  Bool more;
  Time timestamp;
  XRectangle area;
  XRectangle geometry;
};

// The few entry points of libXtst and libXdamage this program calls.
struct Extensions {
  Bool (*fake_key)(Display*, unsigned int, Bool, unsigned long) = nullptr;
  Bool (*damage_query)(Display*, int*, int*) = nullptr;
  Status (*damage_version)(Display*, int*, int*) = nullptr;
  XID (*damage_create)(Display*, Drawable, int) = nullptr;
  void (*damage_subtract)(Display*, XID, XID, XID) = nullptr;

  static std::optional<Extensions> load() {
    void* tst = dlopen("libXtst.so.6", RTLD_NOW);
    void* damage = dlopen("libXdamage.so.1", RTLD_NOW);
    if (tst == nullptr || damage == nullptr) return std::nullopt;
    Extensions e;
    e.fake_key = reinterpret_cast<decltype(e.fake_key)>(dlsym(tst, "XTestFakeKeyEvent"));
    e.damage_query = reinterpret_cast<decltype(e.damage_query)>(dlsym(damage, "XDamageQueryExtension"));
    e.damage_version = reinterpret_cast<decltype(e.damage_version)>(dlsym(damage, "XDamageQueryVersion"));
    e.damage_create = reinterpret_cast<decltype(e.damage_create)>(dlsym(damage, "XDamageCreate"));
    e.damage_subtract = reinterpret_cast<decltype(e.damage_subtract)>(dlsym(damage, "XDamageSubtract"));
    if (!e.fake_key || !e.damage_query || !e.damage_version || !e.damage_create || !e.damage_subtract)
      return std::nullopt;
    return e;
  }
};

constexpr int kReportRawRectangles = 0;

// The top-level window named `name`, once it is shown (waits up to 90 s).
std::optional<Window> find_window(Display* d, const char* name) {
  const auto deadline = steady_clock::now() + 90s;
  while (steady_clock::now() < deadline) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && !found; ++i) {
        char* title = nullptr;
        XWindowAttributes a;
        if (XFetchName(d, children[i], &title) != 0 && title != nullptr) {
          if (std::string(title) == name && XGetWindowAttributes(d, children[i], &a) != 0 &&
              a.map_state == IsViewable)
            found = children[i];
          XFree(title);
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (found) return found;
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

class Typist {
 public:
  Typist(Display* d, const Extensions& x, Window w) : d_(d), x_(x) {
    int error_base = 0;
    int major = 1, minor = 1;
    x_.damage_query(d_, &damage_event_, &error_base);
    x_.damage_version(d_, &major, &minor);  // the protocol asks for it before any other request
    damage_ = x_.damage_create(d_, w, kReportRawRectangles);
    XSetInputFocus(d_, w, RevertToPointerRoot, CurrentTime);
    XSync(d_, False);
  }

  // Waits until the window has drawn nothing for `quiet`, or `limit` passed.
  void settle(milliseconds quiet, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (steady_clock::now() < deadline) {
      if (!next_damage(steady_clock::now() + quiet, nullptr)) return;
    }
  }

  // Presses and releases the keys (modifiers first, released last) and
  // returns the milliseconds until the first damage that meets `probe`
  // (any damage without one); none when none came within two seconds.
  std::optional<double> key(std::vector<KeySym> keys, const XRectangle* probe) {
    const auto start = steady_clock::now();
    for (KeySym k : keys) x_.fake_key(d_, XKeysymToKeycode(d_, k), True, 0);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) x_.fake_key(d_, XKeysymToKeycode(d_, *k), False, 0);
    XFlush(d_);
    const auto deadline = start + 2s;
    while (auto area = next_damage(deadline, probe)) {
      if (*area) return duration<double, std::milli>(steady_clock::now() - start).count();
    }
    return std::nullopt;
  }

 private:
  // The next damage report before `deadline`: true when it meets `probe`
  // (or there is none), false otherwise; none when the deadline passed.
  std::optional<bool> next_damage(steady_clock::time_point deadline, const XRectangle* probe) {
    for (;;) {
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type != damage_event_) continue;
        const auto& n = reinterpret_cast<const DamageNotify&>(e);
        x_.damage_subtract(d_, damage_, 0, 0);
        if (probe == nullptr) return true;
        const bool meets = n.area.x < probe->x + probe->width && probe->x < n.area.x + n.area.width &&
                           n.area.y < probe->y + probe->height && probe->y < n.area.y + n.area.height;
        return meets;
      }
      const auto now = steady_clock::now();
      if (now >= deadline) return std::nullopt;
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(duration_cast<milliseconds>(deadline - now).count()) + 1);
    }
  }

  Display* d_;
  const Extensions& x_;
  int damage_event_ = 0;
  XID damage_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "palette";
  const int keystrokes = argc > 2 ? std::atoi(argv[2]) : 48;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) {
    std::fprintf(stderr, "DISPLAY is not set\n");
    return 1;
  }
  const auto x = Extensions::load();
  if (!x) {
    std::fprintf(stderr, "libXtst.so.6 or libXdamage.so.1 is missing\n");
    return 1;
  }
  Display* d = XOpenDisplay(display);
  // An X error is reported and the run goes on (Xlib's own handler would end it).
  XSetErrorHandler([](Display*, XErrorEvent* e) {
    std::fprintf(stderr, "X error %d request %d.%d resource %lx\n", e->error_code, e->request_code,
                 e->minor_code, e->resourceid);
    return 0;
  });
  if (d == nullptr) {
    std::fprintf(stderr, "cannot open display %s\n", display);
    return 1;
  }

  std::atomic<bool> leaving{false};  // read by the server's handlers until it stops
  FakeOrvex server;
  server.set("GET /api/status", orvexfe::testkit::status_list(2000, 3, true));
  server.server.on("POST", "/api/metrics/query", [&leaving](const RecordedRequest&) {
    for (int i = 0; i < 2 && !leaving; ++i) std::this_thread::sleep_for(10ms);
    return orvexfe::testkit::reply(200, R"({"status":"success","data":{"columns":["v"],"rows":[{"v":1}]}})");
  });
  struct Leave {
    std::atomic<bool>& flag;
    ~Leave() { flag = true; }
  } leave{leaving};

  const ClientHome home(program());
  auto client = home.start({"--cpu", "--url", server.server.url(), "--user", "a", "--pass", "b"},
                           {std::string("DISPLAY=") + display});
  // The stats loads of the first status are under way.
  if (!server.wait_for([](const std::vector<RecordedRequest>& requests) {
        return std::ranges::count(requests, "POST", &RecordedRequest::method) > 20;
      })) {
    std::fprintf(stderr, "the client never loaded stats\n");
    return 1;
  }
  const auto window = find_window(d, "Orvex");
  if (!window) {
    std::fprintf(stderr, "no window named Orvex appeared\n");
    return 1;
  }
  // Without a window manager the client's maximised window keeps its first
  // size: it is given the size measured.
  const unsigned width = mode == "filter" ? 580 : 1280;
  XMoveResizeWindow(d, *window, 0, 0, width, 800);
  Typist typist(d, *x, *window);
  typist.settle(300ms, 10s);
  if (mode == "filter")
    (void)typist.key({XK_slash}, nullptr);
  else
    (void)typist.key({XK_Control_L, XK_k}, nullptr);
  typist.settle(300ms, 10s);

  // The palette's input box at the client's zoom (cells of 10 x 20 pixels):
  // the panel is 52 cells wide, centred, two rows from the top.
  XWindowAttributes a;
  XGetWindowAttributes(d, *window, &a);
  const XRectangle input{static_cast<short>(a.width / 2 - 260), 40, 520, 100};
  const XRectangle* probe = mode == "filter" ? nullptr : &input;

  std::fprintf(stderr, "typing into the %s\n", mode.c_str());
  const std::string word = "1999xxx";
  const std::string load_before = load_average();
  const size_t requests_before = server.server.request_count();
  std::vector<double> ms;
  int missed = 0;
  for (int i = 0; i < keystrokes; ++i) {
    const std::size_t step = static_cast<std::size_t>(i) % (2 * word.size());
    const KeySym key = step < word.size() ? static_cast<KeySym>(word[step]) : XK_BackSpace;
    typist.settle(30ms, 2s);
    if (const auto took = typist.key({key}, probe))
      ms.push_back(*took);
    else
      ++missed;
  }
  const std::string load_after = load_average();
  const size_t requests = server.server.request_count() - requests_before;
  kill(client.pid(), SIGTERM);
  client.wait();
  XCloseDisplay(d);

  if (ms.empty()) {
    std::fprintf(stderr, "no keystroke made a frame\n");
    return 1;
  }
  std::ranges::sort(ms);
  const auto over = [&](double limit) {
    return std::ranges::count_if(ms, [&](double m) { return m > limit; });
  };
  std::printf(
      "%s: %zu keystrokes to presented frame: median %.1f ms, p90 %.1f ms, max %.1f ms; %zu over 16 ms, %zu "
      "over 25 ms; %d made no frame within 2 s\n",
      mode.c_str(), ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back(),
      static_cast<size_t>(over(16.0)), static_cast<size_t>(over(25.0)), missed);
  std::printf("load before %s, after %s; %zu requests answered while typing\n", load_before.c_str(),
              load_after.c_str(), requests);
  return 0;
}
