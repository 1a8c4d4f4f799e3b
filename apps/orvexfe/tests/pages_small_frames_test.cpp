// What the user must see or reach in the smallest frames the client is made
// for (terminals of 64 x 20 and 80 x 17, a window of 640 x 480 pixels) and
// in the reference ones: a confirmation opens whole in view, a dialog keeps
// its title row and its buttons on screen and scrolls its body between them,
// and Tab reaches every control of a dialog. The pages run in the real
// runtime against the fake server; what counts is what the frame shows and
// what a click or a key there does.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "gfx/scene/resolve.hpp"
#include "page_screen.hpp"
#include "text/space.hpp"
#include "ui/element/id.hpp"

namespace app = orvexfe::app;
using app::Msg;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::Viewport;
using ui::element::key_id;

namespace {

const Viewport kFrames[] = {{64, 20, true},
                            {80, 17, true},
                            {80, 24, true},
                            {64, 24, false},
                            {80, 30, false}};  // 640 x 480 and 800 x 600 pixels

std::string frame_name(const Viewport& f) {
  return f.cells ? fmt::format("{}x{} cells", f.width, f.height)
                 : fmt::format("{}x{} pixels", f.width * 10, f.height * 20);
}

// Pages on the fake server in the frame `f`.
struct FrameScreen : PageScreen {
  FrameScreen(const Viewport& f, FakeOrvex& server) : PageScreen(f.width, f.height, &server) {
    if (!f.cells) in_window(orvexfe::testkit::kWindowCell);
  }
};

// Whole on screen: the region's visible part is a row high at least (a
// region is cut to the Scroll that shows it) and inside the frame; sizes in
// a window's cells are a hair from whole numbers.
bool on_screen(const PageScreen& s, std::uint64_t id, const Viewport& f) {
  constexpr float hair = 0.01f;
  const auto r = s.region(id);
  return r && r->h >= 1.0f - hair && r->y >= -hair && r->y + r->h <= f.height + hair && r->x >= -hair &&
         r->x + r->w <= f.width + hair;
}

// Whether `text` is drawn whole inside the frame and inside every clip it
// is drawn under: the rows drawn there, read in drawing order (a wrapped
// text is drawn a row at a time).
bool drawn(const PageScreen& s, std::string_view text, const Viewport& f) {
  std::string shown;
  gfx::scene::resolve::resolve_scene(
      s.scene(), {0, 0, f.width, f.height}, 0.1f, [&](gfx::scene::resolve::DrawOp&& op, const auto& clip) {
        const auto* t = std::get_if<gfx::scene::resolve::ops::Text>(&op);
        if (t && t->pos.y >= clip.rect.y - 0.01f && t->pos.y + 1.0f <= clip.rect.y + clip.rect.h + 0.01f)
          shown.append(text::trim(t->text)).append(" ");
      });
  return shown.find(text) != std::string::npos;
}

// Brings the region into view with the wheel over the page, as a user
// would, when it is out of sight.
void wheel_to(PageScreen& s, std::uint64_t id, const Viewport& f) {
  for (int i = 0; i < 20 && !on_screen(s, id, f); ++i)
    s.frame({gfx::input::InputEvent::Wheel{false, {f.width / 2, f.height / 2}, {0.0f, 3.0f}}});
}

// The lists whose actions ask first: twelve upstreams, "grafana" first, and
// a package of one file (the fake server's binaries of "web" serve as they
// are).
void lists_that_ask(FakeOrvex& server) {
  std::string upstreams = R"({"id":"grafana","domains":["g.lan"],"target":"http://h:1"})";
  for (int i = 2; i <= 12; ++i)
    upstreams += fmt::format(R"(,{{"id":"up{}","domains":["u{}.lan"],"target":"http://h:{}"}})", i, i, i);
  server.set("GET /api/external-upstreams", R"({"success":true,"data":[)" + upstreams + "]}");
  server.set(
      "GET /api/packages/p",
      R"({"success":true,"data":{"name":"p","latest_version":"1.0","artifacts":[{"version":"1.0",)"
      R"("target":"x86_64","kind":"bin","size":3,"executable_name":"p","sha256":"ab","uploaded_at":"now"}]}})");
}

// A secret bound to ten services.
void ten_bindings(FakeOrvex& server) {
  std::string bindings;
  for (int i = 0; i < 10; ++i)
    bindings +=
        fmt::format(R"({}{{"service_id":"svc{}","secret_id":"k","inject_as":"K{}"}})", i ? "," : "", i, i);
  server.set("GET /api/services/web/secrets", R"({"success":true,"data":[)" + bindings + "]}");
}

// A secret that one service takes under two names: "web" has k as K and as KEY.
void bound_twice(FakeOrvex& server) {
  server.set("GET /api/services/web/secrets",
             R"({"success":true,"data":[{"service_id":"web","secret_id":"k","inject_as":"K"},)"
             R"({"service_id":"web","secret_id":"k","inject_as":"KEY"}]})");
}

void open_secrets(PageScreen& s, std::size_t bindings = 10) {
  s.app().update(Msg{Msg::SelectTopTab{app::TopTab::Secrets}});
  s.until([bindings](const app::App& a) { return !a.secrets.empty() && a.bindings.size() >= bindings; });
  s.app().toasts.items.clear();
  s.refresh();
}

// One page with a confirmation: how to get there, its destructive action,
// its question and an element of the page beneath (where the action is in
// a dialog, one the dialog stands over).
struct Confirmed {
  const char* what;
  std::function<void(PageScreen&)> open;
  std::uint64_t action;
  std::string question;
  std::uint64_t landmark;
};

std::vector<Confirmed> confirmed_pages() {
  using app::ServiceTab;
  return {
      {"upstreams: remove",
       [](PageScreen& s) {
         s.app().update(Msg{Msg::SelectTopTab{app::TopTab::Upstreams}});
         s.until([](const app::App& a) { return a.upstreams.size() == 12; });
       },
       key_id("upstream-remove", std::string("grafana")), "remove upstream grafana?",
       key_id("upstream-remove", std::string("grafana"))},
      {"binaries: delete",
       [](PageScreen& s) {
         s.app().update(Msg{Msg::OpenService{"web"}});
         s.app().update(Msg{Msg::SelectServiceTab{ServiceTab::Binaries}});
         s.until([](const app::App& a) { return a.binaries.contains("web"); });
       },
       key_id("artifact-delete", std::string("b1")), "delete binary b1?",
       key_id("artifact-delete", std::string("b1"))},
      {"package: remove",
       [](PageScreen& s) {
         s.app().update(Msg{Msg::OpenPackage{"p"}});
         s.until([](const app::App& a) { return a.package_details.contains("p"); });
       },
       key_id("package-artifact-remove", std::string("p:1.0:x86_64")), "delete p 1.0 (x86_64)?",
       key_id("package-artifact-remove", std::string("p:1.0:x86_64"))},
      {"secrets: delete from the value view",
       [](PageScreen& s) {
         open_secrets(s);
         s.app().update(Msg{Msg::OpenSecretValue{"k"}});
       },
       key_id("sec-value-delete"), "delete secret k? it detaches from every service",
       key_id("secret-row", std::string("k"))},
  };
}

// Whether the frame shows the page's question and both answers whole.
bool asking(const PageScreen& s, const Confirmed& page, const Viewport& f) {
  return on_screen(s, key_id("confirm-yes"), f) && on_screen(s, key_id("confirm-no"), f) &&
         drawn(s, page.question, f);
}

// The deletions the server was asked for so far.
std::size_t deletions_seen(const FakeOrvex& server) {
  std::size_t n = 0;
  for (const std::string& seen : server.seen()) n += seen.starts_with("DELETE ");
  return n;
}

TEST(SmallFrames, AConfirmationOpensWholeInView) {
  FakeOrvex server;
  lists_that_ask(server);
  ten_bindings(server);
  for (const Viewport& f : kFrames) {
    for (const Confirmed& page : confirmed_pages()) {
      SCOPED_TRACE(fmt::format("{} at {}", page.what, frame_name(f)));
      FrameScreen s(f, server);
      page.open(s);
      s.app().toasts.items.clear();
      s.refresh();
      wheel_to(s, page.action, f);
      ASSERT_TRUE(on_screen(s, page.action, f)) << s.screen();
      s.click_region(page.action);
      s.frame();  // past the window's glide to the new place
      EXPECT_TRUE(on_screen(s, key_id("confirm-yes"), f)) << s.screen();
      EXPECT_TRUE(on_screen(s, key_id("confirm-no"), f)) << s.screen();
      EXPECT_TRUE(drawn(s, page.question, f)) << s.screen();
    }
  }
}

// A confirmation keeps its question and both answers in view until it is
// answered: six wheel notches up or down, over the top, the middle or the
// foot of the page, and a window shrunk to the frame from 960 x 720 pixels
// (a terminal from 160 x 48) with the question open leave them on screen,
// "yes" keeps the focus, and Enter answers what the user reads. Escape
// gives the page back as the user had it.
TEST(SmallFrames, AConfirmationStaysInViewUntilAnswered) {
  FakeOrvex server;
  lists_that_ask(server);
  ten_bindings(server);
  const auto deletions = [&] { return deletions_seen(server); };
  for (const Viewport& f : kFrames) {
    for (const Confirmed& page : confirmed_pages()) {
      for (const bool shrunk : {false, true}) {
        SCOPED_TRACE(fmt::format("{} at {}{}", page.what, frame_name(f), shrunk ? ", shrunk to it" : ""));
        const Viewport start = shrunk ? (f.cells ? Viewport{160, 48, true} : Viewport{96, 36, false}) : f;
        FrameScreen s(start, server);
        // The page with the action in view, as the user has it.
        const auto to_action = [&] {
          page.open(s);
          s.app().toasts.items.clear();
          s.refresh();
          wheel_to(s, page.action, start);
          ASSERT_TRUE(on_screen(s, page.action, start)) << s.screen();
        };
        const auto ask = [&] {
          s.click_region(page.action);
          s.frame();
        };
        const auto wheel = [&](float y, float notch) {
          for (int i = 0; i < 6; ++i)
            s.frame({gfx::input::InputEvent::Wheel{false, {f.width / 2, y}, {0.0f, notch}}});
        };
        ASSERT_NO_FATAL_FAILURE(to_action());
        const std::optional<gfx::Rect> where = s.region(page.landmark);
        ask();
        if (shrunk) {
          s.resize(f.width, f.height);
          s.frame();
          EXPECT_TRUE(asking(s, page, f)) << s.screen();
        } else {
          // The wheel over the top of the page, then Escape: the page is
          // back as the user had it.
          wheel(4.0f, 3.0f);
          EXPECT_TRUE(asking(s, page, f)) << s.screen();
          s.key(gfx::input::Key::Escape);
          ASSERT_FALSE(s.region(key_id("confirm-yes")));
          EXPECT_EQ(s.region(page.landmark), where) << s.screen();
          ASSERT_NO_FATAL_FAILURE(to_action());
          ask();
        }
        for (const float y : {4.0f, f.height / 2, f.height - 4})
          for (const float notch : {-3.0f, 3.0f}) {
            wheel(y, notch);
            EXPECT_TRUE(asking(s, page, f)) << "wheel at row " << y << " by " << notch << "\n" << s.screen();
          }
        EXPECT_EQ(s.focus(), key_id("confirm-yes"));
        const std::size_t before = deletions();
        s.key(gfx::input::Key::Enter);
        EXPECT_TRUE(server.wait_for([&](const auto&) { return deletions() > before; }));
      }
    }
  }
}

// A confirmation opened in a terminal of 80 x 17 (a window of 640 x 480
// pixels) keeps its question and both answers on screen while the frame
// shrinks below the smallest the pages are made for, the page giving way
// first: to 80 x 12, 64 x 12 and 80 x 10 cells (640 x 400, 600 x 420 and
// 560 x 360 pixels), and in the window six wheel notches over the page at
// 640 x 400; Enter then answers what the user reads.
TEST(SmallFrames, AConfirmationStaysInViewAsTheFrameShrinks) {
  struct Shrink {
    const char* what;
    Viewport start;
    std::vector<Viewport> sizes;
  };
  const Shrink shrinks[] = {
      {"terminal", {80, 17, true}, {{80, 12, true}, {64, 12, true}, {80, 10, true}}},
      {"window", {64, 24, false}, {{64, 20, false}, {60, 21, false}, {56, 18, false}, {64, 20, false}}},
  };
  FakeOrvex server;
  lists_that_ask(server);
  ten_bindings(server);
  for (const Shrink& shrink : shrinks) {
    for (const Confirmed& page : confirmed_pages()) {
      SCOPED_TRACE(fmt::format("{} in the {}", page.what, shrink.what));
      FrameScreen s(shrink.start, server);
      page.open(s);
      s.app().toasts.items.clear();
      s.refresh();
      wheel_to(s, page.action, shrink.start);
      ASSERT_TRUE(on_screen(s, page.action, shrink.start)) << s.screen();
      s.click_region(page.action);
      s.frame();
      for (const Viewport& f : shrink.sizes) {
        SCOPED_TRACE(frame_name(f));
        s.resize(f.width, f.height);
        s.frame();
        EXPECT_TRUE(asking(s, page, f)) << s.screen();
      }
      // At the last size the wheel over the top, the middle and the foot
      // of the page leaves the question where it is.
      const Viewport f = shrink.sizes.back();
      for (const float y : {1.0f, f.height / 2, f.height - 2})
        for (int i = 0; i < 6; ++i)
          s.frame({gfx::input::InputEvent::Wheel{false, {f.width / 2, y}, {0.0f, 3.0f}}});
      EXPECT_TRUE(asking(s, page, f)) << s.screen();
      EXPECT_EQ(s.focus(), key_id("confirm-yes"));
      const std::size_t before = deletions_seen(server);
      s.key(gfx::input::Key::Enter);
      EXPECT_TRUE(server.wait_for([&](const auto&) { return deletions_seen(server) > before; }));
    }
  }
}

// Each secret dialog in each frame: its title row ("esc close") and its
// buttons are on screen whole, however tall its body.
TEST(SmallFrames, EveryDialogKeepsItsTitleAndButtonsOnScreen) {
  FakeOrvex server;
  ten_bindings(server);
  struct Open {
    std::string_view key;
    std::vector<Msg> open;  // with what makes the submit button live
    std::vector<std::string_view> buttons;
  };
  const Open dialogs[] = {
      {"secret-add",
       {Msg{Msg::OpenAddSecret{}}, Msg{Msg::SetSecretId{"id"}}, Msg{Msg::SetSecretValue{"v"}}},
       {"sec-cancel", "sec-add"}},
      {"secret-value",
       {Msg{Msg::OpenSecretValue{"k"}}, Msg{Msg::SetReplacementValue{"v2"}}},
       {"sec-value-delete", "sec-value-rename", "sec-value-close", "sec-value-save"}},
      {"secret-attach",
       {Msg{Msg::OpenAttachForSecret{"k"}}, Msg{Msg::SetAttachService{"web"}}},
       {"att-cancel", "att-add"}},
      {"secret-rename",
       {Msg{Msg::OpenRenameSecret{"k"}}, Msg{Msg::SetNewSecretId{"k2"}}},
       {"sec-rename-cancel", "sec-rename"}},
  };
  for (const Viewport& f : kFrames) {
    FrameScreen s(f, server);
    open_secrets(s);
    for (const Open& d : dialogs) {
      SCOPED_TRACE(fmt::format("{} at {}", d.key, frame_name(f)));
      for (const Msg& m : d.open) s.app().update(Msg(m));
      s.frame();
      EXPECT_TRUE(on_screen(s, key_id(d.key, "close"), f)) << s.screen();
      for (const std::string_view button : d.buttons)
        EXPECT_TRUE(on_screen(s, key_id(button), f)) << button << "\n" << s.screen();
      s.app().update(Msg{Msg::CloseSecretDialog{}});
    }
  }
}

// The value view of a secret bound to ten services, at 80 x 17 cells and
// 640 x 480 pixels: "delete" and "rename" stay on screen, and Tab reaches
// them, by way of the last binding's "detach", which the body scrolls into
// view. A click on "rename" opens the rename dialog; one on "delete" asks
// on the page, in view.
TEST(SmallFrames, TheValueViewOfTenBindingsKeepsDeleteAndRenameInReach) {
  FakeOrvex server;
  ten_bindings(server);
  const std::uint64_t last = key_id("sec-detach", "svc9", "k", "K9");
  const std::uint64_t remove = key_id("sec-value-delete"), rename = key_id("sec-value-rename");
  for (const Viewport& f : {kFrames[1], kFrames[3]}) {
    SCOPED_TRACE(frame_name(f));
    FrameScreen s(f, server);
    open_secrets(s);
    const auto open_value = [&] {
      s.app().update(Msg{Msg::OpenSecretValue{"k"}});
      s.frame();
    };
    open_value();
    EXPECT_TRUE(on_screen(s, remove, f)) << s.screen();
    EXPECT_TRUE(on_screen(s, rename, f)) << s.screen();

    std::vector<std::string> visits;
    for (int i = 0; i < 20 && s.focus() != rename; ++i) {
      s.key(gfx::input::Key::Tab);
      if (s.focus() == last) {
        visits.push_back("last detach");
        EXPECT_TRUE(on_screen(s, last, f)) << s.screen();
      }
      if (s.focus() == remove) visits.push_back("delete");
      if (s.focus() == rename) visits.push_back("rename");
    }
    EXPECT_EQ(visits, (std::vector<std::string>{"last detach", "delete", "rename"}));

    s.click_region(rename);
    EXPECT_EQ(s.app().secret_dialog, app::SecretDialog::Rename);
    EXPECT_EQ(s.app().rename_form.old_id, "k");
    s.app().update(Msg{Msg::CloseSecretDialog{}});
    open_value();
    s.click_region(remove);
    s.frame();
    EXPECT_EQ(s.app().secret_dialog, app::SecretDialog::None);
    EXPECT_EQ(s.app().secret_pending_delete, std::optional<std::string>("k"));
    EXPECT_TRUE(on_screen(s, key_id("confirm-yes"), f)) << s.screen();
  }
}

// The value view of a secret that one service takes under two names, in
// every frame: Tab from the top goes round every control once, each on
// screen when it has the focus, both "detach" buttons apart and "delete",
// "rename" and "close" among them; Shift+Tab goes round the other way.
TEST(SmallFrames, TabGoesRoundTheValueViewOfAServiceBoundTwice) {
  FakeOrvex server;
  bound_twice(server);
  const std::vector<std::pair<std::string, std::uint64_t>> ring = {
      {"esc close", key_id("secret-value", "close")},
      {"reveal", key_id("sec-value-reveal")},
      {"detach K", key_id("sec-detach", "web", "k", "K")},
      {"detach KEY", key_id("sec-detach", "web", "k", "KEY")},
      {"new value", key_id("sec-value-new")},
      {"delete", key_id("sec-value-delete")},
      {"rename", key_id("sec-value-rename")},
      {"close", key_id("sec-value-close")}};
  std::vector<std::string> forward, backward;
  for (int round = 0; round < 2; ++round)
    for (const auto& control : ring) forward.push_back(control.first);
  for (auto control = ring.rbegin() + 1; control != ring.rend(); ++control)
    backward.push_back(control->first);
  backward.push_back(ring.back().first);

  for (const Viewport& f : kFrames) {
    SCOPED_TRACE(frame_name(f));
    FrameScreen s(f, server);
    open_secrets(s, 2);
    s.app().update(Msg{Msg::OpenSecretValue{"k"}});
    s.frame();
    const auto walk = [&](gfx::input::Modifiers mods, std::size_t steps) {
      std::vector<std::string> visits;
      for (std::size_t i = 0; i < steps; ++i) {
        s.key(gfx::input::Key::Tab, mods);
        const auto focus = s.focus();
        const auto at = std::ranges::find_if(ring, [&](const auto& c) { return focus == c.second; });
        visits.push_back(at == ring.end() ? "elsewhere" : at->first);
        if (focus) {
          EXPECT_TRUE(on_screen(s, *focus, f)) << visits.back() << "\n" << s.screen();
        }
      }
      return visits;
    };
    EXPECT_EQ(walk({}, forward.size()), forward);
    EXPECT_EQ(walk({.shift = true}, backward.size()), backward);
  }
}

}  // namespace
