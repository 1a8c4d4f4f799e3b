/*
 * Runs a window on SDL's event queue: events are translated into a pending list, the application's
 * callback receives that list once per frame, and the scene it returns goes to the renderer. run
 * drains the queue first, draws if a redraw was requested, and otherwise sleeps until the pacer's
 * deadline or the next event. Other threads reach the loop through a shared WakeTarget, which
 * posts an SDL event of a registered type. create_event_loop has to come first, since it starts
 * SDL and reserves that type, and run_frames then consumes the loop it returns.
 */
#include "gfx-window/shell.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "gfx-window/clipboard.hpp"
#include "gfx-window/input_translate.hpp"
#include "gfx/font/mono.hpp"
#include "gfx/window/pacing.hpp"
#include "x11_drag.hpp"

namespace gfx::window::app {

using input::InputEvent;
using input::WindowCommand;
using pacing::Clock;
using pacing::Instant;

namespace {

// Allows one loop at a time in the process. create_event_loop claims it, and its failure paths or
// the EventLoop destructor release it.
std::atomic<bool> g_loop_exists{false};

// Where the waker posts: the loop's wake-up event type while the loop runs.
// Posting after the loop has ended does nothing. While a wake-up waits in
// the queue further posts add none: the frame it brings takes everything
// queued until then, and the loop clears the mark before that frame, so a
// post after it wakes the loop again.
struct WakeTarget {
  // Held across the check of alive and the push, so once close returns no post can still be adding
  // an event.
  std::mutex mutex;
  uint32_t type = 0;
  bool alive = true;
  std::atomic<bool> waiting{false};

  void post() {
    // The exchange lets one of several concurrent posters through. After close the mark stays set,
    // so later posts return here without taking the lock.
    if (waiting.exchange(true)) return;
    std::lock_guard lock(mutex);
    if (!alive) return;
    SDL_Event e{};
    e.type = type;
    if (SDL_PushEvent(&e) != 1) waiting = false;  // a full queue: the next post tries again
  }
  void taken() { waiting = false; }
  void close() {
    std::lock_guard lock(mutex);
    alive = false;
  }
};

void keep_awake_platform(bool on) {
  if (on)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

float millis(Clock::duration d) { return std::chrono::duration<float, std::milli>(d).count(); }

// Continue also covers frames that were skipped. Quit means the application returned no scene, and
// Failure means the reason is in error_, where finish picks it up.
enum class Outcome { Continue, Quit, Failure };

// Its methods run on the thread that calls run; wake-ups from elsewhere touch just the WakeTarget.
// Handlers do not leave the loop themselves but set exit_ or redraw_requested_, which run checks
// between steps.
class Shell {
 public:
  Shell(WindowConfig config, FrameFn app, Backend primary, std::optional<Backend> fallback, Waker waker,
        std::shared_ptr<WakeTarget> wake_target, Instant started)
      : app_(std::move(app)),
        config_(std::move(config)),
        pacer_(started),
        started_(started),
        primary_(std::move(primary)),
        waker_(std::move(waker)),
        fallback_(std::move(fallback)),
        wake_target_(std::move(wake_target)) {
    // input_ writes into this object's own pending_ through a raw pointer, so a Shell must stay
    // where it was constructed.
    input_.pending = &pending_;
    debug_startup_ = std::getenv("GFX_DEBUG_STARTUP") != nullptr;
    const char* occ = std::getenv("GFX_OCCLUSION");
    // Exactly "0" turns occlusion handling off. Unset or any other value leaves it on.
    occlusion_enabled_ = !(occ && std::string_view(occ) == "0");
  }

  // The renderer draws into the window, so it goes first. Cursors are freed while SDL is still
  // running, because run_frames keeps the EventLoop alive longer than the Shell.
  ~Shell() {
    renderer_.reset();
    window_.reset();
    for (SDL_Cursor* c : cursors_)
      if (c) SDL_FreeCursor(c);
  }

  void run() {
    resumed();
    SDL_Event e;
    // The waits below read the window system's connection; between them the
    // loop only takes what they queued, so a wake-up reads the connection
    // once instead of once per event taken. Frames that follow each other
    // without a wait read it before each frame, so input is never held back.
    SDL_PumpEvents();
    bool read_since_frame = true;
    while (!exit_) {
      while (!exit_ && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) dispatch(e);
      if (exit_) break;
      if (redraw_requested_) {
        // A frame has been drawn since the last read. Pump once and go round again, so that new
        // input is dispatched before the next frame is built.
        if (!read_since_frame) {
          SDL_PumpEvents();
          read_since_frame = true;
          continue;
        }
        // Cleared before the frame, so that a request made from here on counts for the next one.
        redraw_requested_ = false;
        read_since_frame = false;
        finish(frame());
        continue;
      }
      about_to_wait();
      // about_to_wait may have found a frame due. Sleeping now would delay it until the deadline
      // or an event.
      if (exit_ || redraw_requested_) continue;
      read_since_frame = true;
      // An idle window has no deadline and sleeps until an event comes:
      // input, a window change or a wake-up posted by another thread.
      if (occluded_ || !window_ || pacer_.deadline == pacing::kNever) {
        if (SDL_WaitEvent(&e)) dispatch(e);
      } else {
        auto wait = pacer_.deadline - Clock::now();
        // Rounded up so the wait does not end just short of the deadline: 0.4 ms left becomes 1
        // ms, where rounding down would give 0 and spin. A wait beyond INT_MAX is cut short and
        // worked out again on the next round.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        if (ms <= 0)
          SDL_PumpEvents();
        else if (SDL_WaitEventTimeout(&e, int(std::min<decltype(ms)>(ms, INT_MAX))))
          dispatch(e);
      }
    }
    // The renderer is null when resumed failed, in which case the loop above never ran.
    if (renderer_) renderer_->shutdown();  // loop exiting
  }

  // Empty after a normal end. The text is moved out, so call this once, after run.
  std::optional<std::string> take_error() { return std::move(exit_error_); }

 private:
  void startup_line(const char* what) {
    if (debug_startup_)
      std::fputs(fmt::format("gfx-startup: {} at {:.1f}ms\n", what, millis(Clock::now() - started_)).c_str(),
                 stderr);
  }

  void fail(std::string text) {
    exit_error_ = std::move(text);
    exit_ = true;
  }

  float scale() const { return window_ ? x11::scale_factor(window_->window) : 1.0f; }
  // GFX_ZOOM is read at each call, and the scale depends on window_, which counts as 1 until the
  // window is set.
  uint32_t effective() const { return effective_zoom(std::getenv("GFX_ZOOM"), config_.zoom, scale()); }

  void resumed() {
    if (window_) return;
    bool fullscreen = fullscreen_setting(std::getenv("GFX_FULLSCREEN"), config_.fullscreen);
    // A maximised window stays hidden until its renderer exists and is shown at the end of
    // resumed. Fullscreen takes precedence and is visible from the start.
    bool hidden = config_.maximized && !fullscreen;
    Uint32 flags = SDL_WINDOW_RESIZABLE;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (config_.maximized) flags |= SDL_WINDOW_MAXIMIZED;
    flags |= hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (!config_.decorations) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* raw = SDL_CreateWindow(config_.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                       SDL_WINDOWPOS_UNDEFINED, 960, 720, flags);
    if (!raw) return fail(fmt::format("window: {:?}", SDL_GetError()));
    // The SDL window is destroyed when the last holder lets go, so a renderer that keeps a copy of
    // this pointer also keeps the window alive.
    auto window = std::shared_ptr<WindowHandle>(new WindowHandle{raw}, [](WindowHandle* h) {
      SDL_DestroyWindow(h->window);
      delete h;
    });
    SDL_StartTextInput();
    startup_line("window");

    auto made = primary_(window);
    if (!made && fallback_) {
      std::fputs(fmt::format("gfx: renderer unavailable ({}), trying fallback\n", made.error()).c_str(),
                 stderr);
      made = (*fallback_)(window);
    }
    if (!made) return fail(std::move(made.error()));
    renderer_ = std::move(*made);
    // Stored only now that a renderer exists. On the failure paths above window_ stays null and
    // the local pointer destroys the window. The zoom below needs it set to see the real scale.
    window_ = std::move(window);
    startup_line("renderer");
    zoom_ = effective();
    if (hidden) SDL_ShowWindow(window_->window);
  }

  Outcome frame() {
    if (occluded_ || !window_ || !renderer_) return Outcome::Continue;
    PixelSize px;
    // The renderer's own surface size wins when it reports one, since that is what gets drawn to.
    // The window's pixel size is the substitute.
    if (auto s = renderer_->surface_size()) {
      px = *s;
    } else {
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(window_->window, &w, &h);
      px = {uint32_t(w > 0 ? w : 0), uint32_t(h > 0 ? h : 0)};
    }
    if (px.w == 0 || px.h == 0) return Outcome::Continue;  // minimised: events wait
    uint32_t z = zoom_;
    Instant start = Clock::now();

    input::FrameInput in;
    // Copied rather than moved: pending_ is cleared after the callback returns, and frames skipped
    // above leave it untouched for a later one.
    in.events = pending_;
    // The viewport is in cells of 2z by 4z pixels: at zoom 5, 1000 by 700 pixels are 100 by 35
    // cells.
    in.viewport = {float(px.w) / float(2 * z), float(px.h) / float(4 * z)};
    in.time = std::chrono::duration<float>(start - started_).count();
    in.cell_px = input::Extent{float(2 * z), float(4 * z)};
    in.frame_timing = timing_;
    in.focused = focused_;
    in = std::move(in).with_waker(waker_);

    SharedScene scene = app_(in);
    // Commands take effect even when the application returns no scene and the loop is about to
    // quit.
    apply_commands(in.commands);
    pending_.clear();
    if (!scene) return Outcome::Quit;
    // The very scene of the last frame: the application says nothing
    // changed. Held weakly, so the application may still reuse its storage,
    // and a scene's address is never taken for another while watched.
    const bool same_scene = shown_scene_.lock() == scene;
    shown_scene_ = scene;

    auto presented = renderer_->render(scene, px.w, px.h, z);
    scene.reset();
    if (!presented) {
      error_ = "render: " + presented.error();
      return Outcome::Failure;
    }
    // False from render means nothing needed presenting. The pacer is told either way, but the
    // timing below keeps describing the last frame that was shown.
    pacer_.frame_done(*presented, start, same_scene);
    if (*presented) {
      Instant end = Clock::now();
      // The first figure is the work done for this frame, the second the distance between the
      // starts of two presented frames. Starting at 100 ms, then at 116 ms and ending at 121 ms
      // gives 5 and 16. The first presented frame reports 0 for the distance.
      timing_ =
          input::FrameTiming{millis(end - start), last_present_ ? millis(start - *last_present_) : 0.0f};
      if (!last_present_) startup_line("first present");
      last_present_ = start;
    }
    return Outcome::Continue;
  }

  void finish(Outcome outcome) {
    if (outcome == Outcome::Quit) exit_ = true;
    if (outcome == Outcome::Failure) fail(std::move(error_));
  }

  // Animation has to be asked for again in each frame: without an Animate command animating falls
  // back to false. Cursor, keep-awake and continuous redraw hold until another command changes
  // them.
  void apply_commands(const input::CommandQueue& commands) {
    bool animate = false;
    float until = 0;
    SDL_Window* w = window_ ? window_->window : nullptr;
    for (const WindowCommand& c : commands.items()) {
      switch (c.kind) {
        case WindowCommand::Kind::DragWindow:
          x11::start_drag(w);  // a window manager that cannot is ignored
          break;
        case WindowCommand::Kind::Minimize:
          if (w) SDL_MinimizeWindow(w);
          break;
        case WindowCommand::Kind::ToggleMaximize:
          if (!w) break;
          // Fullscreen is checked first, so a window that is also maximised just leaves fullscreen
          // on this command.
          if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN)
            SDL_SetWindowFullscreen(w, 0);
          else if (SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED)
            SDL_RestoreWindow(w);
          else
            SDL_MaximizeWindow(w);
          break;
        case WindowCommand::Kind::ToggleFullscreen:
          if (!w) break;
          SDL_SetWindowFullscreen(
              w, (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
          break;
        case WindowCommand::Kind::SetCursor:
          set_cursor(c.cursor());
          break;
        case WindowCommand::Kind::SetImeAllowed:
          ime_requested_ = c.flag();
          break;
        case WindowCommand::Kind::KeepAwake:
          // Passed on only when the value changes, so the application may repeat the command each
          // frame.
          if (c.flag() != keep_awake_) {
            keep_awake_ = c.flag();
            set_keep_awake(keep_awake_, keep_awake_platform);
          }
          break;
        case WindowCommand::Kind::ContinuousRedraw:
          pacer_.force = c.flag();
          break;
        case WindowCommand::Kind::Animate:
          // The earliest time asked for: a NaN gives way to any number.
          until = animate ? std::fmin(until, c.time) : c.time;
          animate = true;
          break;
      }
    }
    pacer_.animating = animate;
    pacer_.animate_until = until;
  }

  void set_cursor(input::CursorIcon icon) {
    if (icon == cursor_) return;
    cursor_ = icon;
    auto index = static_cast<size_t>(icon);
    // cursors_ and kSystem are both indexed by the CursorIcon value, so a new icon needs an entry
    // in each. Icons beyond the table leave the pointer as it is.
    if (index >= std::size(cursors_)) return;
    static constexpr SDL_SystemCursor kSystem[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                   SDL_SYSTEM_CURSOR_IBEAM};
    // Created on first use and kept for reuse until the destructor frees it.
    if (!cursors_[index]) cursors_[index] = SDL_CreateSystemCursor(kSystem[index]);
    if (cursors_[index]) SDL_SetCursor(cursors_[index]);
  }

  void dispatch(const SDL_Event& e) {
    // The wake type is handed out by SDL at run time, so it is compared here rather than being a
    // switch case.
    if (e.type == wake_target_->type) return user_event();
    if (e.type == SDL_QUIT) {
      exit_ = true;
      return;
    }
    window_event(e);
  }

  void user_event() {
    wake_target_->taken();
    if (pacer_.wake(Clock::now())) redraw_requested_ = true;
  }

  // An occluded window asks for no frame, and run then waits without a timeout, whatever deadline
  // the pacer holds.
  void about_to_wait() {
    if (occluded_ || !window_) return;
    if (pacer_.next_deadline(Clock::now()).redraw) redraw_requested_ = true;
  }

  // Input or focus arriving while the window is marked occluded shows that it is in use again,
  // even if no shown or restored event came.
  static bool wakes_from_occlusion(const SDL_Event& e) {
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
      case SDL_TEXTEDITING:
      case SDL_MOUSEMOTION:
      case SDL_MOUSEWHEEL:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        return true;
      case SDL_WINDOWEVENT:
        return e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
      default:
        return false;
    }
  }

  void set_occluded(bool on) {
    // With occlusion handling off, a hidden or minimised window still counts as visible, so the
    // call requests a redraw instead.
    occluded_ = on && occlusion_enabled_;
    if (!occluded_) redraw_requested_ = true;
  }

  // Draws nothing itself. It tells the renderer about the size, which makes the CPU renderer
  // forget its previous frame, and the callers see to the frame that follows.
  void redraw_all() {
    if (!renderer_ || !window_) return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_->window, &w, &h);
    if (w > 0 && h > 0) renderer_->resize(uint32_t(w), uint32_t(h));
  }

  // Window changes are handled first and mostly return early. What remains is translated into
  // pending_, and the new entries are then filtered before the pacer hears of them.
  void window_event(const SDL_Event& e) {
    if (occluded_ && wakes_from_occlusion(e)) {
      occluded_ = false;
      redraw_requested_ = true;
    }
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          redraw_all();
          // The frame at the new size comes at once, and the frames after
          // it come as after input: what the new size set moving plays on
          // at the frame rate instead of waiting for the next event.
          (void)pacer_.input(Clock::now());
          return finish(frame());
        case SDL_WINDOWEVENT_CLOSE:
          exit_ = true;
          return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
          focused_ = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          redraw_requested_ = true;
          return;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          // A zoom chosen by shortcut survives a change of display. Otherwise it is worked out
          // again, as the new display may have another scale.
          if (!user_zoomed_) zoom_ = effective();
          redraw_requested_ = true;
          return;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
          return set_occluded(true);
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          return set_occluded(false);
        case SDL_WINDOWEVENT_EXPOSED:
          // The window system kept nothing of the covered part: redraw whole.
          redraw_all();
          return set_occluded(false);
        default:
          break;  // pointer leaving goes on to the translation
      }
    }

    // Entries from index n on come from this SDL event; those before it were already waiting. The
    // steps below rely on that boundary.
    size_t n = pending_.size();
    input::Modifiers before = input_.modifiers;
    if (window_) {
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(window_->window, &w, &h);
      // Finger positions arrive as fractions of the window, and the translation multiplies them by
      // this size.
      input_.window_w = float(w);
      input_.window_h = float(h);
    }
    // The translation divides by 8 and 16 times its zoom, so a quarter of zoom_ gives cells of 2
    // and 4 times zoom_. At zoom_ 6 it gets 1.5 and a cell is 12 by 24 pixels, so x = 120 lands on
    // cell 10.
    translate_window_event(e, input_, float(zoom_) * 0.25f);

    if (input_.modifiers != before) {
      ctrl_held_ = input_.modifiers.ctrl;
      if (input_.modifiers.alt != alt_held_) {
        alt_held_ = input_.modifiers.alt;
        // Key presses are dropped while composing, so pressing Alt ends that state and lets Alt
        // combinations through.
        if (alt_held_) input_.ime_composing = false;
      }
    }

    // Collapse a burst of pointer moves into the last one.
    if (n > 0 && pending_.size() == n + 1 && pending_[n].is<InputEvent::MouseMove>() &&
        pending_[n - 1].is<InputEvent::MouseMove>()) {
      // The older move goes and n steps back with it: two moves with n = 1 become one with n = 0,
      // and the new move is still at index n. A click between two moves prevents the merge, so its
      // position in the order is kept.
      pending_.erase(pending_.begin() + std::ptrdiff_t(n - 1));
      --n;
    }

    // Zoom shortcuts never reach the application.
    if (pending_.size() > n && ctrl_held_) {
      if (const auto* ch = pending_[n].get_if<InputEvent::Char>()) {
        char32_t c = ch->ch;
        if (c == U'+' || c == U'=' || c == U'-' || c == U'0') {
          // Holding the key changes the zoom once. The repeats are still removed from pending_
          // below.
          bool repeat = e.type == SDL_KEYDOWN && e.key.repeat != 0;
          if (!repeat) {
            if (c == U'0') {
              zoom_ = effective();
              // Back to the automatic zoom, so changes of display adjust it again.
              user_zoomed_ = false;
            } else {
              zoom_ = c == U'-' ? zoom_out(zoom_) : zoom_in(zoom_);
              user_zoomed_ = true;
            }
          }
          pending_.erase(pending_.begin() + std::ptrdiff_t(n), pending_.end());
        }
      }
    }

    // Events that queued nothing, such as a key release, do not count as input for the pacer.
    if (pending_.size() > n && pacer_.input(Clock::now())) redraw_requested_ = true;
  }

  FrameFn app_;
  WindowConfig config_;
  std::vector<InputEvent> pending_;
  std::optional<std::string> exit_error_;
  pacing::Pacer pacer_;
  Instant started_;
  std::optional<Instant> last_present_;
  std::weak_ptr<const scene::Scene> shown_scene_;
  Backend primary_;
  Waker waker_;
  std::optional<Backend> fallback_;
  std::shared_ptr<WindowHandle> window_;
  std::unique_ptr<Renderer> renderer_;
  InputState input_;
  std::optional<input::FrameTiming> timing_;
  uint32_t zoom_ = 4;
  bool ctrl_held_ = false;
  bool ime_requested_ = true;
  bool alt_held_ = false;
  bool user_zoomed_ = false;
  bool keep_awake_ = false;
  bool focused_ = true;
  bool debug_startup_ = false;
  bool occluded_ = false;
  bool occlusion_enabled_ = true;
  input::CursorIcon cursor_ = input::CursorIcon::Default;

  std::shared_ptr<WakeTarget> wake_target_;
  bool exit_ = false;
  bool redraw_requested_ = false;
  std::string error_;
  SDL_Cursor* cursors_[3] = {};
};

}  // namespace

// With wake_type_ at 0 there is nothing to give back. Otherwise the flag is cleared last, so that
// no new loop can start while SDL is still shutting down.
EventLoop::~EventLoop() {
  if (wake_type_ == 0) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_loop_exists = false;
}

std::expected<EventLoop, std::string> create_event_loop() {
  // Claimed in one atomic step, so of two simultaneous calls one fails. The failure paths below
  // have to release the claim, or no loop could be created again.
  if (g_loop_exists.exchange(true)) return std::unexpected(std::string("event loop: AlreadyExists"));
  // The screen saver stays allowed unless the application asks otherwise.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  x11::drop_errors_of_messages_to_gone_windows();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    g_loop_exists = false;
    return std::unexpected(fmt::format("event loop: {:?}", SDL_GetError()));
  }
  Uint32 type = SDL_RegisterEvents(1);
  if (type == Uint32(-1)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_loop_exists = false;
    return std::unexpected(std::string("event loop: no user event type left"));
  }
  return EventLoop(type);
}

std::expected<void, std::string> run_frames(EventLoop loop, WindowConfig config, FrameFn app, Backend primary,
                                            std::optional<Backend> fallback) {
  font::spawn_prewarm();
  auto target = std::make_shared<WakeTarget>();
  target->type = loop.wake_event_type();
  // The waker shares ownership of the target, so a copy held by another thread stays valid after
  // the loop has ended and its posts then do nothing.
  Waker waker([target] { target->post(); });
  Instant started = Clock::now();
  std::optional<std::string> error;
  {
    // Declared before the Shell and so destroyed after it: the clipboard stays installed for the
    // Shell's whole life. Both are gone before the loop parameter shuts SDL down.
    clipboard::Scope installed(std::make_shared<SdlClipboard>());
    Shell shell(std::move(config), std::move(app), std::move(primary), std::move(fallback), waker, target,
                started);
    shell.run();
    // No wake-up is posted once the loop has ended: the window goes next.
    target->close();
    // Fetched inside the block, since the text belongs to the Shell that is destroyed at its end.
    error = shell.take_error();
  }
  if (error) return std::unexpected(std::move(*error));
  return {};
}

}  // namespace gfx::window::app
