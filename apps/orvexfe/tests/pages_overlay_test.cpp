// The overlays above the page, run by the real runtime against the fake
// server and read from the terminal's cell grid: which layers a rebuild
// holds and in what order, where the clicks go while a modal or the toasts
// are up, and odd viewports and toast lists.

#include "orvexfe/pages/overlay.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "orvexfe/pages/root.hpp"
#include "page_screen.hpp"
#include "test_support/nan.hpp"
#include "ui/element/id.hpp"

namespace app = orvexfe::app;
namespace pages = orvexfe::pages;
using app::Msg;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::PageScreen;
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
    EXPECT_EQ(layers(a, w, h), (Layers{"page", "palette", "stats", "toasts"})) << w << "x" << h;
  }
  // The runtime lays out and lowers the same at a zero-sized viewport.
  PageScreen s(0, 0);
  s.app().update(Msg{Msg::OpenPalette{}});
  s.app().update(Msg{Msg::ToggleStats{}});
  s.app().toasts.push(ToastLevel::Info, "hello");
  EXPECT_TRUE(s.refresh());
}
