// The program's window under a private X server, against the fake server:
// the window's pixels read back, a click and typing through the X server's
// input, the renderer choice and its failures.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "encoding/base64.hpp"
#include "encoding/url.hpp"
#include "gfx/image/band_render.hpp"
#include "gfx/scene/resolve.hpp"
#include "orvexfe/accounts/accounts.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/pages/login.hpp"
#include "support/client_program.hpp"
#include "test_support/pixel_compare.hpp"
#include "test_support/tmux.hpp"
#include "ui/runtime/runtime.hpp"
#include "worker_fake_server.hpp"
// Last: Xlib's macros would shadow names of the headers above.
#include "test_support/xvfb.hpp"

namespace orvexfe::testkit {
namespace {

const std::string kBinary = ORVEX_BIN_DIR "/orvexfe";
// Cells of 8 by 16 pixels whatever the screen's scale.
constexpr float kCellW = 8, kCellH = 16;
// Between two read-backs of the program's window: each has the X server copy
// the whole window and this test compare every pixel, work that competes
// with the program it waits for.
constexpr std::chrono::milliseconds kReadBackPause{100};

// Asks `done` every `pause` until it holds (true) or kProgramPatience has passed.
template <class Done>
bool eventually(Done done, std::chrono::milliseconds pause = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + kProgramPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

// Mesa's software Vulkan driver, when installed.
std::optional<std::string> lavapipe() {
  for (const char* p :
       {"/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", "/usr/share/vulkan/icd.d/lvp_icd.aarch64.json",
        "/usr/share/vulkan/icd.d/lvp_icd.json"})
    if (std::filesystem::exists(p)) return std::string(p);
  return std::nullopt;
}

class ProgramInWindow : public xvfb_test::WindowTest {
 protected:
  std::vector<std::string> env() const {
    return {"DISPLAY=" + server_->display(), "SDL_VIDEODRIVER=x11", "GFX_ZOOM=1"};
  }
  // env() for a program a test types into: the window reports its start-up
  // steps on standard error, the first frame it presents among them.
  std::vector<std::string> typing_env() const {
    auto e = env();
    e.push_back("GFX_DEBUG_STARTUP=1");
    return e;
  }
  // Waits for the first frame of a program started with typing_env(). The
  // window shows before it, and keys that come sooner meet no view and go
  // nowhere.
  static bool first_frame_drawn(const ClientProcess& program) {
    return program.wait_for_error("gfx-startup: first present");
  }

  // The program's shown top-level window, once there is one.
  std::optional<::Window> program_window() {
    std::optional<::Window> found;
    eventually([&] {
      ::Window root = DefaultRootWindow(reader_), parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(reader_, root, &root, &parent, &children, &count)) {
        for (unsigned c = 0; c < count && !found; ++c) {
          char* name = nullptr;
          XWindowAttributes attrs;
          if (XFetchName(reader_, children[c], &name) && name != nullptr) {
            if (std::string(name) == "Orvex" && XGetWindowAttributes(reader_, children[c], &attrs) &&
                attrs.map_state == IsViewable)
              found = children[c];
            XFree(name);
          }
        }
        if (children) XFree(children);
      }
      return found.has_value();
    });
    return found;
  }

  void click(::Window window, float x, float y) {
    tmux_test::run_command("DISPLAY=" + server_->display() + " xdotool mousemove --window " +
                           std::to_string(window) + " " + std::to_string(int(x)) + " " +
                           std::to_string(int(y)) + " click 1");
  }

  // Presses `keys` (xdotool key names: "ctrl+k Return") and then types
  // `text` (no single quote) with the X server's keyboard, key by key, into
  // the window, which takes the keyboard focus first.
  void keyboard(::Window window, const std::string& keys, std::string_view text = {}) {
    std::string command = "DISPLAY=" + server_->display() + " xdotool windowfocus --sync " +
                          std::to_string(window) + " key --delay 20 " + keys;
    if (!text.empty()) command += " type --delay 20 -- '" + std::string(text) + "'";
    tmux_test::run_command(command);
  }
};

// The fake server's client once it answers every poll with no new alert:
// each new alert shows a toast for five seconds of the program's clock, and
// the fake sends its alert again at every poll, so which toasts the window
// shows would depend on when the polls ran, while the picture it is
// compared with is drawn once, on a clock of its own.
api::Client without_new_alerts(FakeOrvex& server) {
  server.set("GET /api/alerts", R"({"success":true,"data":{"data":[],"total":0}})");
  return server.client();
}

// The dashboard the program should show at this size, built here by the
// same runtime around the same application state (its own worker on its
// own fake server), after every fade; `ready` tells whether every result the
// dashboard shows came in.
struct Expected {
  FakeOrvex mirror;
  ui::runtime::Runtime<app::App> runtime;
  gfx::SharedScene scene;
  bool ready = false;
  float time = 0;
  gfx::input::Extent cell{kCellW, kCellH};

  // `status`, when given, is the mirror's reply to the service list.
  Expected(int width, int height, std::string_view status = {})
      : Expected(width, height, [status](FakeOrvex& server) {
          if (!status.empty()) server.set("GET /api/status", std::string(status));
        }) {}

  // `setup` sets the mirror's replies.
  Expected(int width, int height, const std::function<void(FakeOrvex&)>& setup)
      : Expected(width, height, {kCellW, kCellH}, setup) {}

  // The same, in cells of `cell` pixels.
  Expected(int width, int height, gfx::input::Extent cell, const std::function<void(FakeOrvex&)>& setup)
      : runtime(app::App::with_worker(worker::Worker::spawn(without_new_alerts(prepared(mirror, setup)),
                                                            worker::WorkerConfig{std::chrono::hours(24)}),
                                      false, true)),
        cell(cell) {
    ready = eventually(
        [&] {
          scene = frame(width, height, time += 0.25f);
          const auto& a = runtime.app();
          // The poll's results, then every card's resource figures.
          return !a.services.empty() && !a.connectivity.empty() && a.metrics_summary &&
                 a.resource_stats.size() == a.services.size();
        },
        std::chrono::milliseconds(10));
    for (int i = 0; i < 8; ++i) scene = frame(width, height, time += 0.25f);
  }

  static FakeOrvex& prepared(FakeOrvex& server, const std::function<void(FakeOrvex&)>& setup) {
    setup(server);
    return server;
  }

  // Sends `message` and draws until its page has faded in.
  void show(app::Msg message, int width, int height) {
    runtime.app().update(std::move(message));
    for (int i = 0; i < 8; ++i) scene = frame(width, height, time += 0.25f);
  }

  // Draws a frame with `events`, then eight more for what they set moving.
  void press(std::vector<gfx::input::InputEvent> events, int width, int height) {
    scene = frame(width, height, time += 0.25f, std::move(events));
    for (int i = 0; i < 8; ++i) scene = frame(width, height, time += 0.25f);
  }

  gfx::SharedScene frame(int width, int height, float at, std::vector<gfx::input::InputEvent> events = {}) {
    gfx::input::FrameInput in;
    in.viewport = {float(width) / cell.w, float(height) / cell.h};
    in.cell_px = cell;
    in.time = at;
    in.focused = true;
    in.events = events;
    return runtime.frame(in);
  }

  // The middle of the first text `word`, in pixels.
  std::optional<std::pair<float, float>> find_text(std::string_view word, int width, int height) const {
    std::optional<std::pair<float, float>> at;
    const gfx::Rect viewport{0, 0, float(width) / kCellW, float(height) / kCellH};
    gfx::scene::resolve::resolve_scene(
        *scene, viewport, 0.1f, [&](gfx::scene::resolve::DrawOp&& op, const auto&) {
          const auto* text = std::get_if<gfx::scene::resolve::ops::Text>(&op);
          if (!at && text && text->text == word)
            at = std::pair{(text->pos.x + 1.0f) * kCellW, (text->pos.y + 0.5f) * kCellH};
        });
    return at;
  }
};

TEST_F(ProgramInWindow, ShowsTheDashboardAndAClickOnStopReachesTheServer) {
  FakeOrvex server;
  (void)without_new_alerts(server);
  ClientHome home(kBinary);
  auto program =
      home.start({"--cpu", "--url", server.server.url(), "--user", "admin", "--pass", "secret"}, env());
  const auto window = program_window();
  ASSERT_TRUE(window) << program.standard_error();
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(reader_, *window, &attrs));
  const int w = attrs.width, h = attrs.height;

  Expected expected(w, h);
  ASSERT_TRUE(expected.ready && expected.scene);
  const auto want = gfx::image::bands::render_scene_to_pixels(*expected.scene, w, h);
  size_t differ = 0;
  eventually(
      [&] {
        const auto got = read_back(*window, w, h);
        differ = got.size() == want.size() ? 0 : want.size();
        for (size_t p = 0; p < got.size() && p < want.size(); ++p) differ += got[p] != want[p];
        return differ == 0;
      },
      kReadBackPause);
  EXPECT_EQ(differ, 0u) << "of " << w << "x" << h;
  const auto stop = expected.find_text("stop", w, h);
  ASSERT_TRUE(stop);
  server.reset();
  click(*window, stop->first, stop->second);
  // The stop, then the status read again (after the rest of a poll that
  // the click met under way).
  ASSERT_TRUE(server.wait_for([](const auto& r) {
    const auto stop = std::ranges::find_if(
        r, [](const auto& x) { return x.method == "POST" && x.path == "/api/services/stop"; });
    return stop != r.end() && std::ranges::any_of(std::next(stop), r.end(), [](const auto& x) {
             return x.method == "GET" && x.path == "/api/status";
           });
  })) << testing::PrintToString(server.seen());
  for (const auto& r : server.server.requests())
    if (r.path == "/api/services/stop") {
      EXPECT_EQ(r.body, R"({"service_id":"web"})");
    }

  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(), 0) << program.standard_error();
}

// What the typing tests type: spaces, one of them doubled, shifted letters
// and signs, and a doubled letter; every character must arrive once.
constexpr std::string_view kTyped = "Web Front: all  OK!";

// The fake server's service list with "web" named as typed, so that the
// palette finds it only when its query holds exactly the typed text.
std::string status_with_typed_name() {
  return R"({"services":[{"id":"web","name":")" + std::string(kTyped) +
         R"(","managed":true,"enabled":true,"running":true},)"
         R"({"id":"db","name":"DB","enabled":true,"running":false}],"total":2,"running":1})";
}

TEST_F(ProgramInWindow, TypedTextReachesThePaletteAndTheLogsQueryOnce) {
  FakeOrvex server;
  server.set("GET /api/status", status_with_typed_name());
  ClientHome home(kBinary);
  auto program = home.start({"--cpu", "--url", server.server.url(), "--user", "admin", "--pass", "secret"},
                            typing_env());
  const auto window = program_window();
  ASSERT_TRUE(window) << program.standard_error();
  ASSERT_TRUE(first_frame_drawn(program)) << program.standard_error();
  ASSERT_TRUE(server.wait_for([](const auto& r) {
    return std::ranges::any_of(r, [](const auto& q) { return q.path == "/api/status"; });
  }));
  const auto opened = [&](const auto& r) {
    return std::ranges::any_of(r, [](const auto& q) { return q.path == "/api/services/web"; });
  };
  // The dashboard asks nothing about one service; the palette's Enter opens
  // the one it matched, which loads its details.
  ASSERT_FALSE(opened(server.server.requests()));
  keyboard(*window, "ctrl+k", kTyped);
  keyboard(*window, "Return");
  ASSERT_TRUE(server.wait_for(opened)) << testing::PrintToString(server.seen());

  // The logs tab of the page it opened, where the program draws it.
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(reader_, *window, &attrs));
  Expected expected(attrs.width, attrs.height, status_with_typed_name());
  ASSERT_TRUE(expected.ready);
  expected.show(app::Msg{app::Msg::OpenService{"web"}}, attrs.width, attrs.height);
  const auto logs = expected.find_text("logs", attrs.width, attrs.height);
  ASSERT_TRUE(logs);
  click(*window, logs->first, logs->second);
  // The tab the click opened asks for its lines: "/" focuses its query.
  ASSERT_TRUE(server.wait_for([](const auto& r) {
    return std::ranges::any_of(r, [](const auto& q) { return q.path == "/api/services/web/logs"; });
  })) << testing::PrintToString(server.seen());
  const auto queries = [&] {
    std::vector<std::string> out;
    for (const auto& r : server.server.requests())
      if (const auto at = r.query.find("query=");
          r.path == "/api/services/web/logs" && at != std::string::npos)
        out.push_back(encoding::percent_decode(r.query.substr(at + 6)).value_or("(undecodable)"));
    return out;
  };
  keyboard(*window, "slash", kTyped);
  keyboard(*window, "Return");
  ASSERT_TRUE(server.wait_for([&](const auto&) { return !queries().empty(); }));
  EXPECT_EQ(queries(), std::vector<std::string>{std::string(kTyped)});

  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(), 0) << program.standard_error();
}

// The part of `pixels` (a window `width` pixels wide) from the left edge
// `columns` cells across and from row `top` `rows` cells down.
std::vector<std::uint32_t> band(const std::vector<std::uint32_t>& pixels, int width, float top, int rows,
                                int columns) {
  std::vector<std::uint32_t> out;
  const auto y0 = static_cast<std::size_t>(top * kCellH);
  const auto across = static_cast<std::size_t>(std::min(float(width), columns * kCellW));
  for (std::size_t y = y0; y < y0 + static_cast<std::size_t>(rows * kCellH); ++y) {
    const std::size_t at = y * static_cast<std::size_t>(width);
    if (at + across > pixels.size()) return {};
    out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(at),
               pixels.begin() + static_cast<std::ptrdiff_t>(at + across));
  }
  return out;
}

// The SQL console with 30 services: Page Down to the end of the metrics
// page, a click into the SQL box, the query typed and Return. The answer's
// row count, header and first rows are drawn where the same runtime draws
// them once the page has scrolled to the answer.
TEST_F(ProgramInWindow, EnterInTheSqlBoxShowsTheAnswer) {
  const auto setup = [](FakeOrvex& s) {
    services_with_samples(s, 30);
    (void)without_new_alerts(s);
  };
  FakeOrvex server;
  setup(server);
  ClientHome home(kBinary);
  auto program =
      home.start({"--cpu", "--url", server.server.url(), "--user", "admin", "--pass", "secret"}, env());
  const auto window = program_window();
  ASSERT_TRUE(window) << program.standard_error();
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(reader_, *window, &attrs));
  const int w = attrs.width, h = attrs.height;
  Expected expected(w, h, setup);
  ASSERT_TRUE(expected.ready);

  // The metrics page, at its end once it has loaded: Page Down there does
  // nothing, so it is pressed until the window down to the input row looks
  // as the mirror's. That part shows the last hour's summary and the
  // traffic, whose answers move the input row down as they land, and the
  // row's place at the page's end counts the saved queries below it: every
  // load of the tab is in before the click.
  const auto tab = expected.find_text("metrics", w, h);
  ASSERT_TRUE(tab);
  click(*window, tab->first, tab->second);
  expected.show(app::Msg{app::Msg::SelectTopTab{app::TopTab::Metrics}}, w, h);
  ASSERT_TRUE(eventually([&] {
    expected.press({}, w, h);
    const auto& a = expected.runtime.app();
    return !a.traffic_ips.empty() && !a.saved_queries.empty();
  }));
  std::vector<gfx::input::InputEvent> pages(6, gfx::input::InputEvent::Key{gfx::input::Key::PageDown, 0, {}});
  expected.press(pages, w, h);
  const std::string placeholder = "SELECT \u2026 FROM samples \u2014 ctrl+enter or run";
  const auto box = expected.find_text(placeholder, w, h);
  ASSERT_TRUE(box);
  const float box_top = box->second / kCellH - 0.5f;
  const int down_to_box = static_cast<int>(std::ceil(box_top + 1));
  const auto loaded =
      band(gfx::image::bands::render_scene_to_pixels(*expected.scene, w, h), w, 0, down_to_box, 40);
  ASSERT_TRUE(eventually(
      [&] {
        keyboard(*window, "Page_Down");
        return band(read_back(*window, w, h), w, 0, down_to_box, 40) == loaded;
      },
      kReadBackPause));

  const std::string sql = "SELECT service, COUNT(*) AS n FROM samples GROUP BY service";
  click(*window, box->first, box->second);
  keyboard(*window, "End", sql);
  keyboard(*window, "Return");
  ASSERT_TRUE(server.wait_for([&](const auto& requests) {
    return std::ranges::any_of(requests, [&](const auto& r) {
      return r.path == "/api/metrics/query" && r.body == R"({"sql":")" + sql + R"("})";
    });
  }));

  expected.show(app::Msg{app::Msg::SetSql{sql}}, w, h);
  expected.show(app::Msg{app::Msg::RunQuery{}}, w, h);
  ASSERT_TRUE(eventually([&] {
    expected.press({}, w, h);
    return !expected.runtime.app().query_running && !expected.runtime.app().sql_reveal;
  }));
  const auto count = expected.find_text("30 rows", w, h);
  ASSERT_TRUE(count);
  const float top = count->second / kCellH - 0.5f;
  ASSERT_LE(top + 5, h / kCellH);  // the count, the header and two rows are on screen
  // The left 40 cells: the result's columns, away from the scroll bars.
  const auto answer = band(gfx::image::bands::render_scene_to_pixels(*expected.scene, w, h), w, top, 5, 40);
  ASSERT_FALSE(answer.empty());
  EXPECT_TRUE(
      eventually([&] { return band(read_back(*window, w, h), w, top, 5, 40) == answer; }, kReadBackPause));

  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(), 0) << program.standard_error();
}

// The fake's alerts at every poll: three critical ones, each a message of
// 100 KB, and a fourth, which the client counts ("and 1 more alerts").
std::string alerts_of_100_kb() {
  const std::string message(100 * 1024, 'e');
  std::string data;
  for (int i = 1; i <= 4; ++i) {
    data +=
        fmt::format(R"({}{{"id":"a{}","timestamp":1000,"topic":"t","message":"{}","priority":"critical"}})",
                    i > 1 ? "," : "", i, i < 4 ? message : "m");
  }
  return R"({"success":true,"data":{"data":[)" + data + R"(],"total":4}})";
}

// At the default zoom (cells of 10 by 20 pixels) in windows of 800 by 600
// and 640 by 480, the toasts of the 100 KB alerts stand between the header
// and the key hints: in every frame read while they show, both show as in
// a window without toasts (the hints at most shaded by a card's shadow).
// The test decides when the toasts come: the polls bring no alert until
// the window has come to the picture without toasts; then one poll brings
// them, and the window is read until their toasts have come and gone again.
TEST_F(ProgramInWindow, ToastsLeaveTheHeaderAndTheKeyHintsInSight) {
  FakeOrvex server;
  (void)without_new_alerts(server);
  ClientHome home(kBinary);
  std::vector<std::string> zoomed = env();
  std::ranges::replace(zoomed, std::string("GFX_ZOOM=1"), std::string("GFX_ZOOM=1.25"));
  auto program =
      home.start({"--cpu", "--url", server.server.url(), "--user", "admin", "--pass", "secret"}, zoomed);
  const auto window = program_window();
  ASSERT_TRUE(window) << program.standard_error();
  const gfx::input::Extent cell{10, 20};
  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{640, 480}}) {
    SCOPED_TRACE(fmt::format("{}x{}", w, h));
    tmux_test::run_command(fmt::format("DISPLAY={} xdotool windowsize --sync {} {} {} windowfocus --sync {}",
                                       server_->display(), *window, w, h, *window));
    XWindowAttributes attrs;
    ASSERT_TRUE(eventually([&] {
      return XGetWindowAttributes(reader_, *window, &attrs) && attrs.width == w && attrs.height == h;
    }));
    Expected expected(w, h, cell, [](FakeOrvex&) {});
    ASSERT_TRUE(expected.ready && expected.scene);
    // The mirror's picture at zoom step 5, the window's.
    const gfx::Color bg = expected.scene->background;
    std::vector<std::uint32_t> want(std::size_t(w) * h, gfx::Color::rgb(bg.r, bg.g, bg.b).to_xrgb());
    gfx::image::bands::render_scene_at_zoom(*expected.scene, want, w, h, 5);
    const auto rows = [&](const std::vector<std::uint32_t>& pixels, int from, int to) {
      return std::vector<std::uint32_t>(pixels.begin() + std::ptrdiff_t(from) * w,
                                        pixels.begin() + std::ptrdiff_t(to) * w);
    };
    const int header = 2 * int(cell.h), hints = h - 2 * int(cell.h);  // the hint row and the padding below it
    std::vector<std::uint32_t> got;
    const auto differing = [&] {
      std::size_t n = got.size() == want.size() ? 0 : want.size();
      for (std::size_t p = 0; p < got.size() && p < want.size(); ++p) n += got[p] != want[p];
      return n;
    };
    // Drawn at its new size, the cards moved there and no toast left (none
    // of the last size): the mirror's picture.
    ASSERT_TRUE(eventually(
        [&] {
          got = read_back(*window, w, h);
          return got == want;
        },
        kReadBackPause))
        << differing() << " pixels differ";
    server.set_next("GET /api/alerts", alerts_of_100_kb());
    int covered = 0;
    bool toasted = false;
    ASSERT_TRUE(eventually(
        [&] {
          got = read_back(*window, w, h);
          if (got.size() != want.size()) return false;
          const auto foot = pixel_compare::compare(rows(got, hints, h), rows(want, hints, h), w, h - hints);
          covered += rows(got, 0, header) != rows(want, 0, header) || foot.any > 48;
          toasted = toasted || rows(got, header, hints) != rows(want, header, hints);
          return toasted && got == want;
        },
        kReadBackPause))
        << (toasted ? "the toasts stayed" : "no toast in sight");
    EXPECT_EQ(covered, 0);
  }
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(), 0) << program.standard_error();
}

// A secret's value view open in a window of 800 x 600 pixels, the window
// shrunk to 640 x 480: the frames that follow the resize show the dialog
// where that size puts it, whole and centred, as the same runtime draws it
// at 640 x 480. The poll is held meanwhile, so that no event of its own
// brings a frame: the resize alone must.
TEST_F(ProgramInWindow, AnOpenDialogTakesItsPlaceForTheNewSizeWhenTheWindowShrinks) {
  const auto setup = [](FakeOrvex& s) { (void)without_new_alerts(s); };
  FakeOrvex server;
  setup(server);
  ClientHome home(kBinary);
  auto program =
      home.start({"--cpu", "--url", server.server.url(), "--user", "admin", "--pass", "secret"}, env());
  const auto window = program_window();
  ASSERT_TRUE(window) << program.standard_error();
  const auto resize = [&](int w, int h) {
    tmux_test::run_command(
        fmt::format("DISPLAY={} xdotool windowsize --sync {} {} {}", server_->display(), *window, w, h));
    XWindowAttributes attrs;
    return eventually([&] {
      return XGetWindowAttributes(reader_, *window, &attrs) && attrs.width == w && attrs.height == h;
    });
  };
  // The window's pixels until they are the mirror's picture at w x h.
  const auto shows = [&](const Expected& expected, int w, int h) {
    const auto want = gfx::image::bands::render_scene_to_pixels(*expected.scene, w, h);
    return eventually([&] { return read_back(*window, w, h) == want; }, kReadBackPause);
  };
  ASSERT_TRUE(resize(800, 600));
  Expected expected(800, 600, setup);
  ASSERT_TRUE(expected.ready && shows(expected, 800, 600));

  // A click on `word` in the window and in the mirror alike (the pointer
  // then stands over it in both).
  const auto click_both = [&](std::string_view word) {
    const auto at = expected.find_text(word, 800, 600);
    if (!at) return false;
    click(*window, at->first, at->second);
    const gfx::Vec2 cell{at->first / kCellW, at->second / kCellH};
    expected.press({gfx::input::InputEvent::MouseMove{cell}, gfx::input::InputEvent::MouseDown{cell},
                    gfx::input::InputEvent::MouseUp{cell}},
                   800, 600);
    return true;
  };
  // The secrets page, then the value view of its secret, once every
  // service's bindings are read (the view lists them).
  keyboard(*window, "ctrl+5");  // the top tabs are icons at this width
  expected.show(app::Msg{app::Msg::SelectTopTab{app::TopTab::Secrets}}, 800, 600);
  ASSERT_TRUE(eventually([&] {
    expected.press({}, 800, 600);
    const auto& a = expected.runtime.app();
    return !a.secrets.empty() && !a.bindings_loading() && !a.bindings.empty();
  }));
  ASSERT_TRUE(shows(expected, 800, 600));
  ASSERT_TRUE(click_both("k"));
  ASSERT_TRUE(expected.find_text("reveal", 800, 600));
  ASSERT_TRUE(shows(expected, 800, 600));

  // The poll held: the next status request waits for the test.
  const auto statuses = [&] { return std::ranges::count(server.seen(), std::string("GET /api/status")); };
  const auto before = statuses();
  server.hold("GET /api/status");
  ASSERT_TRUE(server.wait_for([&](const auto&) { return statuses() > before; }));

  ASSERT_TRUE(resize(640, 480));
  expected.press({}, 640, 480);
  EXPECT_TRUE(shows(expected, 640, 480));
  server.release("GET /api/status");

  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(), 0) << program.standard_error();
}

TEST_F(ProgramInWindow, TypedPasswordSignsInOnTheLoginScreen) {
  FakeOrvex server;
  server.require_credentials("admin", kTyped);
  ClientHome home(kBinary);
  auto program = home.start({"--cpu"}, typing_env());
  const auto window = program_window();
  ASSERT_TRUE(window) << program.standard_error();
  ASSERT_TRUE(first_frame_drawn(program)) << program.standard_error();
  // The server input is focused first and holds a default: replaced whole.
  keyboard(*window, "ctrl+a", server.server.url());
  keyboard(*window, "Tab", "admin");
  keyboard(*window, "Tab", kTyped);
  keyboard(*window, "Return");
  const std::string want = "Basic " + encoding::base64_encode("admin:" + std::string(kTyped));
  const auto sent = [&] {
    std::vector<std::string> out;
    for (const auto& r : server.server.requests()) out.push_back(r.header("Authorization").value_or(""));
    return out;
  };
  EXPECT_TRUE(server.wait_for([&](const auto&) { return std::ranges::count(sent(), want) > 0; }))
      << "want " << want << ", sent " << testing::PrintToString(sent());
  EXPECT_EQ(std::ranges::count(sent(), want), std::ssize(sent())) << testing::PrintToString(sent());

  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(), 0) << program.standard_error();
}

// The login screen with `status` in the status line, drawn as the window
// draws it at `w` by `h` pixels in cells of 10 by 20 (zoom step 5), with the
// pixel row below the password input; the inputs hold what the test typed.
struct LoginLook {
  gfx::SharedScene scene;
  std::vector<std::uint32_t> pixels;
  int below_password = 0;

  LoginLook(decltype(pages::login::LoginForm::status) status, std::string url, int w, int h) {
    const gfx::input::Extent cell{10, 20};
    ui::runtime::Runtime<app::App> runtime(app::App::login_screen(false, true));
    runtime.app().login_form = pages::login::LoginForm{std::move(url), "admin", "pw", std::move(status)};
    for (int i = 0; i < 8; ++i) {
      gfx::input::FrameInput in;
      in.viewport = {float(w) / cell.w, float(h) / cell.h};
      in.cell_px = cell;
      in.time = 0.25f * float(i + 1);
      in.focused = true;
      scene = runtime.frame(in);
    }
    const gfx::Color bg = scene->background;
    pixels.assign(std::size_t(w) * h, gfx::Color::rgb(bg.r, bg.g, bg.b).to_xrgb());
    gfx::image::bands::render_scene_at_zoom(*scene, pixels, w, h, 5);
    for (const auto& r : runtime.regions())
      if (r.id == ui::element::key_id("login-pass")) below_password = int((r.rect.y + r.rect.h) * cell.h);
  }
};

// A refused login in a window of 640 by 480 at the default zoom (cells of
// 10 by 20 pixels): below the password input the window shows what the
// same screen built here shows, the refusal and the button, and there the
// cause and "connect" are drawn inside the window. A refused connection's
// text counts the milliseconds the attempt took, which the window's own
// attempt may have counted otherwise: any count up to the time it had.
TEST_F(ProgramInWindow, ARefusedLoginShowsItsCauseAndTheButton) {
  constexpr int w = 640, h = 480;
  for (const LoginRefusal& r : kLoginRefusals) {
    SCOPED_TRACE(r.name);
    FakeOrvex server;
    ClientHome home(kBinary);
    const std::string url = r.accounts_file_a_device ? server.server.url() : "http://127.0.0.1:1";
    // The refusal as this process meets it, the way the program does.
    std::string text;
    if (r.accounts_file_a_device) {
      home.link_accounts_to_a_device();
      const auto saved = accounts::save_account(home.accounts_file().string(), {url, "admin", "pw"});
      ASSERT_FALSE(saved);
      text = saved.error();
    } else {
      api::http::AgentConfig direct;
      direct.proxy = {};
      const auto logged_in = accounts::login(url, "admin", "pw", direct);
      ASSERT_FALSE(logged_in);
      text = logged_in.error();
    }
    ASSERT_TRUE(text.ends_with(r.cause)) << text;

    std::vector<std::string> zoomed = typing_env();
    std::ranges::replace(zoomed, std::string("GFX_ZOOM=1"), std::string("GFX_ZOOM=1.25"));
    auto program = home.start({"--cpu"}, zoomed);
    const auto window = program_window();
    ASSERT_TRUE(window) << program.standard_error();
    tmux_test::run_command(
        fmt::format("DISPLAY={} xdotool windowsize --sync {} {} {}", server_->display(), *window, w, h));
    XWindowAttributes attrs;
    ASSERT_TRUE(eventually([&] {
      return XGetWindowAttributes(reader_, *window, &attrs) && attrs.width == w && attrs.height == h;
    }));
    ASSERT_TRUE(first_frame_drawn(program)) << program.standard_error();
    keyboard(*window, "ctrl+a", url);
    keyboard(*window, "Tab", "admin");
    keyboard(*window, "Tab", "pw");
    const auto sent = std::chrono::steady_clock::now();
    keyboard(*window, "Return");

    // Once the rows below the password input show neither the empty status
    // line nor "connecting...", they are those of the screen built here with
    // the refusal: the window's attempt counted any number of milliseconds
    // up to the time it had.
    const LoginLook idle(pages::login::LoginForm::Idle{}, url, w, h);
    const LoginLook connecting(pages::login::LoginForm::SigningIn{}, url, w, h);
    const auto below = [&](const std::vector<std::uint32_t>& pixels) {
      return std::string(
          reinterpret_cast<const char*>(pixels.data() + std::ptrdiff_t(idle.below_password) * w),
          (pixels.size() - std::size_t(idle.below_password) * w) * sizeof(std::uint32_t));
    };
    const std::regex counted(R"(after \d+ ms)");
    const bool counts = std::regex_search(text, counted);
    const auto with = [&](long ms) {
      return std::regex_replace(text, counted, fmt::format("after {} ms", ms));
    };
    std::vector<std::size_t> looks;  // the hash of each count's rows, from 0 ms on
    std::optional<long> shown;
    EXPECT_TRUE(eventually(
        [&] {
          const auto got = read_back(*window, w, h);
          if (got.size() != idle.pixels.size() || below(got) == below(idle.pixels) ||
              below(got) == below(connecting.pixels))
            return false;
          const std::size_t hash = std::hash<std::string>{}(below(got));
          const auto most = counts ? std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - sent)
                                         .count()
                                   : 0;
          for (long ms = 0; !shown && ms <= most; ++ms) {
            if (std::size_t(ms) == looks.size())
              looks.push_back(std::hash<std::string>{}(below(LoginLook(with(ms), url, w, h).pixels)));
            if (looks[std::size_t(ms)] == hash) shown = ms;
          }
          return shown.has_value();
        },
        kReadBackPause))
        << "the window's status line shows no form of: " << text;
    ASSERT_TRUE(shown);

    // There the cause ends the status line above the button, both inside the window.
    const LoginLook look(with(*shown), url, w, h);
    float cause_y = -1, connect_y = -1;
    gfx::scene::resolve::resolve_scene(*look.scene, {0, 0, float(w) / 10, float(h) / 20}, 0.1f,
                                       [&](gfx::scene::resolve::DrawOp&& op, const auto&) {
                                         const auto* t = std::get_if<gfx::scene::resolve::ops::Text>(&op);
                                         if (t && std::string_view(t->text).ends_with(r.cause))
                                           cause_y = t->pos.y;
                                         if (t && t->text == "connect") connect_y = t->pos.y;
                                       });
    EXPECT_GE(cause_y, 0.0f);
    EXPECT_GT(connect_y, cause_y);
    EXPECT_LE(connect_y + 1.0f, float(h) / 20);

    kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.standard_error();
  }
}

TEST_F(ProgramInWindow, DrawsOnTheCpuWhenOnlyASoftwareGpuIsPresent) {
  const auto icd = lavapipe();
  if (!icd) GTEST_SKIP() << "no Vulkan driver (scripts/setup.sh installs mesa-vulkan-drivers)";
  FakeOrvex server;
  ClientHome home(kBinary);
  auto e = env();
  e.push_back("VK_ICD_FILENAMES=" + *icd);
  auto program = home.start({"--url", server.server.url()}, e);
  EXPECT_TRUE(
      program.wait_for_error("gfx: renderer unavailable (only a software Vulkan device can present to the "
                             "window), trying fallback\n"))
      << program.standard_error();
  EXPECT_TRUE(program.wait_for_error("gfx: renderer: cpu (software raster)\n")) << program.standard_error();
  EXPECT_TRUE(program_window());
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(), 0) << program.standard_error();
}

TEST_F(ProgramInWindow, TheGpuWindowShowsTheDashboard) {
  const auto icd = lavapipe();
  if (!icd) GTEST_SKIP() << "no Vulkan driver (scripts/setup.sh installs mesa-vulkan-drivers)";
  FakeOrvex server;
  (void)without_new_alerts(server);
  ClientHome home(kBinary);
  auto e = env();
  e.push_back("VK_ICD_FILENAMES=" + *icd);
  auto program =
      home.start({"--gpu", "--url", server.server.url(), "--user", "admin", "--pass", "secret"}, e);
  EXPECT_TRUE(program.wait_for_error("gfx: renderer: gpu (vulkan)\n")) << program.standard_error();
  const auto window = program_window();
  ASSERT_TRUE(window) << program.standard_error();
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(reader_, *window, &attrs));
  const int w = attrs.width, h = attrs.height;

  // The CPU renderer's picture of the same dashboard; edges of rounded
  // shapes are anti-aliased differently, everything away from edges agrees
  // within 2 per channel, but for the rows where the header's shapes abut
  // with one colour on both sides (an edge the reference cannot show): 4.
  Expected expected(w, h);
  ASSERT_TRUE(expected.ready && expected.scene);
  const auto want = gfx::image::bands::render_scene_to_pixels(*expected.scene, w, h);
  pixel_compare::Difference d;
  eventually(
      [&] {
        d = pixel_compare::compare(read_back(*window, w, h), want, w, h);
        return d.interior <= 4;
      },
      kReadBackPause);
  EXPECT_LE(d.interior, 4) << "of " << w << "x" << h;
  std::cout << "gpu dashboard vs cpu: interior " << d.interior << ", any " << d.any << "\n";
  kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(), 0) << program.standard_error();
}

TEST_F(ProgramInWindow, FailsWithStatusOneWhenNoWindowCanBeShown) {
  ClientHome home(kBinary);
  {
    auto e = env();
    e.push_back("VK_ICD_FILENAMES=/nonexistent/orvex-no-driver.json");
    auto gpu = home.start({"--gpu"}, e);
    EXPECT_EQ(gpu.wait(), 1);
    EXPECT_TRUE(
        gpu.standard_error().starts_with("orvexfe: window backend: window: Failed to create instance: "))
        << gpu.standard_error();
  }
  {
    auto headless = home.start({"--cpu"}, {"SDL_VIDEODRIVER=x11"});
    EXPECT_EQ(headless.wait(), 1);
    EXPECT_TRUE(headless.standard_error().starts_with("orvexfe: window backend: window: "))
        << headless.standard_error();
  }
}

}  // namespace
}  // namespace orvexfe::testkit
