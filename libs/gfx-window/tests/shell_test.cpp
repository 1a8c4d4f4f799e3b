#include <gtest/gtest.h>

#include "gfx-window/shell.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "test_support/xvfb.hpp"

using namespace gfx;
using namespace gfx::window;
using namespace std::chrono_literals;
using input::InputEvent;

namespace {

// Fills the window with the scene's background; presents only a new scene.
class FillRenderer final : public Renderer {
 public:
  explicit FillRenderer(std::shared_ptr<WindowHandle> w, std::atomic<int>* presents)
      : window_(std::move(w)), presents_(presents) {}
  std::expected<bool, std::string> render(const SharedScene& scene, uint32_t, uint32_t, uint32_t) override {
    if (scene.get() == last_ && !dirty_) return false;
    last_ = scene.get();
    dirty_ = false;
    SDL_Surface* s = SDL_GetWindowSurface(window_->window);
    if (!s) return std::unexpected(std::string(SDL_GetError()));
    const Color c = scene->background;
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, Uint8(c.r * 255), Uint8(c.g * 255), Uint8(c.b * 255)));
    SDL_UpdateWindowSurface(window_->window);
    ++*presents_;
    return true;
  }
  void resize(uint32_t, uint32_t) override { dirty_ = true; }
  std::optional<PixelSize> surface_size() const override { return std::nullopt; }
  void shutdown() override {}

 private:
  std::shared_ptr<WindowHandle> window_;
  std::atomic<int>* presents_;
  const scene::Scene* last_ = nullptr;
  bool dirty_ = true;
};

struct Shared {
  std::atomic<int> presents{0};
  std::atomic<int> frames{0};
  std::atomic<Window> x_window{0};
};

Backend fill_backend(Shared& shared) {
  return
      [&shared](
          const std::shared_ptr<WindowHandle>& w) -> std::expected<std::unique_ptr<Renderer>, std::string> {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(w->window, &info)) shared.x_window = info.info.x11.window;
        return std::make_unique<FillRenderer>(w, &shared.presents);
      };
}

Backend failing(std::string text, int* calls) {
  return [text, calls](
             const std::shared_ptr<WindowHandle>&) -> std::expected<std::unique_ptr<Renderer>, std::string> {
    ++*calls;
    return std::unexpected(text);
  };
}

SharedScene solid(uint32_t rgb) {
  auto s = std::make_shared<scene::Scene>();
  s->background = Color::hex(rgb);
  return s;
}

// Quits on its first frame.
struct QuitAtOnce {
  Shared* shared;
  SharedScene frame(const input::FrameInput&) {
    ++shared->frames;
    return nullptr;
  }
};

class WindowShell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new xvfb_test::Xvfb(24); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_ && server_->ok()) << "Xvfb did not start (scripts/setup.sh installs it)";
    server_->use();
    // The window surface without a GL renderer behind it (which would
    // replace the X window).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL drops a press handled within 10 ms of the window's focus change,
    // as the click that activated it. Here the press is the first thing the
    // window hears after its focus, and on a busy machine both are handled
    // in one pass.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    unsetenv("GFX_ZOOM");
    unsetenv("GFX_FULLSCREEN");
  }
  static inline xvfb_test::Xvfb* server_ = nullptr;
};

}  // namespace

TEST_F(WindowShell, OneEventLoopAtATime) {
  auto first = app::create_event_loop();
  ASSERT_TRUE(first) << first.error();
  auto second = app::create_event_loop();
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().starts_with("event loop: "));
}

TEST_F(WindowShell, RendererFallback) {
  struct Case {
    bool primary_ok;
    std::optional<bool> fallback_ok;  // nullopt: no fallback
    std::optional<std::string> error;
    int frames;
  } cases[] = {
      {false, std::nullopt, "no gpu", 0},
      {false, false, "no cpu either", 0},
      {false, true, std::nullopt, 1},
      {true, std::nullopt, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    Shared shared;
    int failed_calls = 0;
    Backend primary = c.primary_ok ? fill_backend(shared) : failing("no gpu", &failed_calls);
    std::optional<Backend> fallback;
    if (c.fallback_ok)
      fallback = *c.fallback_ok ? fill_backend(shared) : failing("no cpu either", &failed_calls);
    auto loop = app::create_event_loop();
    ASSERT_TRUE(loop) << loop.error();
    auto result =
        app::run(std::move(*loop), WindowConfig("shell test"), QuitAtOnce{&shared}, primary, fallback);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result) << result.error();
    }
    EXPECT_EQ(shared.frames, c.frames);
    EXPECT_EQ(shared.presents, 0);  // quitting at once presents nothing
  }
}

namespace {

// Red after a click, blue after typing 'b'; remembers the cell size, every
// character it saw, and quits when asked through the waker.
struct Interactive {
  struct State {
    std::mutex mutex;
    std::optional<Waker> waker;
    std::vector<char32_t> chars;
    std::vector<input::Extent> cells;
    int clicks = 0;
    bool keep_awake = false;
    bool slow_and_continuous = false;  // every frame asks for the next and takes 30 ms
    std::optional<float> ask_in;       // the next frame asks for one this many seconds on
    float asked_for = -1;              // the time it asked for
    float last_time = -1;              // the time of the last frame
    std::atomic<int> posted{0};        // results other threads queued
    int taken = 0;                     // how many of them a frame took
    std::atomic<bool> quit{false};
    SharedScene scene = solid(0x00ff00);
  };
  State* st;
  Shared* shared;

  SharedScene frame(const input::FrameInput& in) {
    ++shared->frames;
    std::lock_guard lock(st->mutex);
    if (!st->waker && in.waker) st->waker = in.waker;
    if (in.cell_px && (st->cells.empty() || !(st->cells.back() == *in.cell_px)))
      st->cells.push_back(*in.cell_px);
    for (const InputEvent& e : in.events) {
      if (e.is<InputEvent::MouseDown>()) {
        ++st->clicks;
        st->scene = solid(0xff0000);
      } else if (const auto* c = e.get_if<InputEvent::Char>()) {
        st->chars.push_back(c->ch);
        if (c->ch == U'b') st->scene = solid(0x0000ff);
      }
    }
    if (st->keep_awake) in.push_command(input::WindowCommand::keep_awake(true));
    st->last_time = in.time;
    st->taken = st->posted;
    if (st->ask_in) {
      st->asked_for = in.time + *st->ask_in;
      st->ask_in.reset();
    }
    if (in.time < st->asked_for) in.push_command(input::WindowCommand::animate(st->asked_for));
    if (st->slow_and_continuous) {
      in.push_command(input::WindowCommand::continuous_redraw(true));
      std::this_thread::sleep_for(30ms);
    }
    if (st->quit) return nullptr;
    return st->scene;
  }
};

// Waits until no frame has run for half a second (ten seconds at most),
// then counts the frames of the next second.
int frames_in_a_still_second(const std::atomic<int>& frames) {
  for (int tries = 0; tries < 20; ++tries) {
    const int before = frames;
    std::this_thread::sleep_for(500ms);
    if (frames == before) break;
  }
  const int before = frames;
  std::this_thread::sleep_for(1000ms);
  return frames - before;
}

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// One pixel of the window as the server holds it; a window that is not
// viewable yet reads as an impossible colour.
uint32_t pixel(Display* d, Window w, int x, int y) {
  XSetErrorHandler(ignore_x_errors);
  XSync(d, False);
  XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xdeadbeef;
  uint32_t p = uint32_t(XGetPixel(img, 0, 0)) & 0xffffff;
  XDestroyImage(img);
  return p;
}

// Polls until `pred` holds or five seconds pass.
template <class P>
bool eventually(P pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

// Asks the application to quit and wakes the window so that it hears it.
void quit(Interactive::State& st) {
  st.quit = true;
  std::lock_guard lock(st.mutex);
  if (st.waker) (*st.waker)();
}

int run_quiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

}  // namespace

TEST_F(WindowShell, ClickKeyAndZoomShortcutReachTheWindow) {
  Shared shared;
  Interactive::State st;
  std::thread driver([&] {
    ASSERT_TRUE(eventually([&] { return shared.presents > 0 && shared.x_window != 0; }));
    Display* d = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = shared.x_window;
    EXPECT_TRUE(eventually([&] { return pixel(d, w, 5, 5) == 0x00ff00; }));
    std::string id = std::to_string(w);
    EXPECT_EQ(run_quiet("xdotool mousemove --window " + id + " 30 30 click 1"), 0);
    EXPECT_TRUE(eventually([&] { return pixel(d, w, 5, 5) == 0xff0000; }));
    EXPECT_EQ(run_quiet("xdotool key ctrl+equal"), 0);
    EXPECT_EQ(run_quiet("xdotool key b"), 0);
    EXPECT_TRUE(eventually([&] { return pixel(d, w, 5, 5) == 0x0000ff; }));
    XCloseDisplay(d);
    quit(st);
  });
  auto loop = app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  WindowConfig config("shell test");
  config.zoom = 1.25f;
  auto result =
      app::run(std::move(*loop), std::move(config), Interactive{&st, &shared}, fill_backend(shared));
  driver.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(st.clicks, 1);
  // Control with '=' zoomed in (cells 10x20 to 12x24) and never reached the
  // application; 'b' did.
  EXPECT_EQ(st.chars, std::vector<char32_t>{U'b'});
  ASSERT_EQ(st.cells.size(), 2u);
  EXPECT_EQ(st.cells[0], (input::Extent{10, 20}));
  EXPECT_EQ(st.cells[1], (input::Extent{12, 24}));
}

// Frames that run back to back, never waiting, still take the input that
// arrived meanwhile.
TEST_F(WindowShell, ContinuousSlowFramesStillTakeInput) {
  Shared shared;
  Interactive::State st;
  st.slow_and_continuous = true;
  std::thread driver([&] {
    ASSERT_TRUE(eventually([&] { return shared.presents > 0 && shared.x_window != 0; }));
    EXPECT_EQ(run_quiet("xdotool mousemove --window " + std::to_string(shared.x_window) + " 30 30 click 1"),
              0);
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(st.mutex);
      return st.clicks == 1;
    }));
    quit(st);
  });
  auto loop = app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  auto result = app::run(std::move(*loop), WindowConfig("continuous test"), Interactive{&st, &shared},
                         fill_backend(shared));
  driver.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(st.clicks, 1);
}

// An unchanging window runs no frames at all; a wake-up posted by another
// thread and a time the application asked for each bring one.
TEST_F(WindowShell, IdleWindowSleepsUntilWokenAndKeepsAwakeOnRequest) {
  setenv("GFX_ZOOM", "1.5", 1);
  Shared shared;
  Interactive::State st;
  st.keep_awake = true;
  int idle_frames = -1, idle_after_timer = -1;
  bool screensaver_enabled = true;
  float asked_for = -1, timer_frame = -1;
  const auto frames_while_still = [&] { return frames_in_a_still_second(shared.frames); };
  std::thread driver([&] {
    ASSERT_TRUE(eventually([&] { return shared.presents > 0 && shared.x_window != 0; }));
    idle_frames = frames_while_still();
    screensaver_enabled = SDL_IsScreenSaverEnabled();

    // A post from another thread wakes the sleeping window: the new scene is
    // drawn, and that frame asks for another 0.4 s later.
    {
      std::lock_guard lock(st.mutex);
      st.scene = solid(0x0000ff);
      st.ask_in = 0.4f;
      (*st.waker)();
    }
    Display* d = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(eventually([&] { return pixel(d, shared.x_window, 5, 5) == 0x0000ff; }));
    XCloseDisplay(d);
    // Nothing but the time asked for wakes it then.
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(st.mutex);
      return st.asked_for > 0 && st.last_time >= st.asked_for;
    }));
    {
      std::lock_guard lock(st.mutex);
      asked_for = st.asked_for;
      timer_frame = st.last_time;
    }
    idle_after_timer = frames_while_still();
    quit(st);
  });
  auto loop = app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  auto result =
      app::run(std::move(*loop), WindowConfig("idle test"), Interactive{&st, &shared}, fill_backend(shared));
  driver.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(idle_frames, 0);
  EXPECT_EQ(idle_after_timer, 0);
  EXPECT_GE(timer_frame, asked_for);
  EXPECT_EQ(shared.presents, 2);
  EXPECT_FALSE(screensaver_enabled);
  ASSERT_FALSE(st.cells.empty());
  EXPECT_EQ(st.cells[0], (input::Extent{12, 24}));  // GFX_ZOOM 1.5: step 6
  unsetenv("GFX_ZOOM");
}

// Threads that queue results and wake the window, many at once while it
// sleeps: whatever the last wake-up is merged with, a frame takes the last
// result.
TEST_F(WindowShell, WakeUpsFromManyThreadsAreNeverLost) {
  Shared shared;
  Interactive::State st;
  constexpr int kThreads = 4, kEach = 300;
  std::thread driver([&] {
    ASSERT_TRUE(eventually([&] {
      std::lock_guard lock(st.mutex);
      return shared.presents > 0 && st.waker;
    }));
    Waker waker = [&] {
      std::lock_guard lock(st.mutex);
      return *st.waker;
    }();
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
      posters.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          ++st.posted;
          waker();
          if ((i + t) % 7 == 0) std::this_thread::yield();
        }
      });
    for (auto& p : posters) p.join();
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(st.mutex);
      return st.taken == kThreads * kEach;
    }));
    quit(st);
  });
  auto loop = app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  auto result =
      app::run(std::move(*loop), WindowConfig("wake test"), Interactive{&st, &shared}, fill_backend(shared));
  driver.join();
  EXPECT_TRUE(result) << result.error();
}

// Another thread's wake-up is a client message to the window, and it may
// reach the server just after the window is gone: the error it brings ends
// nothing, while the event loop exists and after it.
TEST_F(WindowShell, AMessageToAGoneWindowEndsNothing) {
  for (int round = 0; round < 2; ++round) {
    auto loop = app::create_event_loop();
    ASSERT_TRUE(loop) << loop.error();
    if (round == 1) loop = std::unexpected(std::string("ended"));
    Display* d = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(d, nullptr);
    const Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(d, gone);
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = gone;
    wake.xclient.format = 32;
    XSendEvent(d, gone, False, NoEventMask, &wake);
    XSync(d, False);  // the BadWindow error arrives here
    XCloseDisplay(d);
  }
}

TEST_F(WindowShell, HiddenWindowRunsNoFrames) {
  Shared shared;
  Interactive::State st;
  int hidden_frames = -1, shown_frames = -1;
  std::thread driver([&] {
    ASSERT_TRUE(eventually([&] { return shared.presents > 0 && shared.x_window != 0; }));
    Display* d = XOpenDisplay(server_->display().c_str());
    ASSERT_NE(d, nullptr);
    XUnmapWindow(d, shared.x_window);
    XSync(d, False);
    hidden_frames = frames_in_a_still_second(shared.frames);
    // Counted from before the map: the frames it brings may all have run by
    // the time the map is through.
    const int before = shared.frames;
    XMapWindow(d, shared.x_window);
    XSync(d, False);
    eventually([&] { return shared.frames - before >= 1 && shared.presents >= 2; });
    shown_frames = shared.frames - before;
    XCloseDisplay(d);
    quit(st);
  });
  auto loop = app::create_event_loop();
  ASSERT_TRUE(loop) << loop.error();
  auto result = app::run(std::move(*loop), WindowConfig("hidden test"), Interactive{&st, &shared},
                         fill_backend(shared));
  driver.join();
  EXPECT_TRUE(result) << result.error();
  EXPECT_EQ(hidden_frames, 0);
  EXPECT_GE(shown_frames, 1);
  EXPECT_GE(shared.presents, 2);  // shown again: drawn whole again
}
