// The pages in terminal cells with the client's own proportional face, as
// the program builds them: texts laid out side by side keep the cells the
// terminal draws them in, titles of any script take their cells, filled
// buttons keep their labels, and what moves or fades in leaves no stray
// characters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
using orvexfe::testkit::PageScreen;
using Msg = app::Msg;

namespace {

PageScreen with_font(float width, float height) {
  return PageScreen(width, height, app::App::with_font(app::App(std::nullopt)));
}

api::ServiceStatus service(std::string id, std::string name) {
  api::ServiceStatus s = orvexfe::testkit::managed_service(std::move(id));
  s.name = std::move(name);
  return s;
}

TEST(PagesLook, TextsSideBySideKeepTheirCells) {
  PageScreen s = with_font(120, 30);
  api::ServiceStatus web = service("web", "web");
  web.running = false;
  s.app().services = {web};
  s.app().log_lines["web"] = {{"", "info", "line-0", "service=api"}};
  api::Release release;
  release.id = "r1";
  release.status = "active";
  s.app().releases["web"] = {release, release};
  api::PackageArtifact file;
  file.version = "1.0";
  file.target = "x86_64-linux";
  s.app().package_details["p"].artifacts = {file};

  struct Case {
    app::Page page;
    std::string want;
  };
  const std::vector<Case> cases{
      {app::page::Service{"web", app::ServiceTab::Logs}, "info   line-0 service=api"},
      {app::page::Service{"web", app::ServiceTab::Overview}, "stopped  down"},
      {app::page::Service{"web", app::ServiceTab::Releases}, "rollback to previous"},
      {app::page::Package{"p"}, "bin x86_64-linux"},
  };
  for (const Case& c : cases) {
    s.app().page = c.page;
    s.refresh();
    EXPECT_TRUE(s.shows(c.want)) << c.want << "\n" << s.screen();
  }
}

TEST(PagesLook, ServiceTitleTakesItsCells) {
  // The state chip follows the title after the gap and the chip's dot,
  // whatever the bytes of the title's script.
  PageScreen s = with_font(120, 20);
  for (const std::string name : {"web", "caf\u00e9-\u00fc", "\u6570\u636e-api"}) {
    s.app().services = {service("web", name)};
    s.app().page = app::page::Service{"web", {}};
    s.refresh();
    EXPECT_TRUE(s.shows(name + "  running")) << name << "\n" << s.screen();
  }
}

TEST(PagesLook, ToastTextsStayClearOfOutlines) {
  PageScreen s = with_font(120, 20);
  s.app().toasts.push(ui_components::toast::ToastLevel::Info, "t: m");
  s.app().toasts.push(ui_components::toast::ToastLevel::Error,
                      "second toast message, long enough to wrap onto a second line of the card");
  s.refresh();
  for (const char* text : {"t: m", "second toast message", "second line of the card"}) {
    const std::string line = s.line_with(text);
    ASSERT_FALSE(line.empty()) << text << "\n" << s.screen();
    EXPECT_EQ(line.find("\u2500"), std::string::npos) << text << "\n" << s.screen();
  }
}

TEST(PagesLook, MovingPillLeavesTheLabelsAlone) {
  PageScreen s = with_font(120, 20);
  s.app().services = {service("web", "web")};
  s.app().page = app::page::Service{"web", app::ServiceTab::Env};
  s.refresh();
  const std::string labels =
      "\u2302 overview  \u203a logs  \u2637 env  \u223f metrics  \u25a3 releases  \u25ad binaries";
  ASSERT_TRUE(s.shows(labels)) << s.screen();
  // The frames while the pill moves from "env" to "releases".
  s.app().update({Msg::SelectServiceTab{app::ServiceTab::Releases}});
  for (const float after : {0.01f, 0.05f, 0.1f}) {
    s.frame_alone({}, after);
    EXPECT_TRUE(s.shows(labels)) << after << "\n" << s.screen();
  }
}

}  // namespace
