#pragma once
// The client's pages run by the real UI runtime without a front end, in
// terminal cells: the application state (with a real worker on the fake
// server, or none), frames with synthetic input, and the screen as the
// terminal's cell grid shows it.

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

class PageScreen {
 public:
  // A worker on `server` when one is given, else no worker.
  PageScreen(float width, float height, FakeOrvex* server = nullptr)
      : rt_(server ? app::App::with_worker(Running::spawn(*server), false, false) : app::App(std::nullopt)),
        width_(width),
        height_(height) {}
  // The given application state, the login screen for one.
  PageScreen(float width, float height, app::App app) : rt_(std::move(app)), width_(width), height_(height) {}

  app::App& app() { return rt_.app(); }
  void resize(float width, float height) {
    width_ = width;
    height_ = height;
  }

  // One frame carrying `events`, then one without events a quarter
  // second later, past every page's fade-in; false when the application quit.
  bool frame(std::vector<gfx::input::InputEvent> events = {}) {
    return one_frame(std::move(events)) && one_frame({});
  }
  // One frame alone, `after` seconds past the last: the screen as it stands
  // while the frame's animations run.
  bool frame_alone(std::vector<gfx::input::InputEvent> events = {}, float after = 0.25f) {
    time_ += after - 0.25f;
    return one_frame(std::move(events));
  }
  // A state change made by the test shows in the next frame.
  bool refresh() {
    app().touch();
    return frame();
  }
  // Frames until `done` holds for the state (the worker's events arrive in tick).
  void until(const std::function<bool(const app::App&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done(app())) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the state never got there";
      frame();
      std::this_thread::yield();
    }
    frame();
  }
  // Sends a marker to the worker and runs frames until its answer is
  // applied: every event the worker sent before it is applied by then.
  void settle() {
    app().package_details.erase("p");
    app().send_command({worker::WorkerCommand::LoadPackage{"p"}});
    until([](const app::App& a) { return a.package_details.contains("p"); });
  }

  bool click_at(float x, float y) {
    return frame({gfx::input::InputEvent::MouseDown{{x + 0.5f, y + 0.5f}},
                  gfx::input::InputEvent::MouseUp{{x + 0.5f, y + 0.5f}}});
  }
  // Clicks the middle of the first occurrence of `word` on the screen that
  // stands alone (spaces or the line's ends on both sides).
  bool click_word(std::string_view word) {
    if (const auto cell = find_word(screen(), word))
      return click_at(static_cast<float>(cell->column), static_cast<float>(cell->row));
    ADD_FAILURE() << "no " << word << " on the screen:\n" << screen();
    return true;
  }
  // The rectangle of the hit region with this key in the last frame, if any.
  std::optional<gfx::Rect> region(std::uint64_t id) const {
    for (const auto& r : rt_.regions())
      if (r.id == id) return r.rect;
    return std::nullopt;
  }
  // Clicks the middle of the region with this key.
  bool click_region(std::uint64_t id) {
    const auto r = region(id);
    if (!r) {
      ADD_FAILURE() << "no region " << id << " in the last frame:\n" << screen();
      return true;
    }
    const gfx::Vec2 at{r->x + r->w / 2, r->y + r->h / 2};
    return frame({gfx::input::InputEvent::MouseDown{at}, gfx::input::InputEvent::MouseUp{at}});
  }
  bool key(gfx::input::Key k, gfx::input::Modifiers mods = {}) {
    return frame({gfx::input::InputEvent::Key{k, 0, mods}});
  }
  bool ctrl(char32_t ch) { return frame({gfx::input::InputEvent::Char{{.ctrl = true}, ch}}); }
  // Types `text` into the focused input, one character event each.
  bool type(std::string_view text) {
    std::vector<gfx::input::InputEvent> events;
    for (const char32_t ch : text::decode_all(text)) events.push_back(gfx::input::InputEvent::Char{{}, ch});
    return frame(std::move(events));
  }

  // The last frame in terminal cells, one line per row.
  std::string screen() const {
    const auto w = static_cast<std::uint32_t>(width_), h = static_cast<std::uint32_t>(height_);
    return cells_text(*scene_, w, h);
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const std::string s = screen();
    for (std::size_t at = 0; at < s.size();) {
      std::size_t nl = s.find('\n', at);
      if (nl == std::string::npos) nl = s.size();
      out.push_back(s.substr(at, nl - at));
      at = nl + 1;
    }
    return out;
  }
  bool shows(std::string_view text) const { return screen().find(text) != std::string::npos; }
  // The screen line holding `text`, or an empty text.
  std::string line_with(std::string_view text) const {
    for (auto& line : lines())
      if (line.find(text) != std::string::npos) return line;
    return {};
  }

 private:
  bool one_frame(std::vector<gfx::input::InputEvent> events) {
    gfx::input::FrameInput in;
    in.viewport = {width_, height_};
    in.time = time_ += 0.25f;
    in.events = events;
    scene_ = rt_.frame(in);
    return scene_ != nullptr;
  }

  ::ui::runtime::Runtime<app::App> rt_;
  float width_;
  float height_;
  float time_ = 0;
  gfx::SharedScene scene_;
};

}  // namespace orvexfe::testkit
