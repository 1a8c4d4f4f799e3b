// The packages pages: the card grid's columns and rows, the card texts,
// version groups, the file rows, the notices, and removing a version
// through the real worker (the exact request, the reloads, a cut-off
// detail).

#include "orvexfe/pages/packages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"
#include "support/recording_server.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace pages = orvexfe::pages;
namespace pkg = orvexfe::pages::packages;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::last_toast;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;
using El = ui::element::Element<app::Msg>;

namespace {

// Checks the packages pages at two levels. Most tests build cards, rows and pages directly from
// hand-filled data and compare outlines, sizes, colours and keys. The flow tests at the end run a
// PageScreen against a FakeOrvex server, click through regions found by key, and compare the
// requests the server saw. Answers arrive there some time after a click, so those tests wait for a
// state with until or wait_for before they look at the screen or the requests.
TEST(CardGrid, Columns) {
  struct Case {
    float width, card;
    std::size_t columns;
  };
  const float nan = std::nanf("");
  // Columns are width divided by card width, rounded down, with at least one: 100 / 34 = 2.9 gives
  // 2, and 20 / 34 gives 1. A card width below 1 or NaN counts as 1, so 10 / 0.5 gives 10 and not
  // 20. A NaN or negative width gives one column, and a quotient too large for size_t gives its
  // maximum.
  for (const Case& c : std::vector<Case>{{100, 34, 2},
                                         {20, 34, 1},
                                         {10, 0.5f, 10},
                                         {68, 34, 2},
                                         {-5, 34, 1},
                                         {nan, 34, 1},
                                         {10, nan, 10},
                                         {1e30f, 1, std::numeric_limits<std::size_t>::max()}})
    EXPECT_EQ(pages::grid_columns(c.width, c.card), c.columns) << c.width << " / " << c.card;
}

TEST(CardGrid, RowsAreClosedWithSpacers) {
  ui::FrameArena arena;
  const auto grid_of = [&](std::size_t n, float width) {
    std::vector<El> cards;
    // Each card's text is its index, so the outline shows the order in which the grid placed them.
    for (std::size_t i = 0; i < n; ++i) cards.push_back(El::text(arena, std::to_string(i)));
    return pages::card_grid(arena, width, 34, 1, std::move(cards));
  };
  // Width 100 with cards of 34 makes two columns, so five cards fill rows of 2, 2 and 1.
  const auto grid = grid_of(5, 100);
  const auto rows = grid.node().children();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(outline(grid.node()), "0 | 1 | 2 | 3 | 4");
  const auto last = rows[2].children();
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].width, Size::fill(1.0f));
  // The spacer takes the same share of the width as a card, which keeps the lone last card at
  // column width instead of stretching it over the row. Its height of 0 adds nothing to the row.
  EXPECT_EQ(last[1].kind, ui::element::ElementKind::Spacer);
  EXPECT_EQ(last[1].width, Size::fill(1.0f));
  EXPECT_EQ(last[1].height, Size::fixed(0.0f));
  EXPECT_TRUE(grid_of(0, 100).node().children().empty());
  // The three cards are followed by 4093 spacers here; without the cap, the row would be padded to
  // the huge column count that this width yields.
  EXPECT_EQ(grid_of(3, 1e30f).node().children()[0].children().size(), 4096u);  // capped, not endless
}

TEST(PackageCard, Texts) {
  ui::FrameArena arena;
  const app::App a{std::nullopt};
  api::PackageSummary p;
  p.name = "tool";
  p.versions = 3;
  auto card = pkg::package_card(arena, a.theme(), p);
  EXPECT_EQ(outline(card.node()), "tool | no description | 3 versions · 0 targets | ");
  const auto& title = card.node().children()[0].children();
  // Without a latest version, the name is the title row's sole child and keeps its automatic
  // width. With one, the name fills the row and the version chip follows it.
  ASSERT_EQ(title.size(), 1u);  // no chip
  EXPECT_EQ(title[0].width, Size::automatic());
  // The targets line keeps a height of one row even when there are no targets.
  EXPECT_EQ(card.node().children()[3].height, Size::fixed(1.0f));

  p.description = "a tool";
  p.latest_version = "2.0";
  p.targets = {std::string(14, 'a'), std::string(14, 'b')};  // 30 bytes joined
  card = pkg::package_card(arena, a.theme(), p);
  EXPECT_EQ(outline(card.node()),
            "tool | 2.0 | a tool | 3 versions · 2 targets | " + p.targets[0] + ", " + p.targets[1]);
  EXPECT_EQ(card.node().children()[0].children()[0].width, Size::fill(1.0f));
  EXPECT_EQ(card.node().children()[3].height, Size::fixed(1.0f));
  // One more byte makes 14 + 2 + 15 = 31 with the ", " between the targets, and the line grows
  // from one row to two.
  p.targets[1] += "b";
  EXPECT_EQ(pkg::package_card(arena, a.theme(), p).node().children()[3].height, Size::fixed(2.0f));
}

// Leaves the kind at its default, which the artifact rows show as "bin".
api::PackageArtifact artifact(std::string version, std::string target) {
  api::PackageArtifact f;
  f.version = std::move(version);
  f.target = std::move(target);
  f.sha256 = "0123456789abcdef";
  f.uploaded_at = "2024-05-01T12:34:56Z";
  f.size = 1536;
  return f;
}

TEST(VersionGroups, FirstAppearanceOrderAndExactLatest) {
  api::PackageDetail d;
  // The two versions alternate, so grouping has to gather artifacts that are not neighbours while
  // keeping the order in which the versions first appear.
  d.artifacts = {artifact("1.0.0", "a"), artifact("2.0", "b"), artifact("1.0.0", "c"), artifact("2.0", "d")};
  // Writes each group as version, "*" if it is the latest, ":" and the targets run together. It
  // groups d again at each call, so changes made to d in between take effect.
  const auto shape = [&] {
    std::string out;
    for (const auto& g : pkg::version_groups(d)) {
      out += std::string(g.version) + (g.latest ? "*" : "") + ":";
      for (const auto* f : g.artifacts) out += f->target;
      out += " ";
    }
    return out;
  };
  EXPECT_EQ(shape(), "1.0.0:ac 2.0:bd ");
  d.latest_version = "1.0";  // a prefix is not the version
  EXPECT_EQ(shape(), "1.0.0:ac 2.0:bd ");
  d.latest_version = "2.0";
  EXPECT_EQ(shape(), "1.0.0:ac 2.0*:bd ");
  d.artifacts.clear();
  EXPECT_EQ(shape(), "");
}

TEST(ArtifactRow, WideAndCompactTexts) {
  struct Case {
    const char* what;
    std::uint64_t size;
    std::string uploaded, sha;
    bool compact;
    std::string want;
  };
  // Sizes step by 1024 and stop at GB: 5 << 40 bytes are 5 * 1024 = 5120.0 GB, 1023 stays in bytes
  // and 1024 becomes 1.0 KB. The upload time is cut to 16 bytes and the hash to 12; shorter values
  // stay whole. In the last case the two-byte character starts at offset 15 in the time and 11 in
  // the hash, so 15 and 11 bytes remain.
  const std::vector<Case> cases{
      {"wide", 5ull << 40, "2024-05-01T12:34:56Z", "0123456789abcdef", false,
       "bin | x86 | 5120.0 GB | 2024-05-01T12:34 | 0123456789ab | remove"},
      {"compact", 1023, "2024-05-01T12:34", "abc", true,
       "x86 | bin | remove | 1023 B · 2024-05-01T12:34 · abc"},
      // byte 16 and byte 12 fall inside two-byte characters: cut back before them
      {"multi-byte", 1024, "2024-05-01T12:3\u00e9Z", "0123456789a\u00e9f", false,
       "bin | x86 | 1.0 KB | 2024-05-01T12:3 | 0123456789a | remove"},
  };
  for (const Case& c : cases) {
    ui::FrameArena arena;
    const app::App a{std::nullopt};
    api::PackageArtifact f = artifact("1.0", "x86");
    f.size = c.size;
    f.uploaded_at = c.uploaded;
    f.sha256 = c.sha;
    const auto row = pkg::artifact_row(arena, a, "p", f, c.compact);
    EXPECT_EQ(outline(row.node()), c.want) << c.what;
    // The key joins package, version and target, and it is the same in the wide and the compact
    // layout.
    const Node* remove = find_key(row.node(), key_id("package-artifact-remove", "p:1.0:x86"));
    ASSERT_NE(remove, nullptr) << c.what;
    const auto* ask = orvexfe::testkit::click_kind<app::Msg::AskDeleteVersion>(*remove);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->target, "x86");
  }
}

// The match is exact, case included: "bin" is muted, while "Bin" gets the accent colour like
// "apk".
TEST(ArtifactRow, KindColour) {
  const app::App a{std::nullopt};
  for (const auto& [kind, colour] : std::vector<std::pair<std::string, gfx::Color>>{
           {"bin", a.theme().muted()}, {"Bin", a.theme().accent()}, {"apk", a.theme().accent()}}) {
    ui::FrameArena arena;
    api::PackageArtifact f = artifact("1.0", "x86");
    f.kind = kind;
    const auto row = pkg::artifact_row(arena, a, "p", f, false);
    const Node& label = row.node().children()[0].children()[1];
    EXPECT_EQ(orvexfe::testkit::text_of(label), kind);
    EXPECT_EQ(label.text_color, colour) << kind;
  }
}

TEST(PackagePages, NoticesHeaderAndConfirmation) {
  ui::FrameArena arena;
  app::App a{std::nullopt};
  EXPECT_EQ(outline(pkg::packages_page(arena, a, 100).node()),
            "No packages published | publish with: orvex pkg publish <name> <binary> --version 1.0.0");
  EXPECT_EQ(outline(pkg::package_page(arena, a, "p", false).node()),
            "Loading package | fetching published versions");

  // Indexing the map creates the detail entry, and its presence alone turns the loading notice
  // into the page. No latest version is set yet, so the header shows "-" and no group is marked
  // latest.
  a.package_details["p"].artifacts = {artifact("1.0", "x86"), artifact("1.0", "arm")};
  std::string shown = outline(pkg::package_page(arena, a, "p", false).node());
  EXPECT_TRUE(shown.starts_with("p | - | install: orvex pkg install p | 1.0 | bin | x86")) << shown;
  EXPECT_EQ(shown.find("latest"), std::string::npos);
  a.package_details["p"].latest_version = "1.0";
  // The pending reference is what makes the page ask; the question names the target, because
  // version 1.0 exists for two of them.
  a.package_version_pending_delete = app::PackageVersionRef{"p", "1.0", "arm"};
  shown = outline(pkg::package_page(arena, a, "p", false).node());
  EXPECT_TRUE(shown.starts_with("p | 1.0 | install: orvex pkg install p | 1.0 | latest | bin | x86"))
      << shown;
  EXPECT_NE(shown.find("delete p 1.0 (arm)?"), std::string::npos) << shown;
}

TEST(PackagesPage, NarrowPageHasOneCardPerRow) {
  ui::FrameArena arena;
  app::App a{std::nullopt};
  a.packages.resize(3);
  a.packages[0].name = "a";
  a.packages[1].name = "b";
  a.packages[2].name = "c";
  const auto rows_at = [&](float width) {
    const auto page = pkg::packages_page(arena, a, width);
    // The scroll area's child is the grid, so this counts rows of cards. Three cards in three rows
    // mean one column, and in two rows they mean two.
    return page.node().get_if<ui::element::ScrollData>()->child->children().size();
  };
  EXPECT_EQ(rows_at(59), 3u);
  EXPECT_EQ(rows_at(100), 2u);
}

// A package with version 1.0 published for two targets, one needing encoding.
void publish(FakeOrvex& server) {
  // Sets the detail answer alone; the list that open_package waits for comes from the fake server
  // itself.
  server.set(
      "GET /api/packages/p",
      R"({"success":true,"data":{"name":"p","latest_version":"1.0","artifacts":[)"
      R"({"version":"1.0","target":"x86","sha256":"ab","size":3,"executable_name":"p","uploaded_at":"now"},)"
      R"({"version":"1.0","target":"a b/c","sha256":"cd","size":4,"executable_name":"p","uploaded_at":"now"}]}})");
}

void open_package(PageScreen& s) {
  s.app().update({app::Msg::SelectTopTab{app::TopTab::Packages}});
  // The package's card has to be on the page before its region can be clicked, so the list is
  // awaited first.
  s.until([](const app::App& a) { return !a.packages.empty(); });
  s.click_region(key_id("package-open", "p"));
  // ASSERT_TRUE leaves the function with a plain return, so this helper has to return void.
  ASSERT_TRUE(std::holds_alternative<app::page::Package>(s.app().page));
}

TEST(PackagesFlow, RemoveOneTargetOfAVersion) {
  FakeOrvex server;
  publish(server);
  PageScreen s(120, 40, &server);
  open_package(s);
  s.until([](const app::App& a) { return a.package_details.contains("p"); });
  EXPECT_TRUE(s.shows("install: orvex pkg install p")) << s.screen();

  s.click_region(key_id("package-artifact-remove", "p:1.0:x86"));
  s.click_region(key_id("package-artifact-remove", "p:1.0:a b/c"));  // replaces the first
  EXPECT_TRUE(s.shows("delete p 1.0 (a b/c)?")) << s.screen();
  EXPECT_FALSE(s.shows("delete p 1.0 (x86)?"));
  // Answering "no" withdraws the question, and the removal below starts again from the row's
  // button.
  s.click_word("no");
  EXPECT_FALSE(s.shows("delete p 1.0")) << s.screen();

  s.settle();  // the stats loads of the first status are over
  // Empties the record, so that the exact comparison below sees just the requests caused by the
  // removal. Requests still running at this point would land in it, hence the settle before.
  server.reset();
  s.click_region(key_id("package-artifact-remove", "p:1.0:a b/c"));
  s.click_word("yes");
  // Waits for at least three requests, then compares the full list: the delete comes first,
  // followed by the reloads of the detail and of the list. In the query, "a b/c" becomes
  // a%20b%2Fc.
  ASSERT_TRUE(server.wait_for([](const auto& rs) { return rs.size() >= 3; }));
  EXPECT_EQ(server.seen(), (std::vector<std::string>{"DELETE /api/packages/p/versions/1.0?target=a%20b%2Fc",
                                                     "GET /api/packages/p", "GET /api/packages"}));
  s.until([](const app::App& a) {
    return !toasts(a).empty() &&
           last_toast(a) == std::make_pair(ToastLevel::Success, std::string("version deleted"));
  });
}

TEST(PackagesFlow, CutOffDetailKeepsLoading) {
  FakeOrvex server;
  // The body stops in the middle of a key, so it is not valid JSON. The failure shows up as an
  // error toast, and the page stays at its loading notice.
  server.set("GET /api/packages/p", R"({"success":true,"data":{"name":"p","arti)");
  PageScreen s(120, 40, &server);
  open_package(s);
  s.until([](const app::App& a) { return !toasts(a).empty() && last_toast(a).first == ToastLevel::Error; });
  EXPECT_TRUE(s.shows("Loading package")) << s.screen();
}

}  // namespace
