/*
 * Drives the app with no terminal: input events go in, and the scene that comes back is read as
 * text. The helpers that click, press or type build a list of events and hand it to frame(), which
 * runs one_frame() twice; that step moves the test's own clock, keeps the scene and checks the
 * focus ids. The readers look at the scene kept last, so a frame must have been drawn before they
 * are called. A false result means the app gave no scene.
 */
#include "page_screen.hpp"

#include <unordered_set>

#include <fmt/format.h>

#include "gfx/scene/resolve.hpp"
#include "test_support/focus_ids.hpp"
#include "text/space.hpp"
#include "ui/terminal_mode.hpp"

namespace orvexfe::testkit {

// under_way_ goes to the spawned worker, and settle() later asks it whether the commands are
// answered.
PageScreen::PageScreen(float width, float height, FakeOrvex* server)
    : rt_(server ? app::App::with_worker(Running::spawn(*server, under_way_), false, false)
                 : app::App(std::nullopt)),
      width_(width),
      height_(height) {}

PageScreen::PageScreen(float width, float height, app::App app)
    : rt_(std::move(app)), width_(width), height_(height) {}

PageScreen::~PageScreen() = default;

app::App& PageScreen::app() { return rt_.app(); }

// The second frame has no events: it shows what the first one's events changed. It is left out
// when the first gives no scene.
bool PageScreen::frame(std::vector<gfx::input::InputEvent> events) {
  return one_frame(std::move(events)) && one_frame({});
}

bool PageScreen::frame_alone(std::vector<gfx::input::InputEvent> events, float after) {
  // one_frame() adds 0.25 itself, so only the difference is added here: with `after` = 1 the clock
  // moves 0.75 now and 0.25 there.
  time_ += after - 0.25f;
  return one_frame(std::move(events));
}

bool PageScreen::refresh() {
  app().touch();
  return frame();
}

// Steps frames until `done` holds. A timeout is a fatal failure that leaves only this function, so
// the caller runs on.
void PageScreen::until(const std::function<bool(const app::App&)>& done) {
  // Generous: a login may wait 10 s for another process's lock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done(app())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the state never got there";
    frame();
    std::this_thread::yield();
  }
  // The state may have changed after the loop's last frame was drawn: draw what `done` has just
  // accepted.
  frame();
}

void PageScreen::settle() {
  // Were an old entry left in, the wait below could end before this load is answered.
  app().package_details.erase("p");
  app().send_command({worker::WorkerCommand::LoadPackage{"p"}});
  // The stats loads a status starts run beside the commands: the marker
  // waits for them too.
  until([this](const app::App& a) {
    return a.package_details.contains("p") && all_answered(under_way_) && stats_are_in(a);
  });
}

// The half puts the click in the middle of the cell: (3, 7) is pressed at (3.5, 7.5).
bool PageScreen::click_at(float x, float y) {
  return frame({gfx::input::InputEvent::MouseDown{{x + 0.5f, y + 0.5f}},
                gfx::input::InputEvent::MouseUp{{x + 0.5f, y + 0.5f}}});
}

bool PageScreen::click_word(std::string_view word) {
  if (const auto cell = find_word(screen(), word))
    return click_at(static_cast<float>(cell->column), static_cast<float>(cell->row));
  ADD_FAILURE() << "no " << word << " on the screen:\n" << screen();
  // The failure is recorded already; true only says that the app has not ended.
  return true;
}

std::optional<gfx::Rect> PageScreen::region(std::uint64_t id) const {
  for (const auto& r : rt_.regions())
    if (r.id == id) return r.rect;
  return std::nullopt;
}

bool PageScreen::click_region(std::uint64_t id) {
  const auto r = region(id);
  if (!r) {
    ADD_FAILURE() << "no region " << id << " in the last frame:\n" << screen();
    return true;
  }
  const gfx::Vec2 at{r->x + r->w / 2, r->y + r->h / 2};
  return frame({gfx::input::InputEvent::MouseDown{at}, gfx::input::InputEvent::MouseUp{at}});
}

bool PageScreen::key(gfx::input::Key k, gfx::input::Modifiers mods) {
  return frame({gfx::input::InputEvent::Key{k, 0, mods}});
}

bool PageScreen::ctrl(char32_t ch) { return frame({gfx::input::InputEvent::Char{{.ctrl = true}, ch}}); }

bool PageScreen::type(std::string_view text) {
  std::vector<gfx::input::InputEvent> events;
  for (const char32_t ch : text::decode_all(text)) events.emplace_back(gfx::input::InputEvent::Char{{}, ch});
  return frame(std::move(events));
}

std::string PageScreen::screen() const {
  const auto w = static_cast<std::uint32_t>(width_), h = static_cast<std::uint32_t>(height_);
  return cells_text(*scene_, w, h);
}

std::vector<std::string> PageScreen::lines() const {
  std::vector<std::string> out;
  const std::string s = screen();
  // An empty line is kept, but a newline at the end adds none: "a\n\nb\n" gives "a", "" and "b".
  for (std::size_t at = 0; at < s.size();) {
    std::size_t nl = s.find('\n', at);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

bool PageScreen::shows(std::string_view text) const { return screen().find(text) != std::string::npos; }

std::string PageScreen::line_with(std::string_view text) const {
  for (auto& line : lines())
    if (line.find(text) != std::string::npos) return line;
  return {};
}

std::vector<std::string> PageScreen::texts_in(const gfx::Rect& r) const {
  std::vector<std::string> out;
  gfx::scene::resolve::resolve_scene(*scene_, {0, 0, width_, height_}, 0.1f,
                                     [&](gfx::scene::resolve::DrawOp&& op, const auto&) {
                                       const auto* t = std::get_if<gfx::scene::resolve::ops::Text>(&op);
                                       // Only the point where a text starts counts. With r.y = 5
                                       // and r.h = 2, a y from 4.5 to just under 7 is taken.
                                       if (t && t->pos.x >= r.x - 0.01f && t->pos.x < r.x + r.w &&
                                           t->pos.y >= r.y - 0.5f && t->pos.y < r.y + r.h)
                                         out.emplace_back(text::trim(t->text));
                                     });
  return out;
}

bool PageScreen::one_frame(std::vector<gfx::input::InputEvent> events) {
  gfx::input::FrameInput in;
  in.viewport = {width_, height_};
  in.cell_px = cell_px_;
  in.time = time_ += 0.25f;
  in.events = events;
  scene_ = rt_.frame(in);
  if (scene_ == nullptr) return false;
  expect_own_focus_ids();
  return true;
}

void PageScreen::expect_own_focus_ids() {
  // One report per screen: the same clash would otherwise fail again in each later frame.
  if (shared_focus_reported_) return;
  std::unordered_set<std::uint64_t> ids;
  for (const auto& entry : rt_.focus_order()) {
    if (ids.insert(entry.id).second) continue;
    // The elements, from the same view built once more.
    ::ui::FrameArena arena;
    const ::ui::CellMeasuring in_cells(!cell_px_.has_value());
    const auto root = rt_.app().view(arena, width_, height_, rt_.state().theme);
    const std::string shared = test_support::shared_focus_ids(root.node(), message_name);
    // The view built again may show no clash; the id from the focus order is named then.
    ADD_FAILURE() << (shared.empty() ? fmt::format("two focusable regions share the id {:016x}", entry.id)
                                     : shared)
                  << "\n"
                  << screen();
    shared_focus_reported_ = true;
    return;
  }
}

}  // namespace orvexfe::testkit
