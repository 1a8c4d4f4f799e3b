// The overlays above the page, run by the real runtime against the fake
// server and read from the terminal's cell grid: which layers a rebuild
// holds and in what order, where the clicks go while a modal or the toasts
// are up, and odd viewports and toast lists.

#include "orvexfe/pages/overlay.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "gfx/scene/resolve.hpp"
#include "orvexfe/pages/root.hpp"
#include "page_screen.hpp"
#include "test_support/nan.hpp"
#include "ui/element/id.hpp"

namespace app = orvexfe::app;
namespace pages = orvexfe::pages;
using app::Msg;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::Viewport;
using ui::element::ElementKind;
using ui::element::key_id;
using ui::element::Node;
using ui_components::toast::ToastLevel;

namespace {

// What each layer of the rebuilt root is, bottom to top.
std::vector<std::string> layers(const app::App& a, float width, float height) {
  ui::FrameArena arena;
  const auto root = pages::root_view_untimed({arena, a, width, height, a.theme()});
  EXPECT_EQ(root.node().kind, ElementKind::Layers);
  std::vector<std::string> out;
  for (const Node& layer : root.node().children()) {
    if (out.empty())
      out.emplace_back(layer.kind == ElementKind::Column ? "page" : "?");
    else if (layer.key == key_id("palette-modal", "scrim"))
      out.emplace_back("palette");
    else if (layer.key == key_id("stats-modal", "scrim"))
      out.emplace_back("stats");
    else
      out.emplace_back(layer.any_layer ? "toasts" : "?");
  }
  return out;
}

// The dashboard of the fake server's two services, nothing open above it.
struct Screen {
  FakeOrvex server;
  PageScreen s{100, 30, &server};

  Screen() {
    s.until([](const app::App& a) { return a.services.size() == 2; });
    s.app().toasts.items.clear();
    s.refresh();
  }
  app::App& a() { return s.app(); }
  std::vector<std::string> shown() { return layers(a(), 100, 30); }
};

using Layers = std::vector<std::string>;

}  // namespace

TEST(Overlay, NothingOpenLeavesThePageAlone) {
  Screen x;
  EXPECT_EQ(x.shown(), Layers{"page"});
  EXPECT_TRUE(x.s.shows("Web")) << x.s.screen();
}

TEST(Overlay, ToastCloseIconBeatsTheOpenPalette) {
  Screen x;
  x.a().update(Msg{Msg::OpenPalette{}});
  x.a().toasts.push(ToastLevel::Info, "first notice");
  x.a().toasts.push(ToastLevel::Error, "second notice");
  x.s.refresh();
  EXPECT_EQ(x.shown(), (Layers{"page", "palette", "toasts"}));
  EXPECT_TRUE(x.s.shows("web  ·  run")) << x.s.screen();
  EXPECT_TRUE(x.s.shows("db  ·  stop")) << x.s.screen();
  EXPECT_TRUE(x.s.shows("first notice")) << x.s.screen();
  EXPECT_TRUE(x.s.shows("second notice")) << x.s.screen();

  const std::uint64_t first = x.a().toasts.items[0].id;
  const std::uint64_t second = x.a().toasts.items[1].id;
  x.s.click_region(key_id("toast-x", first));
  ASSERT_EQ(x.a().toasts.items.size(), 1u);
  EXPECT_EQ(x.a().toasts.items[0].id, second);
  // The palette saw nothing: no close from a click outside it, no activation.
  EXPECT_TRUE(x.a().palette.open);
  EXPECT_TRUE(std::holds_alternative<app::page::Services>(x.a().page));
  EXPECT_FALSE(x.s.shows("first notice")) << x.s.screen();
  EXPECT_EQ(x.shown(), (Layers{"page", "palette", "toasts"}));
}

// Over an open dialog a click on a toast's card reaches neither the dialog
// (no click outside it, which would close it) nor the page; its close icon
// still dismisses it.
TEST(Overlay, ACardOverADialogTakesItsClicksAndItsCloseIconStillWorks) {
  PageScreen s(100, 30);
  s.app().page = app::page::Secrets{};
  s.app().secrets = {orvexfe::api::SecretMeta{"k", "", false, {}, 1}};
  s.app().update(Msg{Msg::OpenRenameSecret{"k"}});
  s.app().toasts.push(ToastLevel::Error, "secret 'DATABASE_URL' already exists");
  s.refresh();
  const std::uint64_t id = s.app().toasts.items.at(0).id;
  const auto card = s.region(key_id("toast", id));
  ASSERT_TRUE(card) << s.screen();
  for (const gfx::Vec2 at : {gfx::Vec2{card->x, card->y}, gfx::Vec2{card->x + 1, card->y + card->h - 1}}) {
    s.frame({gfx::input::InputEvent::MouseDown{at}, gfx::input::InputEvent::MouseUp{at}});
    EXPECT_EQ(s.app().secret_dialog, app::SecretDialog::Rename) << at.x << "," << at.y;
    EXPECT_EQ(s.app().toasts.items.size(), 1u);
  }
  s.click_region(key_id("toast-x", id));
  EXPECT_TRUE(s.app().toasts.items.empty());
  EXPECT_EQ(s.app().secret_dialog, app::SecretDialog::Rename);
}

TEST(Overlay, StatsModalClosesItself) {
  Screen x;
  x.a().update(Msg{Msg::ToggleStats{}});
  x.s.refresh();
  EXPECT_EQ(x.shown(), (Layers{"page", "stats"}));
  EXPECT_TRUE(x.s.shows("runtime stats")) << x.s.screen();
  EXPECT_TRUE(x.s.shows("esc close")) << x.s.screen();

  x.s.click_region(key_id("stats-modal", "close"));  // the "esc close" control
  EXPECT_FALSE(x.a().stats_open);
  EXPECT_FALSE(x.s.shows("runtime stats")) << x.s.screen();
  EXPECT_EQ(x.shown(), Layers{"page"});
}

TEST(Overlay, AModalTakesThePointerFromThePage) {
  struct Case {
    const char* name;
    void (*open)(app::App&);
  };
  const Case cases[] = {
      {"palette", [](app::App& a) { a.update(Msg{Msg::OpenPalette{}}); }},
      {"stats", [](app::App& a) { a.update(Msg{Msg::ToggleStats{}}); }},
  };
  Screen x;
  const bool light = x.a().light;
  for (const Case& c : cases) {
    for (const std::uint64_t target : {key_id("service-card", "web"), key_id("theme-toggle")}) {
      c.open(x.a());
      x.s.refresh();
      ASSERT_EQ(x.shown().size(), 2u) << c.name;
      x.s.click_region(target);
      EXPECT_TRUE(std::holds_alternative<app::page::Services>(x.a().page)) << c.name;
      EXPECT_EQ(x.a().light, light) << c.name;
      // The click outside the panel is the modal's own: it closed.
      EXPECT_EQ(x.shown(), Layers{"page"}) << c.name;
    }
  }
  // With nothing open the same card takes the click.
  x.s.click_region(key_id("service-card", "web"));
  EXPECT_TRUE(std::holds_alternative<app::page::Service>(x.a().page)) << x.s.screen();
}

TEST(Overlay, ToastListChangingBetweenFrames) {
  Screen x;
  x.a().toasts.push(ToastLevel::Info, "first notice");
  x.a().toasts.push(ToastLevel::Info, "second notice");
  x.s.refresh();
  const std::uint64_t first = x.a().toasts.items[0].id;
  const std::uint64_t second = x.a().toasts.items[1].id;
  // The first goes before the click on its close icon of the last frame arrives.
  x.a().toasts.dismiss(first);
  x.s.click_region(key_id("toast-x", first));
  ASSERT_EQ(x.a().toasts.items.size(), 1u);
  EXPECT_EQ(x.a().toasts.items[0].id, second);
  // All of them go while the layer is up: the next rebuild has no toast layer.
  x.a().toasts.items.clear();
  x.s.refresh();
  EXPECT_EQ(x.shown(), Layers{"page"});
  EXPECT_FALSE(x.s.shows("notice")) << x.s.screen();
}

TEST(Overlay, OddViewportsWithEverythingOpen) {
  for (const auto& [w, h] : {std::pair{kNaN, kNaN}, {0.0f, 0.0f}, {kNaN, 30.0f}, {100.0f, 0.0f}}) {
    app::App a(std::nullopt);  // no services: the palette lists nothing
    a.update(Msg{Msg::OpenPalette{}});
    a.update(Msg{Msg::ToggleStats{}});
    a.toasts.push(ToastLevel::Error, std::string(500, 'x'));
    // No room for a card, no toast layer.
    const Layers want =
        h == 30.0f ? Layers{"page", "palette", "stats", "toasts"} : Layers{"page", "palette", "stats"};
    EXPECT_EQ(layers(a, w, h), want) << w << "x" << h;
    // A dialog's refusal with no room for its card: in the dialog.
    a.update(Msg{Msg::OpenAttachForSecret{"k"}});
    a.update(Msg{Msg::AttachSecret{}});  // no service given
    EXPECT_EQ(layers(a, w, h).size(), want.size() + 1) << w << "x" << h;
  }
  // The runtime lays out and lowers the same at a zero-sized viewport.
  PageScreen s(0, 0);
  s.app().update(Msg{Msg::OpenPalette{}});
  s.app().update(Msg{Msg::ToggleStats{}});
  s.app().toasts.push(ToastLevel::Info, "hello");
  s.app().update(Msg{Msg::OpenAttachForSecret{"k"}});
  s.app().update(Msg{Msg::AttachSecret{}});
  EXPECT_TRUE(s.refresh());
}

namespace {

// The client run by the runtime at a size, in terminal cells or in the
// window's pixels (cells of 10 by 20 pixels, the default zoom).
struct Client {
  ui::runtime::Runtime<app::App> rt;
  gfx::input::FrameInput in;
  gfx::SharedScene scene;
  float time = 0;

  Client(app::App a, float width, float height, bool cells) : rt(std::move(a)) {
    in.viewport = {width, height};
    if (!cells) in.cell_px = orvexfe::testkit::kWindowCell;
  }
  // Frames until every fade is over.
  void draw() {
    for (int i = 0; i < 6; ++i) {
      in.time = time += 0.1f;
      scene = rt.frame(in);
    }
  }
  std::optional<gfx::Rect> region(std::uint64_t id) const {
    for (const auto& r : rt.regions())
      if (r.id == id) return r.rect;
    return std::nullopt;
  }
  // Where the first text drawn that starts with `start` stands.
  std::optional<gfx::Vec2> text_at(std::string_view start) const {
    std::optional<gfx::Vec2> at;
    gfx::scene::resolve::resolve_scene(*scene, {0, 0, in.viewport.w, in.viewport.h}, 0.1f,
                                       [&](gfx::scene::resolve::DrawOp&& op, const auto&) {
                                         const auto* t = std::get_if<gfx::scene::resolve::ops::Text>(&op);
                                         if (!at && t && std::string_view(t->text).starts_with(start))
                                           at = t->pos;
                                       });
    return at;
  }
  // Where the first text drawn in `color` that starts with `start` stands.
  std::optional<gfx::Vec2> text_at(std::string_view start, const gfx::Color& color) const {
    std::optional<gfx::Vec2> at;
    gfx::scene::resolve::resolve_scene(
        *scene, {0, 0, in.viewport.w, in.viewport.h}, 0.1f,
        [&](gfx::scene::resolve::DrawOp&& op, const auto&) {
          const auto* t = std::get_if<gfx::scene::resolve::ops::Text>(&op);
          if (!at && t && t->color == color && std::string_view(t->text).starts_with(start)) at = t->pos;
        });
    return at;
  }
  std::optional<float> text_row(std::string_view start) const {
    const auto at = text_at(start);
    return at ? std::optional(at->y) : std::nullopt;
  }
};

bool overlap(const gfx::Rect& a, const gfx::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

// Five toasts, three of them 100 KB server errors, over a page at terminal
// and window sizes down to 640x480: the cards stay below the header, above
// the key hints, clear of a confirm bar's question and answers and of an
// open dialog's field and buttons; they show the newest that fit.
TEST(Overlay, ToastsKeepClearOfTheFrameTheConfirmBarAndDialogButtons) {
  const Viewport sizes[] = {{56, 20, true},  {80, 24, true},  {100, 30, true}, {160, 48, true},
                            {64, 24, false}, {80, 30, false}, {128, 40, false}};
  struct Case {
    const char* what;
    void (*open)(app::App&);
    std::vector<std::uint64_t> guarded;  // regions no card may touch
    const char* text;                    // a text no card may touch
  };
  const Case cases[] = {
      {"dashboard", [](app::App&) {}, {}, nullptr},
      {"upstream removal",
       [](app::App& a) {
         a.page = app::page::Upstreams{};
         a.upstreams = {{"u1", {}, "http://h:1", "http", true}, {"u2", {}, "http://h:2", "http", true}};
         a.update(Msg{Msg::AskRemoveUpstream{"u1"}});
       },
       {key_id("confirm-yes"), key_id("confirm-no")},
       "remove upstream u1?"},
      {"secret rename",
       [](app::App& a) {
         a.page = app::page::Secrets{};
         a.secrets = {orvexfe::api::SecretMeta{"k", "", false, {}, 1}};
         a.update(Msg{Msg::OpenRenameSecret{"k"}});
         a.update(Msg{Msg::SetNewSecretId{"DATABASE_URL"}});
       },
       {key_id("sec-new-id"), key_id("sec-rename-cancel"), key_id("sec-rename")},
       "rename k"},
  };
  const std::string server_error(100 * 1024, 'e');
  using Pushes = std::vector<const char*>;  // "E": the server error
  for (const Viewport& size : sizes) {
    for (const Case& c : cases) {
      for (const Pushes& pushes :
           {Pushes{"E", "saving", "E", "E", "upstream u3 added"}, Pushes{"saving", "E", "E", "added", "E"}}) {
        SCOPED_TRACE(fmt::format("{} at {}x{} {}, newest {}", c.what, size.width, size.height,
                                 size.cells ? "cells" : "pixels", pushes.back()));
        app::App a(std::nullopt);
        c.open(a);
        for (const char* t : pushes)
          a.toasts.push(*t == 'E' ? ToastLevel::Error : ToastLevel::Info, *t == 'E' ? server_error : t);
        const std::string hint(pages::hint_text(a.page, size.width < pages::kCompactWidth).substr(0, 8));
        Client client(std::move(a), size.width, size.height, size.cells);
        client.draw();

        const auto header = client.region(key_id("theme-toggle"));
        const auto hint_row = client.text_row(hint);
        const auto text_row = c.text ? client.text_row(c.text) : std::nullopt;
        ASSERT_TRUE(header && hint_row);
        // In the smallest window the upstreams page scrolls, its bar below the fold.
        if (size.height >= 30) {
          ASSERT_EQ(text_row.has_value(), c.text != nullptr);
        }
        std::size_t shown = 0;
        for (const auto& toast : client.rt.app().toasts.items) {
          const auto card = client.region(key_id("toast", toast.id));
          if (!card) continue;
          ++shown;
          EXPECT_GE(card->y, header->y + header->h) << toast.id;
          EXPECT_LE(card->y + card->h, *hint_row) << toast.id;
          if (text_row) {
            EXPECT_FALSE(overlap(*card, {0, *text_row, size.width, 1})) << toast.id;
          }
          for (const std::uint64_t id : c.guarded) {
            const auto guarded = client.region(id);
            ASSERT_TRUE(guarded) << id;
            EXPECT_FALSE(overlap(*card, *guarded)) << toast.id << " over " << id;
          }
        }
        // The cards shown are the newest; over no dialog there is room for one.
        const auto& items = client.rt.app().toasts.items;
        EXPECT_EQ(shown, client.rt.app().toasts_on_screen);
        for (std::size_t i = items.size() - shown; i < items.size(); ++i)
          EXPECT_TRUE(client.region(key_id("toast", items[i].id))) << items[i].id;
        if (c.guarded.empty() || c.text != std::string_view("rename k")) {
          EXPECT_GE(shown, 1u);
        }
      }
    }
  }
}

namespace {

// The secrets page with one dialog open.
struct OpenDialog {
  const char* what;
  void (*open)(app::App&);
  std::vector<std::uint64_t> controls;  // its fields and buttons
  const char* title;
};

app::App secrets_page() {
  app::App a(std::nullopt);
  a.page = app::page::Secrets{};
  a.secrets = {orvexfe::api::SecretMeta{"k", "", false, {}, 1}};
  return a;
}

const OpenDialog open_dialogs[] = {
    {"value view",
     [](app::App& a) { a.update(Msg{Msg::OpenSecretValue{"k"}}); },
     {key_id("sec-value-reveal"), key_id("sec-value-new"), key_id("sec-value-delete"),
      key_id("sec-value-rename"), key_id("sec-value-close")},
     "v1 \u00b7 encrypted"},
    {"rename",
     [](app::App& a) { a.update(Msg{Msg::OpenRenameSecret{"k"}}); },
     {key_id("sec-new-id"), key_id("sec-rename-cancel")},
     "rename k"},
    {"add",
     [](app::App& a) { a.update(Msg{Msg::OpenAddSecret{}}); },
     {key_id("sec-id"), key_id("sec-value"), key_id("sec-auto-inject"), key_id("sec-cancel")},
     "add secret"},
};

}  // namespace

// An open dialog stands where the modal frame puts it, whatever toasts come
// and go: its title and every control keep their places from the frame
// that opened it, with no toast at all, one, three, or five with server
// errors among them, at terminal sizes and in windows down to 640x480; no
// card covers a control.
TEST(Overlay, ADialogStandsStillWhateverTheToasts) {
  const Viewport sizes[] = {{80, 24, true},  {120, 32, true}, {160, 48, true}, {64, 24, false},
                            {80, 30, false}, {96, 36, false}, {128, 40, false}};
  const std::string server_error(2000, 'e');
  using Pushes = std::vector<std::string>;
  const Pushes stacks[] = {{"web stopped"},
                           {"web stopped", "api stopped", "db running"},
                           {server_error, "saving", server_error, server_error, "upstream u3 added"}};
  for (const Viewport& size : sizes) {
    for (const OpenDialog& d : open_dialogs) {
      SCOPED_TRACE(
          fmt::format("{} at {}x{} {}", d.what, size.width, size.height, size.cells ? "cells" : "pixels"));
      app::App a = secrets_page();
      d.open(a);
      Client client(std::move(a), size.width, size.height, size.cells);
      client.draw();
      // Where everything stands with no toast.
      const auto title = client.text_at(d.title);
      ASSERT_TRUE(title);
      std::vector<gfx::Rect> controls;
      for (const std::uint64_t id : d.controls) {
        const auto r = client.region(id);
        ASSERT_TRUE(r) << id;
        controls.push_back(*r);
      }
      for (const Pushes& pushes : stacks) {
        for (const std::string& t : pushes) {
          client.rt.app().toasts.push(t.size() > 100 ? ToastLevel::Error : ToastLevel::Info, t);
          client.draw();  // each toast in a frame of its own, the dialog open throughout
          EXPECT_EQ(client.text_at(d.title), title) << t.substr(0, 20);
          for (std::size_t i = 0; i < d.controls.size(); ++i) {
            EXPECT_EQ(client.region(d.controls[i]), controls[i]) << d.controls[i];
            for (const auto& toast : client.rt.app().toasts.items)
              if (const auto card = client.region(key_id("toast", toast.id))) {
                EXPECT_FALSE(overlap(*card, controls[i])) << toast.id << " over " << d.controls[i];
              }
          }
        }
        // From 120 columns on, three short notices find room beside or below any of them.
        if (pushes.size() == 3 && size.width >= 120) {
          EXPECT_EQ(client.rt.app().toasts_on_screen, 3u);
        }
        client.rt.app().toasts.items.clear();
      }
    }
  }
}

// Five toasts arrive while a dialog leaves room for few or none of them:
// the ones kept waiting run no clock, and each toast is on screen for its
// full five seconds (the frame clock of the runtime), one waiting 10 s too.
TEST(Overlay, EveryToastIsShownForItsWholeTime) {
  for (const bool cells : {true, false}) {
    app::App a = secrets_page();
    a.update(Msg{Msg::OpenSecretValue{"k"}});
    for (int i = 0; i < 5; ++i)
      a.toasts.push(ToastLevel::Error, fmt::format("alert {}: {}", i, std::string(150, 'x')));
    Client client(std::move(a), cells ? 80.0f : 64.0f, 24.0f, cells);
    std::map<std::uint64_t, std::pair<float, float>> on_screen;  // first and last frame time
    for (int frame = 0; frame < 600; ++frame) {
      if (frame == 100) client.rt.app().update(Msg{Msg::CloseSecretDialog{}});  // at 10 s
      client.in.time = client.time += 0.1f;
      client.scene = client.rt.frame(client.in);
      for (const auto& toast : client.rt.app().toasts.items)
        if (client.region(key_id("toast", toast.id))) {
          auto [at, fresh] = on_screen.try_emplace(toast.id, client.time, client.time);
          at->second.second = client.time;
        }
    }
    SCOPED_TRACE(cells ? "80x24" : "640x480");
    EXPECT_TRUE(client.rt.app().toasts.items.empty());
    ASSERT_EQ(on_screen.size(), 5u);
    bool waited = false;
    for (const auto& [id, times] : on_screen) {
      EXPECT_GE(times.second - times.first, ui_components::toast::kToastSeconds - 0.15f) << id;
      waited = waited || times.first >= 10.0f;
    }
    EXPECT_TRUE(waited);  // one toast at least waited for the dialog to close
  }
}

namespace {

// A dialog and how its request is refused: by the check of its submit, or
// by the server (the worker's error for the request the dialog waits for).
struct Refused {
  const char* what;
  void (*open)(app::App&);
  void (*submit)(app::App&);
  bool by_server;
  std::vector<std::uint64_t> controls;  // its fields and buttons
  const char* title;
  bool (*kept)(const app::App&);  // what was typed is still there
  app::FormDialog which;
};

const Refused refusals[] = {
    {"attach",
     [](app::App& a) {
       a.update(Msg{Msg::OpenAttachForSecret{"k"}});
       a.update(Msg{Msg::SetAttachService{"nosuchsvc"}});
     },
     [](app::App& a) { a.update(Msg{Msg::AttachSecret{}}); },
     true,
     {key_id("att-service"), key_id("att-as"), key_id("att-cancel"), key_id("att-add")},
     "attach k",
     [](const app::App& a) { return a.attach_form.service == "nosuchsvc"; },
     app::FormDialog::AttachSecret},
    {"value view's new version",
     [](app::App& a) {
       a.update(Msg{Msg::OpenSecretValue{"k"}});
       a.update(Msg{Msg::SetReplacementValue{"v2"}});
     },
     [](app::App& a) { a.update(Msg{Msg::StoreSecretVersion{}}); },
     true,
     {key_id("sec-value-reveal"), key_id("sec-value-new"), key_id("sec-value-close")},
     "k",
     [](const app::App& a) { return a.secret_dialog == app::SecretDialog::Value; },
     app::FormDialog::SecretValue},
    {"rename",
     [](app::App& a) {
       a.update(Msg{Msg::OpenRenameSecret{"k"}});
       a.update(Msg{Msg::SetNewSecretId{" k "}});
     },
     [](app::App& a) { a.update(Msg{Msg::RenameSecret{}}); },
     false,
     {key_id("sec-new-id"), key_id("sec-rename-cancel"), key_id("sec-rename")},
     "rename k",
     [](const app::App& a) { return a.rename_form.new_id == " k "; },
     app::FormDialog::RenameSecret},
    {"add",
     [](app::App& a) {
       a.update(Msg{Msg::OpenAddSecret{}});
       a.update(Msg{Msg::SetSecretId{"db-url"}});
     },
     [](app::App& a) { a.update(Msg{Msg::CreateSecret{}}); },
     false,
     {key_id("sec-id"), key_id("sec-value")},
     "add secret",
     [](const app::App& a) { return a.secret_form.id == "db-url"; },
     app::FormDialog::AddSecret},
    {"save query",
     [](app::App& a) {
       a.page = app::page::Metrics{};
       a.sql_text = "select 1";
       a.update(Msg{Msg::OpenSaveQuery{}});
       a.update(Msg{Msg::SetQueryName{"  "}});
     },
     [](app::App& a) { a.update(Msg{Msg::SaveQuery{}}); },
     false,
     {key_id("query-save-name"), key_id("query-save-cancel"), key_id("query-save-do")},
     "save query",
     [](const app::App& a) { return a.save_query_open && a.save_query_name == "  "; },
     app::FormDialog::SaveQuery},
};

}  // namespace

// A dialog's request refused while the dialog is open: where its toast has
// room beside or below the panel it shows there; where it has none, the
// dialog shows the refusal in its status line, in the danger colour, the
// moment it comes, and its toast does not wait for the dialog to close.
// Either way the dialog stays open with what was typed, its title and
// controls where they stood.
TEST(Overlay, ARefusalShowsInItsDialogWhereNoToastHasRoom) {
  struct Size {
    Viewport viewport;
    bool room;          // for the attach dialog's refusal
    bool none = false;  // for any dialog's
  };
  const Size sizes[] = {{{80, 14, true}, false, true},
                        {{80, 17, true}, false},
                        {{80, 24, true}, true},
                        {{64, 24, false}, false},
                        {{80, 30, false}, true}};
  for (const Size& size : sizes) {
    const Viewport& vp = size.viewport;
    for (const Refused& r : refusals) {
      SCOPED_TRACE(fmt::format("{} at {}x{} {}", r.what, vp.width, vp.height, vp.cells ? "cells" : "pixels"));
      app::App a = app::App::with_font(secrets_page());
      r.open(a);
      Client client(std::move(a), vp.width, vp.height, vp.cells);
      client.draw();
      ASSERT_TRUE(client.text_at(r.title));
      const auto title = client.text_at("esc close");  // the title row's end
      ASSERT_TRUE(title);
      std::vector<std::optional<gfx::Rect>> controls;
      for (const std::uint64_t id : r.controls) controls.push_back(client.region(id));

      app::App& shown = client.rt.app();
      r.submit(shown);
      if (r.by_server) {
        ASSERT_TRUE(shown.dialog_request);
        shown.handle_event({orvexfe::worker::WorkerEvent::Error{
            orvexfe::api::ApiError::http("/api/secrets", 404), shown.dialog_request->second}});
      }
      ASSERT_TRUE(shown.dialog_refusal);
      const std::string refusal = shown.dialog_refusal->text;
      const std::uint64_t toast = shown.dialog_refusal->toast;
      client.draw();

      // On a card in the toast's colours, or in the dialog's status line
      // (under its title) in the danger colour.
      const bool card = client.region(key_id("toast", toast)).has_value();
      const auto status = client.text_at(refusal, shown.theme().danger());
      EXPECT_NE(card, status.has_value());
      if (std::string_view(r.what) == "attach") {
        EXPECT_EQ(card, size.room);
      }
      if (size.none) {
        EXPECT_FALSE(card);
      }
      if (status) {
        EXPECT_GT(status->y, title->y);
      }
      EXPECT_EQ(client.text_at("esc close"), title);
      for (std::size_t i = 0; i < r.controls.size(); ++i)
        EXPECT_EQ(client.region(r.controls[i]), controls[i]) << r.controls[i];
      EXPECT_TRUE(r.kept(shown));

      // Escape still closes the dialog. Seen in it, the refusal does not
      // come again once the dialog has closed.
      const gfx::input::InputEvent escape = gfx::input::InputEvent::Key{gfx::input::Key::Escape, 0, {}};
      client.in.events = std::span(&escape, 1);
      client.in.time = client.time += 0.1f;
      client.scene = client.rt.frame(client.in);
      client.in.events = {};
      client.draw();
      EXPECT_FALSE(shown.dialog_open(r.which));
      EXPECT_EQ(client.region(key_id("toast", toast)).has_value(), card);
      EXPECT_FALSE(shown.dialog_refusal);
    }
  }
}

// A request refused by the server while its dialog is open: its notice
// ("storing secret …", "renaming secret …") never shows after the refusal,
// and never without it. Where the dialog leaves the notice no room (the add
// dialog at 80x17 and 640x480), it goes with the refusal and after Escape no
// card tells of the request. Where a frame showed it before the refusal came
// (the rename dialog at 640x480, whose refusal's card then takes its room,
// or a wide screen with room for both), it keeps its time and goes before the
// refusal's card.
TEST(Overlay, ARefusedRequestsNoticeNeverFollowsItsRefusal) {
  struct Case {
    const char* what;
    Viewport viewport;
    bool noticed;  // the notice was on screen when the refusal came
  };
  const Case cases[] = {{"add", {80, 17, true}, false},
                        {"add", {64, 24, false}, false},
                        {"rename", {64, 24, false}, true},
                        {"rename", {80, 17, true}, true},
                        {"add", {160, 48, true}, true}};
  const std::string refusal = "secret 'DATABASE_URL' already exists";
  for (const Case& c : cases) {
    const Viewport& vp = c.viewport;
    SCOPED_TRACE(fmt::format("{} at {}x{} {}", c.what, vp.width, vp.height, vp.cells ? "cells" : "pixels"));
    const bool add = std::string_view(c.what) == "add";
    app::App a = app::App::with_font(secrets_page());
    if (add) {
      a.update(Msg{Msg::OpenAddSecret{}});
      a.update(Msg{Msg::SetSecretId{"DATABASE_URL"}});
      a.update(Msg{Msg::SetSecretValue{"v"}});
    } else {
      a.update(Msg{Msg::OpenRenameSecret{"k"}});
      a.update(Msg{Msg::SetNewSecretId{"DATABASE_URL"}});
    }
    Client client(std::move(a), vp.width, vp.height, vp.cells);
    client.draw();
    app::App& shown = client.rt.app();
    shown.update(Msg{add ? Msg{Msg::CreateSecret{}} : Msg{Msg::RenameSecret{}}});
    ASSERT_EQ(shown.toasts.items.size(), 1u);
    const std::uint64_t notice = shown.toasts.items[0].id;
    EXPECT_EQ(shown.toasts.items[0].message,
              add ? "storing secret DATABASE_URL" : "renaming secret k to DATABASE_URL");
    const auto frame = [&](std::span<const gfx::input::InputEvent> events = {}) {
      client.in.events = events;
      client.in.time = client.time += 0.1f;
      client.scene = client.rt.frame(client.in);
      client.in.events = {};
    };
    frame();
    EXPECT_EQ(client.region(key_id("toast", notice)).has_value(), c.noticed);
    ASSERT_TRUE(shown.dialog_request);
    shown.handle_event({orvexfe::worker::WorkerEvent::Error{orvexfe::api::ApiError::api(refusal),
                                                            shown.dialog_request->second}});
    const std::uint64_t refusal_toast = shown.toasts.items.back().id;

    // Twelve seconds of frames from the refusal on, Escape after one: the
    // notice shows only above the refusal's card or beside its dialog.
    const gfx::input::InputEvent escape = gfx::input::InputEvent::Key{gfx::input::Key::Escape, 0, {}};
    for (int i = 0; i < 120; ++i) {
      frame(i == 10 ? std::span(&escape, 1) : std::span<const gfx::input::InputEvent>());
      const auto card = client.region(key_id("toast", notice));
      if (!card) continue;
      EXPECT_TRUE(c.noticed) << "frame " << i;
      const auto refused = client.region(key_id("toast", refusal_toast));
      EXPECT_TRUE(refused ? refused->y > card->y
                          : client.text_at(refusal, shown.theme().danger()).has_value())
          << "frame " << i;
    }
    EXPECT_EQ(shown.secret_dialog, app::SecretDialog::None);
    EXPECT_TRUE(shown.toasts.items.empty());
  }
}
