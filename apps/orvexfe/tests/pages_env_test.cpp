// The environment editor: the one reading of its rows, masking, its
// notices, panel heights and button states, revealing, and saving through
// the real worker (the exact request, failures, a cut-off detail, and a
// save reply that arrives while another service's editor is open).

#include "orvexfe/pages/service/env.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace env = orvexfe::pages::service::env;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::HeldReply;
using orvexfe::testkit::last_toast;
using orvexfe::testkit::managed_service;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using ui::element::key_id;
using ui::element::Node;
using ui::element::Size;

namespace {

using Rows = std::vector<app::EnvRow>;

// The cases run from simple to odd. In the first, " A " trims to "A", the blank key is dropped and
// the third row wins, so one entry is left with the value "3". A key of white space alone is
// dropped even when its value is not empty.
TEST(EnvMap, TrimsSkipsBlankKeysAndKeepsTheLastValue) {
  struct Case {
    Rows rows;
    std::map<std::string, std::string> want;
  };
  const std::vector<Case> cases{
      {{{" A ", "1"}, {"", "2"}, {"A", "3"}}, {{"A", "3"}}},
      {{{"   ", "not empty"}}, {}},
      {{{"\u3000K\t", " v "}, {"\u00a0", "x"}}, {{"K", " v "}}},  // Unicode white space; values untrimmed
      {{{"B", "1"}, {"A", "2"}}, {{"A", "2"}, {"B", "1"}}},
  };
  for (const auto& c : cases) {
    app::EnvView view;
    app::env_map(c.rows, view);
    std::map<std::string, std::string> got;
    // emplace() keeps the first of two equal keys. If the view still held both "A" rows, the map
    // would end with "1" instead of "3" and the case would fail, so a duplicate cannot slip
    // through.
    for (const auto& [k, v] : view) got.emplace(k, v);
    // The message reads rows[0], so each case in this table needs at least one row.
    EXPECT_EQ(got, c.want) << c.rows.size() << " rows, first key \"" << c.rows[0].first << "\"";
  }
}

// Which rows a later row of the same trimmed name replaces: the rows whose
// value the reading above leaves out.
TEST(EnvMap, ARowIsReplacedByALaterOneOfTheSameTrimmedName) {
  struct Case {
    Rows rows;
    // One flag for each row, in row order; true means that a later row takes the name over.
    std::vector<bool> want;
  };
  // A row need not be replaced by its direct neighbour. In the second case both earlier rows are
  // flagged, the last one winning although its name starts with a U+3000 space, because names are
  // compared after trimming.
  const std::vector<Case> cases{
      {{{" A ", "1"}, {"", "2"}, {"A", "3"}}, {true, false, false}},
      {{{"A", "1"}, {"A", "2"}, {"\u3000A", "3"}}, {true, true, false}},
      {{{"", "1"}, {" ", "2"}}, {false, false}},  // blank names are skipped, never replaced
      {{{"B", "1"}, {"A", "2"}}, {false, false}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(app::env_replaced(c.rows), c.want) << c.rows.size() << " rows";
}

// Up to four characters give the same four dots, so an empty value looks like a short one. From
// five on, the first two characters and the count are shown: "abcde" becomes "ab", three dots and
// 5.
TEST(EnvEditor, Masking) {
  EXPECT_EQ(env::masked_value(""), "••••");
  EXPECT_EQ(env::masked_value("abcd"), "••••");
  EXPECT_EQ(env::masked_value("abcde"), "ab••• (5 chars)");
  EXPECT_EQ(env::masked_value("abcdefgh"), "ab••• (8 chars)");
  // Both the cut and the count go by characters. This value has 12 bytes but 6 characters, and its
  // two visible characters take 5 bytes; a cut after two bytes would show only the first.
  EXPECT_EQ(env::masked_value("\u00e9\u4e2d\u00e9\u00e9\u00e9x"), "\u00e9\u4e2d••• (6 chars)");
  EXPECT_EQ(env::masked_value("\u00e9\u00e9\u00e9\u00e9"), "••••");  // 8 bytes, 4 characters
}

// The editor of "web" built on its own from a state without a worker.
struct Editor {
  app::App a{std::nullopt};
  // Every build() of one Editor uses this arena. As a member it outlives the trees a test holds,
  // also when two of them exist at once.
  ui::FrameArena arena;

  Editor() {
    a.services = {managed_service("web")};
    // An entry in the details is what takes the editor past its "fetching service detail…" notice.
    a.details["web"].id = "web";
  }
  // operator[] creates a missing entry, so after details.clear() a call to this puts an empty
  // detail back.
  api::ServiceDetail& detail() { return a.details["web"]; }
  ui::element::Element<app::Msg> build() { return env::env_editor(arena, a, "web"); }
};

// The editor passes three stages: no detail, a detail without rows, and rows made by
// init_env_editor(). The last text begins with the plain heading and not with "unsaved changes",
// since rows just made from the detail do not differ from it.
TEST(EnvEditor, NoticesBeforeTheDetailAndTheRows) {
  Editor e;
  e.a.details.clear();
  EXPECT_EQ(outline(e.build().node()), "Loading | fetching service detail…");
  e.detail().id = "web";
  EXPECT_EQ(outline(e.build().node()), "Loading | preparing editor…");
  e.a.init_env_editor("web");
  EXPECT_TRUE(outline(e.build().node()).starts_with("service env · applies on the next service start"));
}

TEST(EnvEditor, ResetAndSaveNeedChangesAndNoPendingSave) {
  struct Case {
    const char* what;
    Rows rows;
    api::EnvMap saved;
    bool saving;
    bool enabled;
  };
  // What counts is the trimmed map of the rows against the saved one, not the rows themselves. A
  // blank row or a padded " A " therefore changes nothing, while an empty list is a change as soon
  // as something was saved.
  const std::vector<Case> cases{
      {"nothing at all", {}, {}, false, false},
      {"every row deleted", {}, {{"A", "1"}}, false, true},
      {"an empty row alone", {{"  ", ""}}, {}, false, false},
      {"rows as loaded", {{"A", "1"}}, {{"A", "1"}}, false, false},
      {"a padded key as loaded", {{" A ", "1"}}, {{"A", "1"}}, false, false},
      {"a new variable", {{"B", "x"}}, {}, false, true},
      {"a new variable while saving", {{"B", "x"}}, {}, true, false},
  };
  for (const auto& c : cases) {
    Editor e;
    // Assigning even an empty list gives env_rows a value. Left unset, the editor would show its
    // "preparing editor…" notice and have no buttons to find.
    e.a.env_rows = c.rows;
    e.detail().service_env = c.saved;
    e.a.env_saving = c.saving;
    // The tree is kept in a variable because the node pointers found below point into it.
    const auto tree = e.build();
    for (const char* button : {"env-reset", "env-save"}) {
      const Node* node = find_key(tree.node(), key_id(button));
      ASSERT_NE(node, nullptr) << c.what;
      EXPECT_EQ(node->disabled, !c.enabled) << c.what << " " << button;
    }
    EXPECT_FALSE(find_key(tree.node(), key_id("env-add"))->disabled);
    // The heading reports changes even during a save, when the buttons are off. Adding `saving`
    // works because the one saving case also has a change; a saving case without one would need a
    // field of its own.
    const bool changed = c.enabled || c.saving;
    EXPECT_EQ(outline(tree.node()).starts_with("unsaved changes"), changed) << c.what;
    EXPECT_EQ(tree.node().children()[0].children()[0].text_color,
              changed ? e.a.theme().warning() : e.a.theme().muted());
  }
}

// The editor takes three cells a row, for at least one row and at most five: 0 rows give 3, 5 give
// 15, and 8 stay at 15 instead of growing to 24.
TEST(EnvEditor, PanelHeightsAndRowCaps) {
  const auto editor_height = [](std::size_t rows) {
    Editor e;
    e.a.env_rows = Rows(rows, {"K", "v"});
    return find_key(e.build().node(), key_id("env-editor", "web"))->height;
  };
  EXPECT_EQ(editor_height(0), Size::fixed(3.0f));
  EXPECT_EQ(editor_height(1), Size::fixed(3.0f));
  EXPECT_EQ(editor_height(5), Size::fixed(15.0f));
  EXPECT_EQ(editor_height(8), Size::fixed(15.0f));

  Editor e;
  e.a.env_rows = Rows{};
  auto empty = e.build();
  EXPECT_NE(outline(empty.node())
                .find("no service-level variables yet — add one above | secrets (0) | none attached | "
                      "inherited (0 · masked) | none"),
            std::string::npos)
      << outline(empty.node());
  EXPECT_EQ(find_key(empty.node(), key_id("env-inherited", "web"))->height, Size::fixed(1.0f));

  // Two digits with a leading zero make the order by name the order by number, so V00 comes first
  // and V64 is the 65th variable.
  for (int i = 0; i < 70; ++i) e.detail().env_vars[fmt::format("V{:02}", i)] = "value";
  auto full = e.build();
  const Node* inherited = find_key(full.node(), key_id("env-inherited", "web"));
  EXPECT_EQ(inherited->height, Size::fixed(10.0f));
  // The cap limits the rows that are built, while the heading still counts all 70. V64 must be
  // missing from the text below, so at most the first 64 are listed.
  EXPECT_EQ(inherited->get_if<ui::element::ScrollData>()->child->children().size(), env::kMaxInheritedRows);
  EXPECT_NE(outline(full.node()).find("inherited (70 · masked) | V00 | va••• (5 chars) |  show"),
            std::string::npos);
  EXPECT_EQ(outline(full.node()).find("V64"), std::string::npos);
}

// Of the four inherited variables, "A" is left out as the service's own and "S" as bound to a
// secret, which leaves two. The value given for "S" must not appear; its secret's name stands
// there instead.
TEST(EnvEditor, InheritedLeavesOutServiceAndSecretVariables) {
  Editor e;
  e.a.env_rows = Rows{{"A", "1"}};
  e.detail().service_env = {{"A", "1"}};
  e.detail().env_secret_vars = {{"S", "db-pass"}, {"R", "token"}};
  e.detail().env_vars = {{"Z", "zz"}, {"A", "1"}, {"S", "hunter2"}, {"B", "secretive"}};
  e.a.env_revealed.insert("Z");
  const std::string got = outline(e.build().node());
  EXPECT_NE(got.find("secrets (2) | R | secret:token | S | secret:db-pass | inherited (2 · masked) | "
                     "B | se••• (9 chars) |  show | Z | zz |  hide"),
            std::string::npos)
      << got;
  EXPECT_FALSE(env::not_secret_bound(e.detail(), "S"));
  EXPECT_TRUE(env::not_secret_bound(e.detail(), "B"));
}

// No server is involved: the detail and the page are written straight to the state, and
// init_env_editor() is called by hand to make the rows.
TEST(EnvEditor, ShowRevealsUntilAServicePageOpens) {
  PageScreen s(120, 50);
  app::App& a = s.app();
  a.services = {managed_service("web")};
  a.details["web"].env_vars = {{"TOKEN", "abcdefgh"}};
  a.page = app::page::Service{"web", app::ServiceTab::Env};
  a.init_env_editor("web");
  s.refresh();
  EXPECT_NE(s.line_with("TOKEN").find("ab••• (8 chars)"), std::string::npos) << s.screen();
  s.click_word("show");
  EXPECT_NE(s.line_with("TOKEN").find("abcdefgh"), std::string::npos) << s.screen();
  EXPECT_NE(s.line_with("TOKEN").find("hide"), std::string::npos);
  a.update({app::Msg::OpenService{"web"}});
  a.update({app::Msg::SelectServiceTab{app::ServiceTab::Env}});
  s.frame();
  EXPECT_NE(s.line_with("TOKEN").find("ab••• (8 chars)"), std::string::npos) << s.screen();
}

// ---------------------------------------------------------------- saving through the worker

// Opens the service's page and its env tab, and waits for the editor's rows.
void open_env(PageScreen& s, const std::string& id) {
  // Each step waits for what the next one needs: the service list before opening a page, a frame
  // so that the tab is drawn before it is clicked, and the rows, which need the service's detail.
  s.until([](const app::App& a) { return !a.services.empty(); });
  s.app().update({app::Msg::OpenService{id}});
  s.frame();
  s.click_word("env");
  s.until([](const app::App& a) { return a.env_rows.has_value(); });
}

// Gives target and body of each PATCH in order of arrival, so a test can compare exact requests or
// wait for their number.
std::vector<std::string> patches(const FakeOrvex& server) {
  std::vector<std::string> out;
  for (const auto& r : server.server.requests())
    if (r.method == "PATCH") out.push_back(r.target + " " + r.body);
  return out;
}

// "add" puts a row on top, so a new row named as an existing one is the
// one the map leaves out: it says so on the row, in a terminal of 80 x 24
// and a window of 800 x 600 pixels, as long as that is so; renamed, it
// says nothing and "save" sends it.
TEST(EnvSave, ANewRowNamedAsAnOldOneSaysItIsNotSavedUntilRenamed) {
  const std::string_view note = "not saved \u00b7 repeated below";
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "800 x 600 pixels" : "80 x 24 cells");
    FakeOrvex server;
    server.set("GET /api/services/web",
               R"({"success":true,"data":{"id":"web","name":"Web","enabled":true,"running":true,)"
               R"("service_env":{"DB_POOL":"16","RUST_LOG":"info"}}})");
    // 80 columns over 800 pixels and 30 lines over 600 give cells of 10 x 20 pixels.
    PageScreen s(80, window ? 30 : 24, &server);
    if (window) s.in_window(orvexfe::testkit::kWindowCell);
    s.until([](const app::App& a) { return !a.services.empty(); });
    s.app().update({app::Msg::OpenService{"web"}});
    s.app().update({app::Msg::SelectServiceTab{app::ServiceTab::Env}});
    s.until([](const app::App& a) { return a.env_rows.has_value(); });
    const auto key_of = [](std::uint64_t row) { return key_id("env-key", row); };
    // Whether the note stands on the editor's row `row`.
    const auto noted = [&](std::uint64_t row) {
      const auto r = s.region(key_of(row));
      if (!r) return false;
      // The area spans the full width at the height of the key field, so the note is found
      // wherever it stands on that row.
      const auto texts = s.texts_in({0, r->y, 80, r->h});
      return std::ranges::find(texts, note) != texts.end();
    };
    ASSERT_TRUE(s.click_region(key_id("env-add")));
    ASSERT_TRUE(s.click_region(key_of(0)));
    s.type("DB_POOL");
    ASSERT_TRUE(s.click_region(key_id("env-value", std::uint64_t{0})));
    s.type("v1");
    ASSERT_EQ(*s.app().env_rows, (Rows{{"DB_POOL", "v1"}, {"DB_POOL", "16"}, {"RUST_LOG", "info"}}));
    EXPECT_TRUE(noted(0)) << s.screen();
    EXPECT_FALSE(noted(1)) << s.screen();
    EXPECT_FALSE(noted(2)) << s.screen();
    // The lower DB_POOL row wins with "16", the saved value, so the map equals the saved one
    // although a row was added.
    EXPECT_FALSE(s.app().env_has_changes("web"));

    ASSERT_TRUE(s.click_region(key_of(0)));
    // The text goes behind the name already there and makes DB_POOL_MAX. Both rows now count, and
    // the request carries only the new variable, since the other two equal their saved values.
    s.type("_MAX");
    EXPECT_FALSE(noted(0)) << s.screen();
    EXPECT_FALSE(s.shows("not saved")) << s.screen();
    ASSERT_TRUE(s.click_region(key_id("env-save")));
    s.until([](const app::App& a) { return !a.env_saving; });
    EXPECT_EQ(patches(server),
              std::vector<std::string>{R"(/api/services/web/env {"set":[["DB_POOL_MAX","v1"]],"unset":[]})"});
  }
}

TEST(EnvSave, ExactRequestAndToasts) {
  FakeOrvex server;
  PageScreen s(120, 50, &server);
  open_env(s, "web");
  s.click_word("add");
  s.click_word("KEY");
  s.type(" B ");
  s.click_word("value");
  s.type("x y");
  EXPECT_EQ(*s.app().env_rows, (Rows{{" B ", "x y"}, {"A", "1"}}));
  EXPECT_TRUE(s.shows("unsaved changes")) << s.screen();
  // Emptied so that the first toast below is the one the click itself adds, before the worker has
  // answered.
  s.app().toasts.items.clear();
  s.click_word("save");
  EXPECT_EQ(
      toasts(s.app()).at(0),
      std::make_pair(ToastLevel::Info, std::string("saving environment — restart the service to apply")));
  s.until([](const app::App& a) { return !a.env_saving; });
  s.until(
      [](const app::App& a) { return a.env_rows.has_value(); });  // refilled from the detail fetched again
  EXPECT_EQ(patches(server),
            std::vector<std::string>{R"(/api/services/web/env {"set":[["B","x y"]],"unset":[]})"});
  EXPECT_EQ(last_toast(s.app()), std::make_pair(ToastLevel::Success, std::string("env saved")));
  // The fake server's detail still has only "A", so the missing "B" row shows that the editor was
  // refilled from the server and not from its own edits.
  EXPECT_EQ(*s.app().env_rows, (Rows{{"A", "1"}}));
}

TEST(EnvSave, AFailedSaveKeepsTheEditsAndEnablesSaveAgain) {
  FakeOrvex server;
  server.set("PATCH /api/services/web/env", R"({"success":false,"error":"disk full"})", 500);
  PageScreen s(120, 50, &server);
  open_env(s, "web");
  s.app().update({app::Msg::SetEnvValue{"2", 0}});
  s.frame();
  s.click_word("save");
  // Waiting for the PATCH as well makes sure that the save has really been sent, not just that
  // none is running.
  s.until([&](const app::App& a) { return !a.env_saving && !patches(server).empty(); });
  EXPECT_EQ(last_toast(s.app()),
            std::make_pair(ToastLevel::Error, std::string("/api/services/web/env: HTTP 500")));
  EXPECT_EQ(*s.app().env_rows, (Rows{{"A", "2"}}));
  // A disabled button would send nothing, so the second PATCH proves that saving is possible
  // again.
  s.click_word("save");
  s.until([&](const app::App& a) { return !a.env_saving && patches(server).size() == 2; });
}

TEST(EnvSave, ACutOffDetailIsAToastNotACrash) {
  FakeOrvex server;
  // The body ends inside service_env. The reply cannot be parsed, no detail is stored, and the
  // editor stays at its loading notice without rows.
  server.set("GET /api/services/web", R"({"success":true,"data":{"id":"web","service_env":{"A")");
  PageScreen s(120, 50, &server);
  s.until([](const app::App& a) { return !a.services.empty(); });
  s.app().update({app::Msg::OpenService{"web"}});
  s.frame();
  s.click_word("env");
  s.until([](const app::App& a) {
    return !a.toasts.items.empty() && a.toasts.items.back().level == ToastLevel::Error;
  });
  EXPECT_TRUE(last_toast(s.app()).second.starts_with("bad response")) << last_toast(s.app()).second;
  EXPECT_TRUE(s.shows("fetching service detail…")) << s.screen();
  EXPECT_FALSE(s.app().env_rows);
}

// A save reply refills the editor only of its own service.
TEST(EnvSave, AReplyForAnotherServiceLeavesTheOpenEditorAlone) {
  FakeOrvex server;
  server.set("GET /api/services/db",
             R"({"success":true,"data":{"id":"db","name":"DB","enabled":true,"running":false,)"
             R"("service_env":{"D":"4"}}})");
  HeldReply held(server.server, "PATCH", "/api/services/web/env",
                 orvexfe::testkit::reply(200, orvexfe::testkit::text_reply("env saved")));
  PageScreen s(120, 50, &server);
  open_env(s, "db");  // db's detail is cached from here on
  open_env(s, "web");
  s.app().update({app::Msg::SetEnvValue{"2", 0}});
  s.frame();
  s.click_word("save");
  // The save must be under way before the page changes; otherwise its reply could not arrive while
  // the other editor is open.
  s.until([&](const app::App&) { return held.arrived(); });  // the worker waits on the reply

  s.app().update({app::Msg::OpenService{"db"}});
  s.frame();
  s.click_word("env");
  ASSERT_EQ(*s.app().env_rows, (Rows{{"D", "4"}}));
  s.click_word("4");
  // End puts the caret behind the "4", so typing gives "42" wherever the click landed.
  s.key(gfx::input::Key::End);
  s.type("2");
  EXPECT_EQ(*s.app().env_rows, (Rows{{"D", "42"}}));

  held.release();
  // Searches all toasts, since the reply's toast need not be the last one.
  s.until([](const app::App& a) {
    return std::ranges::any_of(a.toasts.items, [](const auto& t) { return t.message == "env saved"; });
  });
  // Everything the worker had queued behind the save (db's detail among it) is applied too.
  s.settle();
  // The unsaved "42" must outlast both the reply for "web" and a fresh detail of "db", which still
  // says "4".
  EXPECT_EQ(*s.app().env_rows, (Rows{{"D", "42"}}));
  EXPECT_FALSE(s.shows("preparing editor…")) << s.screen();
  EXPECT_TRUE(s.shows("unsaved changes"));
}

}  // namespace
