#pragma once
// ui::runtime::Runtime: the object both front ends drive. It owns the
// application state (any ui::App) and meets the front ends' contract
// gfx::App: each frame dispatches the input events (updating the
// application and rebuilding after every event that produced messages and
// has another event after it), calls set_active and tick, forwards the
// application's window commands, and then either returns the very scene
// object of the last frame (no events, same generation and size, nothing
// animating or due) or rebuilds the view, sends the scroll reports and
// focus messages that became due (rebuilding once more when they changed
// the application), queues the cursor and IME commands and returns the new
// scene.
//
// A null scene means the application quit (update or tick returned true);
// the commands queued until then still reach the front end. With insets
// the events arrive shifted by (-left, -top) and the returned scene is a
// translated copy; the kept scene stays in the runtime's coordinates.
//
// A frame without a cell size in pixels is drawn into terminal cells: all
// of it, from the input events to the lowering, measures every font in
// whole cells (ui/terminal_mode.hpp), as the cell grid draws the text.
//
// The scene's item buffer is recycled when no front end still holds the
// previous scene. The layout memo and the subtree cache live across builds
// and are cleared when the available size in whole cells changes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "gfx/app.hpp"
#include "gfx/input.hpp"
#include "gfx/scene/scene.hpp"
#include "ui/app.hpp"
#include "ui/arena.hpp"
#include "ui/element/message.hpp"
#include "ui/runtime/build.hpp"
#include "ui/runtime/cache.hpp"
#include "ui/runtime/dispatch.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/keys.hpp"
#include "ui/runtime/lower.hpp"
#include "ui/runtime/notify.hpp"
#include "ui/runtime/state.hpp"
#include "ui/terminal_mode.hpp"

namespace ui::runtime {

template <App A>
class Runtime {
 public:
  using Msg = typename A::Msg;

  explicit Runtime(A app) : app_(std::move(app)) {}
  Runtime(Runtime&&) noexcept = default;
  Runtime& operator=(Runtime&&) = delete;

  // One frame (see the header comment); null when the application quit.
  gfx::SharedScene frame(const gfx::input::FrameInput& in) {
    // A frame in terminal cells measures every font in cells: its input
    // editing, its view and its layout alike.
    const CellMeasuring in_cells(!in.cell_px.has_value());
    const bool inset = has_insets(in);
    std::span<const gfx::input::InputEvent> events = in.events;
    if (inset) {
      shift_events(in.events, in.insets[0], in.insets[1], shifted_);
      events = shifted_;
    }
    const gfx::input::Extent available = available_size(in);
    gfx::input::FrameInput inner;
    inner.waker = in.waker;
    inner.events = events;
    inner.viewport = available;
    inner.time = in.time;
    inner.cell_px = in.cell_px;
    inner.frame_timing = in.frame_timing;
    inner.focused = in.focused;

    for (std::size_t i = 0; i < events.size(); ++i) {
      if (dispatch_input(events[i]).empty()) continue;
      for (auto& m : messages_) {
        if (app_.update(m.template take<Msg>())) return quit(inner, in);
      }
      // The next event meets the regions of the new layout; after the last
      // one the frame's own build below serves.
      if (i + 1 < events.size()) recycle(rebuild(inner));
    }

    app_.set_active(inner);
    if (app_.tick(inner.time)) return quit(inner, in);
    for (const auto& command : app_.take_window_commands()) inner.push_command(command);

    if (events.empty() && last_generation_ && *last_generation_ == app_.generation() &&
        available == last_size_ && !animating_ && last_scene_ && !notifications_pending(state_, regions_) &&
        !animation_check(state_, inner.time)) {
      return hand_over(inner, in);
    }

    const std::uint64_t generation = app_.generation();
    gfx::scene::Scene scene = rebuild(inner);
    messages_.clear();
    scroll_reports(state_, regions_, messages_);
    focus_messages(state_, regions_, messages_);
    for (auto& m : messages_) {
      if (app_.update(m.template take<Msg>())) return quit(inner, in);
    }
    if (app_.generation() != generation) {
      recycle(std::move(scene));
      scene = rebuild(inner);
    }

    inner.push_command(gfx::input::WindowCommand::set_cursor(
        static_cast<gfx::input::CursorIcon>(cursor_icon(state_, regions_))));
    const ImeState ime = ime_state(state_, regions_);
    if (ime_sent_ == 2 || ime.allowed != (ime_sent_ == 1) ||
        (ime.allowed && ime.focused != ime_sent_focus_) || ime.serial != ime_sent_serial_) {
      inner.push_command(gfx::input::WindowCommand::set_ime_allowed(ime.allowed));
      ime_sent_ = ime.allowed ? 1 : 0;
      ime_sent_focus_ = ime.focused;
      ime_sent_serial_ = ime.serial;
    }

    last_generation_ = app_.generation();
    last_size_ = available;
    if (last_scene_ && last_scene_.use_count() == 1) recycle(std::move(*last_scene_));
    last_scene_ = std::make_shared<gfx::scene::Scene>(std::move(scene));
    animating_ = animation_check(state_, inner.time);
    return hand_over(inner, in);
  }

  // The messages of one input event against the regions and the focus
  // order of the last build (ui/runtime/dispatch.hpp); they stay valid
  // until the next call, and the application has not seen them.
  std::span<element::MsgBox> dispatch_input(const gfx::input::InputEvent& event) {
    messages_.clear();
    ui::runtime::dispatch_input(state_, regions_, focus_order_, event, messages_);
    return messages_;
  }

  // One view build for the inner frame: arena reset, theme, view,
  // build_frame; the regions and the focus order are kept.
  gfx::scene::Scene rebuild(const gfx::input::FrameInput& inner) {
    arena_->reset();
    state_.theme = app_.theme();
    lower::Lowered out;
    {
      const element::Element<Msg> root = app_.view(*arena_, inner.viewport.w, inner.viewport.h, state_.theme);
      out = build_frame(state_, root.node(), inner, std::move(regions_), std::move(focus_order_),
                        std::move(spare_items_), cache_);
    }
    regions_ = std::move(out.regions);
    focus_order_ = std::move(out.focus);
    return std::move(out.scene);
  }

  [[nodiscard]] A& app() noexcept { return app_; }
  [[nodiscard]] const A& app() const noexcept { return app_; }
  [[nodiscard]] State& state() noexcept { return state_; }
  [[nodiscard]] const std::vector<hit::HitRegion>& regions() const noexcept { return regions_; }
  [[nodiscard]] const std::vector<lower::FocusEntry>& focus_order() const noexcept { return focus_order_; }
  [[nodiscard]] const lower::cache::SubtreeCache& subtree_cache() const noexcept { return cache_; }
  [[nodiscard]] const gfx::SharedScene last_scene() const noexcept { return last_scene_; }
  [[nodiscard]] bool animating() const noexcept { return animating_; }

 private:
  // Keeps the item buffer of a scene nobody else holds for the next build.
  void recycle(gfx::scene::Scene&& scene) {
    scene.items.clear();
    spare_items_ = std::move(scene.items);
  }

  gfx::SharedScene hand_over(const gfx::input::FrameInput& inner, const gfx::input::FrameInput& out) {
    for (const auto& command : inner.commands.items()) out.push_command(command);
    if (!has_insets(out)) return last_scene_;
    auto copy = std::make_shared<gfx::scene::Scene>(*last_scene_);
    copy->translate_all(out.insets[0], out.insets[1]);
    return copy;
  }

  gfx::SharedScene quit(const gfx::input::FrameInput& inner, const gfx::input::FrameInput& out) {
    for (const auto& command : inner.commands.items()) out.push_command(command);
    return nullptr;
  }

  A app_;
  State state_;
  std::optional<std::uint64_t> last_generation_;
  std::uint64_t ime_sent_ = 2;  // 0 not allowed, 1 allowed, 2 nothing sent yet
  std::uint64_t ime_sent_focus_ = 0;
  std::uint64_t ime_sent_serial_ = 0;
  std::vector<hit::HitRegion> regions_;
  std::vector<lower::FocusEntry> focus_order_;
  std::vector<gfx::scene::Item> spare_items_;
  lower::cache::SubtreeCache cache_;
  std::unique_ptr<FrameArena> arena_ = std::make_unique<FrameArena>();  // boxed so that the runtime moves
  std::shared_ptr<gfx::scene::Scene> last_scene_;
  gfx::input::Extent last_size_;
  bool animating_ = true;
  // Scratch lists kept for their capacity.
  std::vector<gfx::input::InputEvent> shifted_;
  std::vector<element::MsgBox> messages_;
};

}  // namespace ui::runtime
