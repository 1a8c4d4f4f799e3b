// The apps page: the version order, choosing the newest Android APK, which
// packages count as apps, the page's layout and rows, and the page with the
// real worker (details asked for every Android package, a name opening the
// package page).

#include "orvexfe/pages/apps.hpp"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace apps = orvexfe::pages::apps;
using orvexfe::testkit::click_kind;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;

namespace {

// Turns an ordering into a sign, so the tables can state the expected result as text and a failure
// prints something readable.
std::string order_text(std::strong_ordering o) { return o < 0 ? "<" : o > 0 ? ">" : "="; }

// Versions are compared component by component between the dots. Two components that both fit an
// unsigned 64-bit number compare by value, so "1.10" is above "1.9" and "02" equals "2". Otherwise
// both compare as bytes: 18446744073709551616 is one too large, and as text its "1" comes before
// "9". When one version runs out first it is the lower, so "1.2" is below "1.2.0".
TEST(VersionOrder, Table) {
  struct Case {
    std::string a, b, want;
  };
  for (const Case& c : std::vector<Case>{
           {"1.10", "1.9", ">"},
           {"1.02", "1.2", "="},
           {"1.a", "1.9", ">"},  // bytes: "a" after "9"
           {"1.2", "1.2.0", "<"},
           {"+5", "5", "="},
           {"++5", "5", "<"},  // not a number: "+" before "5"
           {"+", "5", "<"},
           {"-5", "5", "<"},
           {"18446744073709551615", "9", ">"},  // the largest 64-bit value is a number
           {"18446744073709551616", "9", "<"},  // one more is text
           {"", "", "="},
           {"", "0", "<"},
           {"1.", "1", ">"},  // a trailing empty component
           {"1..2", "1.0.2", "<"},
           {"2.0", "10.0", "<"},
           {"rc2", "rc10", ">"},
       }) {
    EXPECT_EQ(order_text(apps::compare_versions(c.a, c.b)), c.want) << c.a << " vs " << c.b;
    // Each pair is also compared the other way round and must give the opposite sign, with equal
    // staying equal. An order that broke this could make the choice of the newest APK depend on
    // the list's order.
    const std::string reverse = c.want == "<" ? ">" : c.want == ">" ? "<" : "=";
    EXPECT_EQ(order_text(apps::compare_versions(c.b, c.a)), reverse) << c.b << " vs " << c.a;
  }
}

// The word has to stand at the start and in lower case. "android" alone counts as well as
// "android-arm64", while "x-android" does not.
TEST(AndroidTarget, Table) {
  for (const auto& [target, android] : std::vector<std::pair<std::string, bool>>{{"android", true},
                                                                                 {"android-arm64", true},
                                                                                 {"androi", false},
                                                                                 {"Android-arm64", false},
                                                                                 {"linux-x64", false},
                                                                                 {"", false},
                                                                                 {"x-android", false}})
    EXPECT_EQ(apps::is_android_target(target), android) << target;
}

// An artifact that counts as an Android APK unless a test overrides its target or kind. Its 1536
// bytes read as "1.5 KB", which tells it from artifacts whose size a test has changed.
api::PackageArtifact apk(std::string version, std::string target = "android-arm64",
                         std::string kind = "apk") {
  api::PackageArtifact f;
  f.version = std::move(version);
  f.target = std::move(target);
  f.kind = std::move(kind);
  f.size = 1536;
  f.uploaded_at = "2025-03-01T12:34:56Z";
  return f;
}

// An artifact needs both an Android target and the exact kind "apk". A version is split at the
// dash: the main parts decide first, so "2.0.1-beta" beats "2.0.0". For equal main parts no suffix
// beats a suffix, and two suffixes compare as bytes, which puts "rc2" above "rc10". On a full tie
// the later artifact wins.
TEST(LatestApk, Table) {
  struct Case {
    const char* what;
    std::vector<api::PackageArtifact> artifacts;
    int want;  // index into artifacts, -1 for none
  };
  const std::vector<Case> cases{
      {"none", {}, -1},
      {"only other kinds and targets",
       {apk("9.0", "android-arm64", "APK"), apk("9.0", "linux-x64"), apk("9.0", "androi"),
        apk("9.0", "Android-arm64"), apk("9.0", "android-arm64", "bin")},
       -1},
      {"bare android target", {apk("1.0", "linux-x64"), apk("0.1", "android")}, 1},
      {"numeric components", {apk("1.10.0"), apk("1.9.0")}, 0},
      {"release beats its beta", {apk("3.1"), apk("3.1-beta")}, 0},
      {"release beats its beta, either order", {apk("3.1-beta"), apk("3.1")}, 1},
      {"suffixes by byte order", {apk("2.0.0-rc10"), apk("2.0.0-rc2")}, 1},
      {"a newer beta beats an older release", {apk("2.0.0"), apk("2.0.1-beta")}, 1},
      {"equal versions: the later one", {apk("1.0"), apk("1.0", "android-x86")}, 1},
      {"empty and odd versions still order", {apk("abc"), apk(""), apk("1.0"), apk("-"), apk("1.0-")}, 0},
      {"a lone dash is an empty main part and suffix", {apk("-"), apk("")}, 1},
  };
  for (const Case& c : cases) {
    // The result points into the vector passed in and is compared by address, so the test tells
    // two artifacts of equal version apart. The pointer is good for as long as that vector is left
    // unchanged.
    const api::PackageArtifact* got = apps::latest_android_apk(c.artifacts);
    if (c.want < 0)
      EXPECT_EQ(got, nullptr) << c.what;
    else
      EXPECT_EQ(got, &c.artifacts[static_cast<std::size_t>(c.want)]) << c.what;
  }
}

api::PackageSummary package(std::string name, std::vector<std::string> targets) {
  api::PackageSummary p;
  p.name = std::move(name);
  p.targets = std::move(targets);
  return p;
}

// A state without packages and one whose packages all miss the Android target show the same
// notice. The targets used here are near misses, a cut-off word and a capital letter.
TEST(AppsPage, EmptyWithoutAndroidPackages) {
  ui::FrameArena arena;
  app::App a{std::nullopt};
  EXPECT_EQ(outline(apps::view(arena, a, 100, false).node()),
            "No apps published | publish one with: just publish-apk <pkg> <version>");
  a.packages = {package("tool", {"linux-x64", "androi", "Android-arm64"})};
  EXPECT_EQ(outline(apps::view(arena, a, 100, false).node()),
            "No apps published | publish one with: just publish-apk <pkg> <version>");
}

// Rows are sorted by name and "tool" is left out for want of an Android target. A row reads
// "loading…" both when no details have come (alpha) and when they hold no Android APK (mid).
TEST(AppsPage, SortedRowsHeaderAndWidth) {
  ui::FrameArena arena;
  app::App a{std::nullopt};
  a.packages = {package("zeta", {"android-arm64"}), package("tool", {"linux-x64"}),
                package("alpha", {"linux-x64", "android"}), package("mid", {"android-x86"})};
  a.package_details["zeta"].artifacts = {apk("1.9.0"), apk("1.10.0")};
  a.package_details["mid"].artifacts = {apk("1.0", "linux-x64")};  // loaded, no Android APK
  // The newest artifact gets a size of its own, so "900 B" in the outline proves that size and
  // version come from the same artifact.
  a.package_details["zeta"].artifacts[1].size = 900;

  const auto wide = apps::view(arena, a, 100, false);
  EXPECT_EQ(outline(wide.node()),
            "app | latest | size | uploaded | alpha | loading… | mid | loading… | zeta | 1.10.0 | 900 B | "
            "2025-03-01T12:34 | android");
  const auto& centred = wide.node().children();
  ASSERT_EQ(centred.size(), 3u);
  // The table is the middle of three children, with one on either side to centre it. Its width is
  // the page's less 2, held between 1 and 72: 100 gives 72, 60 gives 58, and 2 would give 0 but
  // stays at 1.
  EXPECT_EQ(centred[1].width, Size::fixed(72.0f));
  EXPECT_EQ(apps::view(arena, a, 60, false).node().children()[1].width, Size::fixed(58.0f));

  // The compact form drops the column titles and puts size and upload time together in one text
  // after the platform.
  const auto compact = apps::view(arena, a, 2, true);
  EXPECT_EQ(compact.node().children()[1].width, Size::fixed(1.0f));
  EXPECT_EQ(outline(compact.node()),
            "alpha | loading… | mid | loading… | zeta | 1.10.0 | android | 900 B · 2025-03-01T12:34");

  const Node* open = find_key(wide.node(), key_id("app-open", "zeta"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(click_kind<app::Msg::OpenPackage>(*open)->name, "zeta");
  EXPECT_TRUE(open->bold);
}

// Sizes under 1024 stay in bytes, and 1536 / 1024 gives "1.5 KB". The upload time is cut after 16
// bytes, which ends it at the minute, and a shorter text stays whole. In the last case the two
// bytes of "é" are the 16th and 17th, so the cut moves back to 15.
TEST(AppRow, SizesAndUploadCuts) {
  struct Case {
    std::uint64_t size;
    std::string uploaded, want;
  };
  for (const Case& c : std::vector<Case>{
           {1536, "2025-03-01T12:34:56Z", "p | 2.0 | 1.5 KB | 2025-03-01T12:34 | android"},
           {900, "today", "p | 2.0 | 900 B | today | android"},
           {0, "2025-03-01T12:3\u00e9Z", "p | 2.0 | 0 B | 2025-03-01T12:3 | android"},  // no split character
       }) {
    ui::FrameArena arena;
    const app::App a{std::nullopt};
    api::PackageDetail detail;
    detail.artifacts = {apk("2.0")};
    detail.artifacts[0].size = c.size;
    detail.artifacts[0].uploaded_at = c.uploaded;
    EXPECT_EQ(outline(apps::app_row(arena, a, package("p", {"android"}), &detail, false).node()), c.want);
  }
}

// The list mixes two Android packages with one that is not, in an order that is not alphabetical,
// to show which details are asked for and in what order.
TEST(AppsFlow, ListLoadsAndroidDetailsAndNamesOpenPackages) {
  FakeOrvex server;
  server.set("GET /api/packages",
             R"({"success":true,"data":[{"name":"zeta","versions":1,"targets":["android-arm64"]},)"
             R"({"name":"tool","versions":1,"targets":["linux-x64","androi"]},)"
             R"({"name":"alpha","versions":2,"targets":["android"]}]})");
  // 1.9 comes first and 1.10 second, so neither taking the first artifact nor comparing the
  // versions as plain text would pick the right one.
  server.set("GET /api/packages/zeta",
             R"({"success":true,"data":{"name":"zeta","artifacts":[)"
             R"({"version":"1.9","target":"android-arm64","sha256":"a","size":1536,"executable_name":"z",)"
             R"("uploaded_at":"2025-03-01T12:34:56Z","kind":"apk"},)"
             R"({"version":"1.10","target":"android-arm64","sha256":"b","size":2048,"executable_name":"z",)"
             R"("uploaded_at":"2025-03-02T08:00:00Z","kind":"apk"}]}})");
  server.set("GET /api/packages/alpha", R"({"success":true,"data":{"name":"alpha","artifacts":[]}})");
  PageScreen s(120, 30, &server);
  s.settle();
  s.until(
      [](const app::App& a) { return a.resource_stats.contains("web") && a.resource_stats.contains("db"); });
  server.reset();

  s.app().update({app::Msg::SelectTopTab{app::TopTab::Apps}});
  // Both details must be in the state before the requests are read, as the last of them may
  // otherwise still be on its way.
  s.until([](const app::App& a) {
    return a.package_details.contains("zeta") && a.package_details.contains("alpha");
  });
  std::vector<std::string> package_requests;  // the first poll's requests may still be arriving
  for (const std::string& r : server.seen())
    if (r.starts_with("GET /api/packages")) package_requests.push_back(r);
  // The details follow the list and keep the server's order, zeta before alpha, although the page
  // sorts its rows. No request is made for "tool".
  EXPECT_EQ(package_requests, (std::vector<std::string>{"GET /api/packages", "GET /api/packages/zeta",
                                                        "GET /api/packages/alpha"}));
  EXPECT_NE(s.line_with("zeta").find("1.10"), std::string::npos) << s.screen();
  // 2048 bytes read as "2.0 KB" and belong to 1.10, while the older 1.9 would show "1.5 KB".
  EXPECT_NE(s.line_with("zeta").find("2.0 KB"), std::string::npos) << s.screen();
  // The server has answered for alpha with no artifacts, and the row still reads "loading…", as it
  // does before an answer.
  EXPECT_NE(s.line_with("alpha").find("loading…"), std::string::npos) << s.screen();
  EXPECT_FALSE(s.shows("tool")) << s.screen();

  server.reset();
  s.click_region(key_id("app-open", "zeta"));
  // The click changes the page at once, before the server has answered. The details are then asked
  // for again, although the apps page had already loaded them.
  const auto* shown = std::get_if<app::page::Package>(&s.app().page);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->name, "zeta");
  ASSERT_TRUE(server.wait_for([](const auto& rs) { return !rs.empty(); }));
  EXPECT_EQ(server.seen().front(), "GET /api/packages/zeta");
  EXPECT_TRUE(s.shows("install: orvex pkg install zeta")) << s.screen();
}

}  // namespace
