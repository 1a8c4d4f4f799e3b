#pragma once
// The client's pages run by the real UI runtime without a front end, in
// terminal cells: the application state (with a real worker on the fake
// server, or none), frames with synthetic input, and the screen as the
// terminal's cell grid shows it. Every frame's build is checked: two
// focusable elements under one id fail the test.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "element_support.hpp"
#include "gfx/input.hpp"
#include "orvexfe/app/app.hpp"
#include "support/terminal_click.hpp"
#include "text/utf8.hpp"
#include "ui/runtime/runtime.hpp"

namespace orvexfe::testkit {

// A viewport in terminal cells, or in a window's pixels at the default zoom
// (cells of kWindowCell pixels), for tests run at several sizes.
struct Viewport {
  float width, height;
  bool cells;
};
inline constexpr gfx::input::Extent kWindowCell{10, 20};

class PageScreen {
 public:
  // A worker on `server` when one is given, else no worker.
  PageScreen(float width, float height, FakeOrvex* server = nullptr);
  // The given application state, the login screen for one.
  PageScreen(float width, float height, app::App app);
  ~PageScreen();

  app::App& app();
  void resize(float width, float height) {
    width_ = width;
    height_ = height;
  }
  // From the next frame on, laid out as a window whose cells are this many
  // pixels (none: terminal cells, the default).
  void in_window(std::optional<gfx::input::Extent> cell_px) { cell_px_ = cell_px; }

  // One frame carrying `events`, then one without events a quarter
  // second later, past every page's fade-in; false when the application quit.
  bool frame(std::vector<gfx::input::InputEvent> events = {});
  // One frame alone, `after` seconds past the last: the screen as it stands
  // while the frame's animations run.
  bool frame_alone(std::vector<gfx::input::InputEvent> events = {}, float after = 0.25f);
  // A state change made by the test shows in the next frame.
  bool refresh();
  // Frames until `done` holds for the state (the worker's events arrive in tick).
  void until(const std::function<bool(const app::App&)>& done);
  // Sends a marker to the worker and runs frames until its answer is
  // applied, every command sent before it is answered and every listed
  // service has its stats: every event the worker sent for them is applied
  // by then.
  void settle();

  bool click_at(float x, float y);
  // Clicks the middle of the first occurrence of `word` on the screen that
  // stands alone (spaces or the line's ends on both sides).
  bool click_word(std::string_view word);
  // The rectangle of the hit region with this key in the last frame, if any.
  std::optional<gfx::Rect> region(std::uint64_t id) const;
  // Every hit region of the last frame.
  const std::vector<::ui::runtime::hit::HitRegion>& regions() const { return rt_.regions(); }
  // The id of the element with the keyboard focus, if any.
  std::optional<std::uint64_t> focus() { return rt_.state().focus; }
  // Clicks the middle of the region with this key.
  bool click_region(std::uint64_t id);
  bool key(gfx::input::Key k, gfx::input::Modifiers mods = {});
  bool ctrl(char32_t ch);
  // Types `text` into the focused input, one character event each.
  bool type(std::string_view text);

  // The last frame in terminal cells, one line per row.
  std::string screen() const;
  // The last frame's terminal cells, colours included.
  std::vector<gfx::cells::Cell> cells() const {
    return gfx::cells::CellGrid::render(*scene_, static_cast<std::uint32_t>(width_),
                                        static_cast<std::uint32_t>(height_));
  }
  std::vector<std::string> lines() const;
  // The last frame's scene, as the front end draws it.
  const gfx::scene::Scene& scene() const { return *scene_; }
  bool shows(std::string_view text) const;
  // The screen line holding `text`, or an empty text.
  std::string line_with(std::string_view text) const;
  // The texts the last frame drew with their start inside `r` (in cells),
  // in drawing order (a wrapped text a row at a time), without the spaces
  // around them: in a window, as its font lays them out.
  std::vector<std::string> texts_in(const gfx::Rect& r) const;

 private:
  // One frame; then fails the test when two focusable regions of its build
  // share an id, naming them (element_support.hpp), once a screen.
  bool one_frame(std::vector<gfx::input::InputEvent> events);
  void expect_own_focus_ids();

  UnderWay under_way_ = std::make_shared<std::atomic<size_t>>(0);
  ::ui::runtime::Runtime<app::App> rt_;
  float width_;
  float height_;
  std::optional<gfx::input::Extent> cell_px_;
  float time_ = 0;
  gfx::SharedScene scene_;
  bool shared_focus_reported_ = false;
};

}  // namespace orvexfe::testkit
