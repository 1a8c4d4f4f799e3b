// The secrets page and its dialogs: both row layouts and the attached
// services, the page's notice and confirmation, and the dialogs driven by
// synthetic input against a real worker on the fake server (exact
// requests and toasts, reveal states, masked fields and the clipboard,
// failures, and the attach dialog opened from a service page).

#include "orvexfe/pages/secrets/dialogs.hpp"
#include "orvexfe/pages/secrets/page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "element_support.hpp"
#include "gfx/clipboard.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"
#include "test_support/clipboard.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace secrets = orvexfe::pages::secrets;
using app::Msg;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::HeldReply;
using orvexfe::testkit::managed_service;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using ui::element::key_id;

namespace {

using Toast = std::pair<ToastLevel, std::string>;

// Takes the version before the auto-inject flag, while SecretMeta holds the flag third and the
// version last. Mind the order when adding a case.
api::SecretMeta secret(std::string id, std::string group, std::vector<std::string> tags, std::int64_t version,
                       bool auto_inject) {
  return api::SecretMeta{std::move(id), std::move(group), auto_inject, std::move(tags), version};
}

// ---------------------------------------------------------------- rows and page

TEST(SecretRows, BothLayouts) {
  app::App a{std::nullopt};
  // "web" holds "db" under two names, so bindings and services differ in number: three bindings of
  // "db", but two services. The binding of "other" must not show up in either.
  a.bindings = {{"web", "db", "DB"}, {"api", "db", "DB"}, {"web", "db", "DATABASE"}, {"web", "other", "O"}};
  // The first secret has no group, tags or services, the second has all of them. The wide row
  // fills empty columns with "-" or "--" to keep its columns, while the compact card leaves those
  // parts out.
  struct Case {
    api::SecretMeta secret;
    std::string wide, compact;
  } cases[] = {
      {secret("k", "", {}, 3, false), "k | - | v3 | -- | -- | manual | attach",
       "k | manual | v3 | value | attach"},
      {secret("db", "g", {"a", "b"}, 2, true), "db | g | v2 | a, b | web, api | auto-inject | attach",
       "db | auto-inject | g · v2 · a, b | in web, api | value | attach"},
  };
  // The rows are built in this arena, so it is declared outside the loop and outlives the trees
  // that are checked.
  ui::FrameArena arena;
  for (const Case& c : cases) {
    auto wide = secrets::secret_row(arena, a.theme(), a, c.secret);
    auto compact = secrets::secret_row_detail(arena, a.theme(), a, c.secret);
    // outline() joins the texts of a tree with " | ", so one comparison covers both the texts and
    // their order.
    EXPECT_EQ(outline(wide.node()), c.wide);
    EXPECT_EQ(outline(compact.node()), c.compact);
    // The toggle asks for the opposite flag.
    const auto* toggle = orvexfe::testkit::click_kind<Msg::SetAutoInject>(
        *find_key(wide.node(), key_id("sec-auto", c.secret.id)));
    // The pointer is read on the next lines, so a missing toggle has to end the test here.
    ASSERT_NE(toggle, nullptr);
    // For "k", which is manual, the click must ask for true; for "db", already auto-inject, for
    // false.
    EXPECT_EQ(toggle->on, !c.secret.auto_inject);
    EXPECT_EQ(toggle->secret_id, c.secret.id);
  }
  // Each service is named once, in the order of its first binding: web, api, web gives "web, api".
  EXPECT_EQ(secrets::attached_services(a, "db"), (std::vector<std::string>{"web", "api"}));
  EXPECT_TRUE(secrets::attached_services(a, "none").empty());
  // Unlike the list of services, this keeps both bindings of web, DB and DATABASE, next to that of
  // api.
  EXPECT_EQ(secrets::bindings_of(a.bindings, "db").size(), 3u);
}

// While the bindings of every service are read, a secret's row, card and
// value view say so, muted: in place of "attached nowhere" where none is
// read yet, and after the bindings read so far, which may not be all. After
// a look-up failed, and until one answers, they say, muted, that the
// bindings were not read: beside what is listed, "--" included, and in
// place of "no services"; a look-up that runs meanwhile says "loading…"
// instead. Once a look-up is through, the texts are as before.
TEST(SecretRows, SayTheBindingsAreLoadingOrWereNotRead) {
  app::App a{std::nullopt};
  a.page = app::page::Secrets{};
  a.secrets = {secret("k", "", {}, 1, false), secret("db", "", {}, 1, false)};
  a.bindings = {{"web", "db", "DB"}, {"api", "db", "DB"}};
  a.secret_dialog = app::SecretDialog::Value;
  // Pairs the two flags with a secret that has no binding ("k") and one that has two ("db"). The
  // last case sets both flags and expects "loading…", so a running look-up wins over an earlier
  // failure. An empty mark means that neither text may appear.
  struct Case {
    bool failed, loading;
    std::string id, row, card, view, mark;
  } cases[] = {
      {false, false, "k", "k | - | v1 | -- | -- | manual | attach", "k | manual | v1 | value | attach",
       "attached to | no services — use attach on the row", ""},
      {false, false, "db", "db | - | v1 | -- | web, api | manual | attach",
       "db | manual | v1 | in web, api | value | attach",
       "attached to | web as DB | detach | api as DB | detach | new value", ""},
      {false, true, "k", "k | - | v1 | -- | loading… | manual | attach",
       "k | manual | v1 | loading… | value | attach", "attached to | loading…", "loading…"},
      {false, true, "db", "db | - | v1 | -- | web, api · loading… | manual | attach",
       "db | manual | v1 | in web, api · loading… | value | attach",
       "attached to | web as DB | detach | api as DB | detach | loading… | new value", "loading…"},
      {true, false, "k", "k | - | v1 | -- | -- · unread · reopen to retry | manual | attach",
       "k | manual | v1 | unread · reopen to retry | value | attach",
       "attached to | unread · reopen to retry | new value", "unread · reopen to retry"},
      {true, false, "db", "db | - | v1 | -- | web, api · unread · reopen to retry | manual | attach",
       "db | manual | v1 | in web, api · unread · reopen to retry | value | attach",
       "attached to | web as DB | detach | api as DB | detach | unread · reopen to retry | new value",
       "unread · reopen to retry"},
      {true, true, "k", "k | - | v1 | -- | loading… | manual | attach",
       "k | manual | v1 | loading… | value | attach", "attached to | loading… | new value", "loading…"},
  };
  ui::FrameArena arena;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    a.bindings_failed = c.failed;
    // The state keeps a list of the look-ups under way. One entry is enough to count as loading,
    // and an empty list means none runs.
    a.bindings_loads = c.loading ? std::vector<std::uint64_t>{7} : std::vector<std::uint64_t>{};
    // The value view finds its secret by this id, so it has to change along with the row and the
    // card.
    a.value_dialog.secret_id = c.id;
    // Relies on the order in which the secrets were filled in above: "k" first, "db" second.
    const api::SecretMeta& meta = a.secrets[c.id == "k" ? 0 : 1];
    auto row = secrets::secret_row(arena, a.theme(), a, meta);
    auto card = secrets::secret_row_detail(arena, a.theme(), a, meta);
    auto view = secrets::dialogs(arena, a, 120, 50);
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(outline(row.node()), c.row);
    EXPECT_EQ(outline(card.node()), c.card);
    // The dialog has more texts than the case lists, so the expected part is searched for instead
    // of comparing the whole outline.
    EXPECT_NE(outline(view->node()).find(c.view), std::string::npos) << outline(view->node());
    // After a failed look-up "no services" would be a claim nobody has checked, whether or not a
    // new look-up is running.
    if (c.failed) {
      EXPECT_EQ(outline(view->node()).find("no services"), std::string::npos) << outline(view->node());
    }
    // The row, the card and the value view must agree: the mark is in all three or in none. With
    // an empty mark the search accepts either text, so a stray "loading…" or "unread" is found and
    // fails the next check.
    for (const auto* tree : {&row.node(), &card.node(), &view->node()}) {
      const auto* marked = orvexfe::testkit::find_node(*tree, [&](const ui::element::Node& n) {
        const std::string_view text = orvexfe::testkit::text_of(n);
        return c.mark.empty()
                   ? text.find("loading…") != std::string::npos || text.find("unread") != std::string::npos
                   : text.find(c.mark) != std::string::npos;
      });
      EXPECT_EQ(marked != nullptr, !c.mark.empty());
      if (marked) {
        // Checks the first node whose text contains the mark. The mark may share that node with
        // the names of services, and then the whole text is muted.
        EXPECT_EQ(marked->text_color, a.theme().muted());
      }
    }
  }
}

// Checks the page without a worker, first empty and then with one secret in both layouts.
TEST(SecretsPage, NoticeAndConfirmation) {
  app::App a{std::nullopt};
  a.page = app::page::Secrets{};
  // Set before there is a secret. The exact outline below has no question in it, so a pending
  // deletion stays hidden while the list is empty; once "k" is listed, the same value brings the
  // question up.
  a.secret_pending_delete = "k";
  ui::FrameArena arena;
  EXPECT_EQ(outline(secrets::secrets_page(arena, a, false).node()),
            "secrets | [+ add secret] | No secrets stored | add one above — values are encrypted at rest and "
            "injected into services at start");
  a.secrets = {secret("k", "", {}, 1, false)};
  for (const bool compact : {false, true}) {
    auto page = secrets::secrets_page(arena, a, compact);
    EXPECT_NE(find_key(page.node(), key_id("secrets")), nullptr);  // one scroll key in both layouts
    EXPECT_NE(outline(page.node()).find("delete secret k? it detaches from every service"), std::string::npos)
        << outline(page.node());
  }
}

// ---------------------------------------------------------------- through the worker

// The requests that change something, "METHOD target body" (metrics
// queries are reads).
std::vector<std::string> changes(const FakeOrvex& server) {
  // Keeps the order in which the server got the requests, so tests can compare the whole list. A
  // request without a body ends after its target, as in "DELETE /api/secrets/k".
  std::vector<std::string> out;
  for (const auto& r : server.server.requests())
    if (r.method != "GET" && r.path != "/api/metrics/query")
      out.push_back(r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body));
  return out;
}

// Counts reads of exactly this target. A POST to the same path, such as the one that attaches a
// secret, is left out.
std::size_t count(const FakeOrvex& server, std::string_view target) {
  return static_cast<std::size_t>(std::ranges::count_if(
      server.server.requests(), [&](const auto& r) { return r.method == "GET" && r.target == target; }));
}

// Both the level and the text must match, but the place in the list does not matter, since other
// toasts may have come in between.
bool has_toast(const app::App& a, const Toast& want) {
  return std::ranges::any_of(toasts(a), [&](const Toast& t) { return t == want; });
}

// A screen standing on the secrets page with its list loaded, which most of the worker tests start
// from. The server is declared first because the screen gets a pointer to it; being destroyed in
// reverse order, the screen goes before the server it talks to.
struct SecretsScreen {
  FakeOrvex server;
  PageScreen s{120, 50, &server};

  SecretsScreen() {
    // The services have to be there before the tab is opened, because bindings are read service by
    // service.
    s.until([](const app::App& a) { return !a.services.empty(); });
    s.app().update({Msg::SelectTopTab{app::TopTab::Secrets}});
    s.until([](const app::App& a) { return !a.secrets.empty(); });
  }
  app::App& a() { return s.app(); }
  // The parts make up the same key the page gives the element: click("sec-detach", "web", "k",
  // "K") presses the detach control of that one binding.
  template <class... K>
  void click(const K&... parts) {
    s.click_region(key_id(parts...));
  }
  // The server's bindings of "web" from now on, loaded into the state.
  void load_bindings(const std::string& list, std::size_t n) {
    // The reply stays in force after this call, so later look-ups made by the page itself read the
    // same list.
    server.set("GET /api/services/web/secrets", R"({"success":true,"data":)" + list + "}");
    a().send_command({orvexfe::worker::WorkerCommand::LoadBindings{}});
    // Waits for a number of bindings, not for the answer itself. The number must differ from the
    // present one, or the wait ends before the new list is in.
    s.until([&](const app::App& a) { return a.bindings.size() == n; });
  }
  // Waits for `n` changing requests and the toast the worker reports last.
  void settle(std::size_t n, const Toast& last) {
    // Needs both conditions: a toast with the same text may be left from an earlier step, and a
    // request is recorded before its answer has reached the state. The number counts from the
    // start of the test or the last reset, not from the previous call, so a test with three
    // changes waits for 1, 2 and 3.
    s.until([&](const app::App& a) { return changes(server).size() >= n && has_toast(a, last); });
  }
};

// The look-up the secrets page starts: the row and the value view of a
// secret say the bindings are loading until its answer arrives, then show
// what was read; after its failure (a 500, or the connection dropped with
// no reply) they say the bindings were not read, never that the secret is
// attached nowhere, until the next visit's look-up answers.
TEST(SecretDialogs, TheBindingsLoadUntilTheLookUpAnswersOrFails) {
  const std::string answered =
      R"({"success":true,"data":[{"service_id":"web","secret_id":"k","inject_as":"K"}]})";
  // Two ways to fail, an HTTP 500 and a connection dropped with no reply, must end in the same
  // texts. The column is what the row shows and the view is part of the value dialog's outline.
  struct Case {
    const char* what;
    orvexfe::testkit::Reply reply;
    std::string column, view;
  } cases[] = {
      {"answered", orvexfe::testkit::reply(200, answered), "web", "attached to | web as K"},
      {"refused", orvexfe::testkit::reply(500, R"({"success":false,"error":"boom"})"),
       "-- · unread · reopen to retry", "attached to | unread · reopen to retry"},
      {"dropped", orvexfe::testkit::dropped(), "-- · unread · reopen to retry",
       "attached to | unread · reopen to retry"},
  };
  const std::string route = "GET /api/services/web/secrets";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOrvex server;
    // Held before the screen exists, so that no look-up can be answered before the loading texts
    // have been checked.
    server.hold(route);
    PageScreen s{120, 50, &server};
    // Lets the held request go when a failed assertion leaves the loop body early. Declared after
    // the screen, it is destroyed before it, so the worker is not left waiting for a reply while
    // the screen shuts down. Releasing a second time after a normal run is expected.
    struct LetGo {
      FakeOrvex& server;
      const std::string& route;
      ~LetGo() { server.release(route); }
    } let_go{server, route};
    s.until([](const app::App& a) { return !a.services.empty(); });
    s.app().update({Msg::SelectTopTab{app::TopTab::Secrets}});
    s.until([](const app::App& a) { return !a.secrets.empty(); });
    // Once the request is at the server and held there, the loading state lasts until the release,
    // and the checks below do not depend on timing.
    ASSERT_TRUE(
        server.wait_for([&](const auto&) { return count(server, "/api/services/web/secrets") == 1; }));
    s.frame();
    // The version "v1" picks out the secret's own line, so a "loading…" elsewhere on the screen
    // does not count.
    EXPECT_NE(s.line_with("v1").find("loading…"), std::string::npos) << s.screen();
    s.app().update({Msg::OpenSecretValue{"k"}});
    s.frame();
    EXPECT_TRUE(s.shows("loading…")) << s.screen();
    EXPECT_FALSE(s.shows("no services")) << s.screen();

    // The reply is put in place before the release, because the held request is answered with what
    // is set at that moment.
    server.set_reply(route, c.reply);
    server.release(route);
    s.until([](const app::App& a) { return !a.bindings_loading(); });
    s.frame();
    ui::FrameArena arena;
    // Built a second time from the same state, to compare its texts in order without the line
    // breaks and borders of the drawn screen.
    const auto view = secrets::dialogs(arena, s.app(), 120, 50);
    ASSERT_TRUE(view.has_value());
    EXPECT_NE(outline(view->node()).find(c.view), std::string::npos) << outline(view->node());
    EXPECT_FALSE(s.shows("loading…")) << s.screen();
    EXPECT_FALSE(s.shows("no services")) << s.screen();
    // The dialog is closed first, so that the row below it can be read from the screen.
    s.app().update({Msg::CloseSecretDialog{}});
    s.frame();
    // The blanks on both sides make it a whole column entry: " web " does not match a longer word
    // that merely contains it.
    EXPECT_NE(s.line_with("v1").find(" " + c.column + " "), std::string::npos) << s.screen();

    // The next visit's look-up answers: the mark goes.
    server.set(route, answered);
    // The tab is open already, yet selecting it again counts as a visit and starts another
    // look-up, this time with a good answer for all three cases.
    s.app().update({Msg::SelectTopTab{app::TopTab::Secrets}});
    s.until([](const app::App& a) { return !a.bindings_loading(); });
    s.frame();
    EXPECT_NE(s.line_with("v1").find(" web "), std::string::npos) << s.screen();
    EXPECT_FALSE(s.shows("unread")) << s.screen();
  }
}

TEST(SecretDialogs, AddSendsTheFormAndClosesOnSuccess) {
  SecretsScreen t;
  t.click("sec-open-add");
  // This sentence belongs to the add dialog and serves in these tests as the sign that it is open.
  ASSERT_TRUE(t.s.shows("encrypted at rest; injected into the service env")) << t.s.screen();
  t.s.type("  db-url ");  // the id field has the focus
  t.click("sec-value");
  t.s.type(" ");  // a value of spaces is stored as typed
  t.click("sec-tags");
  // Commas and blanks both separate tags, and empty pieces are dropped: "a, b  c," is sent as "a",
  // "b" and "c", with nothing for the last comma.
  t.s.type("a, b  c,");
  t.click("sec-auto-inject");
  EXPECT_TRUE(t.a().secret_form.auto_inject);
  // Cleared so that the toast at place 0 below is the one this click raised.
  t.a().toasts.items.clear();
  t.click("sec-add");
  // The info toast comes from the click itself, before any answer, so it is read without waiting.
  // The success toast needs the worker.
  EXPECT_EQ(toasts(t.a()).at(0), Toast(ToastLevel::Info, "storing secret db-url"));
  t.settle(1, {ToastLevel::Success, "secret created"});
  // The id is trimmed from "  db-url " to "db-url", while the value keeps its blank. The group was
  // left empty and goes out as null.
  EXPECT_EQ(
      changes(t.server),
      std::vector<std::string>{
          R"(POST /api/secrets {"auto_inject":true,"group":null,"id":"db-url","tags":["a","b","c"],"value":" "})"});
  // The dialog closes on the server's success, which settle() has awaited.
  EXPECT_EQ(t.a().secret_dialog, app::SecretDialog::None);
  EXPECT_FALSE(t.s.shows("encrypted at rest; injected into the service env"));
}

TEST(SecretDialogs, AddFailuresKeepTheDialog) {
  SecretsScreen t;
  // The server refuses the store, but the first attempt below does not get that far: it is turned
  // down before anything is sent.
  t.server.set("POST /api/secrets", R"({"success":false,"error":"boom"})", 500);
  t.click("sec-open-add");
  // An id of three blanks is empty once trimmed, so the form counts as incomplete even with a
  // value.
  t.s.type("   ");
  t.click("sec-value");
  t.s.type("v");
  EXPECT_FALSE(t.s.region(key_id("sec-add")));  // disabled: no click region
  t.a().toasts.items.clear();
  // Enter reaches the form although the button is disabled, so the same rule has to be checked
  // there too. The typed value must survive the refusal.
  t.s.key(gfx::input::Key::Enter);  // an id of spaces: the form comes back
  EXPECT_EQ(toasts(t.a()), (std::vector<Toast>{{ToastLevel::Error, "secret id and value are required"}}));
  EXPECT_EQ(t.a().secret_form.value, "v");
  EXPECT_TRUE(changes(t.server).empty());

  // The field still holds the three blanks and typing adds to them, which is why the id is "   x"
  // further down. The text in the form stays as typed and is trimmed for sending.
  t.click("sec-id");
  t.s.type("x");
  t.click("sec-add");
  // The toast names the path and the status, not the "boom" from the reply's body.
  t.settle(1, {ToastLevel::Error, "/api/secrets: HTTP 500"});
  EXPECT_EQ(t.a().secret_dialog, app::SecretDialog::Add);
  EXPECT_TRUE(t.s.shows("encrypted at rest; injected into the service env")) << t.s.screen();
  // What was typed is still there, to be corrected and sent again.
  EXPECT_EQ(t.a().secret_form.id + "|" + t.a().secret_form.value, "   x|v");

  // Another tab hides the dialog and keeps it; the secrets tab shows it again.
  t.a().update({Msg::SelectTopTab{app::TopTab::Upstreams}});
  t.s.frame();
  EXPECT_FALSE(t.s.shows("encrypted at rest; injected into the service env")) << t.s.screen();
  // Changes the id while the dialog is hidden. Seeing "again" afterwards shows that the dialog
  // kept its state and draws its fields from it.
  t.a().update({Msg::SetSecretId{"again"}});
  t.a().update({Msg::SelectTopTab{app::TopTab::Secrets}});
  t.s.frame();
  EXPECT_TRUE(t.s.shows("again")) << t.s.screen();
}

TEST(SecretDialogs, MaskedFieldsNeverReachTheClipboard) {
  SecretsScreen t;
  // Takes the place of the real clipboard for this test. The test keeps its own share of it, to
  // read what was written.
  auto fake = std::make_shared<clipboard_test::FakeClipboard>();
  // A known text to start from: if a copy or cut got through, it would no longer be "before".
  fake->text = "before";
  gfx::clipboard::Scope scope(fake);
  t.click("sec-open-add");
  t.click("sec-value");
  t.s.type("topsecret");
  // One star for each letter: nine for "topsecret".
  EXPECT_TRUE(t.s.shows("*********")) << t.s.screen();
  EXPECT_FALSE(t.s.shows("topsecret"));
  // Select all comes first, so copy and cut have something to act on. Without a selection the
  // check would pass for the wrong reason.
  for (const char32_t key : {U'a', U'c', U'x'}) t.s.ctrl(key);
  EXPECT_EQ(fake->text, "before");

  t.click("sec-cancel");
  t.click("secret-row", "k");
  // The field for a new version is masked as well and is put through the same three keys.
  t.click("sec-value-new");
  t.s.type("next");
  for (const char32_t key : {U'a', U'c', U'x'}) t.s.ctrl(key);
  EXPECT_EQ(fake->text, "before");

  t.click("sec-value-reveal");  // an explicit copy of a revealed value does copy
  t.s.until([](const app::App& a) { return a.value_dialog.revealed.has_value(); });
  t.click("sec-value-copy");
  // The button copies the revealed value from the server, not the "next" that is still being typed
  // in the field beside it.
  EXPECT_EQ(fake->text, "hunter2");
  EXPECT_TRUE(has_toast(t.a(), {ToastLevel::Success, "value copied to the clipboard"}));
}

// One walk through the value dialog with three changes: store, detach, delete. Each settle()
// raises its count by one, and the exact list at the end shows that hiding and answering no sent
// nothing more.
TEST(SecretDialogs, ValueViewRevealNewVersionDetachDelete) {
  SecretsScreen t;
  // Two bindings of one service to the same secret under different names; the dialog must list
  // them apart, as "web as K" and "web as KEY".
  t.load_bindings(R"([{"service_id":"web","secret_id":"k","inject_as":"K"},)"
                  R"({"service_id":"web","secret_id":"k","inject_as":"KEY"}])",
                  2);
  t.click("secret-row", "k");
  EXPECT_TRUE(t.s.shows("v1 · encrypted at rest; reveal decrypts it here only")) << t.s.screen();
  EXPECT_TRUE(t.s.shows("web as K")) << t.s.screen();
  EXPECT_TRUE(t.s.shows("web as KEY"));
  // The new version is the current one plus one, so v1 leads to v2.
  EXPECT_TRUE(t.s.shows("stores as v2"));
  t.click("sec-value-reveal");
  t.s.until([](const app::App& a) { return a.value_dialog.revealed.has_value(); });
  // The value is looked for on its own line, so that a "hunter2" drawn anywhere else would not
  // satisfy the check.
  EXPECT_NE(t.s.line_with("current value").find("hunter2"), std::string::npos) << t.s.screen();
  t.click("sec-value-hide");
  EXPECT_NE(t.s.line_with("current value").find("hidden"), std::string::npos) << t.s.screen();

  t.click("sec-value-new");
  t.s.type("v2");
  t.a().toasts.items.clear();
  // Enter in the field submits the new version, with no need for a button.
  t.s.key(gfx::input::Key::Enter);
  EXPECT_EQ(toasts(t.a()).at(0), Toast(ToastLevel::Info, "storing a new version of k"));
  t.settle(1, {ToastLevel::Success, "secret created"});

  // Goes from two bindings to one, so the wait for the new number cannot be met by the old list.
  t.load_bindings(R"([{"service_id":"web","secret_id":"k","inject_as":"K"}])", 1);
  t.a().update({Msg::OpenSecretValue{"k"}});
  t.s.frame();
  // The control is keyed by service, secret and name, while the request it sends names the service
  // and the secret and leaves the name out.
  t.click("sec-detach", "web", "k", "K");
  t.settle(2, {ToastLevel::Success, "detached"});

  t.a().update({Msg::OpenSecretValue{"k"}});
  t.s.frame();
  t.click("sec-value-delete");
  ASSERT_TRUE(t.s.shows("delete secret k? it detaches from every service")) << t.s.screen();
  // Answering no closes the question and must send nothing; a deletion here would show up as one
  // more line in the list below.
  t.click("confirm-no");
  EXPECT_FALSE(t.s.shows("delete secret k?"));
  // Asks again straight through the message, without going through the dialog.
  t.a().update({Msg::AskDeleteSecret{"k"}});
  t.s.frame();
  t.click("confirm-yes");
  t.settle(3, {ToastLevel::Success, "secret deleted"});
  // A new version uses the same route as a new secret. The flag, group and tags, which this field
  // does not edit, go out as null.
  EXPECT_EQ(changes(t.server),
            (std::vector<std::string>{
                R"(POST /api/secrets {"auto_inject":null,"group":null,"id":"k","tags":null,"value":"v2"})",
                "DELETE /api/services/web/secrets/k", "DELETE /api/secrets/k"}));
}

// Hides the value while its request is under way, in two rounds: in the first the answer arrives
// while hidden and must not show; in the second the value is asked for again before the answer
// comes.
TEST(SecretDialogs, HideWhileDecryptingDropsTheLateAnswer) {
  SecretsScreen t;
  {
    // Keeps the reply back until release(), so that the hide surely falls between the request and
    // its answer. The block ends this hold before the next one is set up on the same path.
    HeldReply held(t.server.server, "GET", "/api/secrets/k/value",
                   orvexfe::testkit::reply(200, orvexfe::testkit::text_reply("late")));
    t.click("secret-row", "k");
    t.click("sec-value-reveal");
    EXPECT_TRUE(t.s.shows("decrypting…")) << t.s.screen();
    // "decrypting…" appears with the click, before the request has gone out. Waiting for its
    // arrival makes sure there is an answer on the way to be dropped.
    t.s.until([&](const app::App&) { return held.arrived(); });
    t.a().update({Msg::HideSecretValue{}});  // the loading row has no control of its own
    t.s.frame();
    EXPECT_NE(t.s.line_with("current value").find("hidden"), std::string::npos) << t.s.screen();
    held.release();
    // The end of loading is the sign that the request is over; checking earlier would say nothing
    // about the late answer.
    t.s.until([](const app::App& a) { return !a.value_dialog.loading; });
    EXPECT_FALSE(t.a().value_dialog.revealed);
    EXPECT_FALSE(t.s.shows("late"));
  }
  {
    // A different text from the first round, so a value left over from "late" could not pass for
    // this answer.
    HeldReply held(t.server.server, "GET", "/api/secrets/k/value",
                   orvexfe::testkit::reply(200, orvexfe::testkit::text_reply("again")));
    t.click("sec-value-reveal");
    t.s.until([&](const app::App&) { return held.arrived(); });
    t.a().update({Msg::HideSecretValue{}});
    t.s.frame();
    t.click("sec-value-reveal");  // resumes the request on its way
    EXPECT_TRUE(t.s.shows("decrypting…")) << t.s.screen();
    held.release();
    t.s.until([](const app::App& a) { return a.value_dialog.revealed.has_value(); });
    EXPECT_TRUE(t.s.shows("again")) << t.s.screen();
  }
  // One request for each block. The second click in the last block joined the request already
  // running, or there would be three.
  EXPECT_EQ(count(t.server, "/api/secrets/k/value"), 2u);
}

TEST(SecretDialogs, FailedOrCutOffRevealShowsTheErrorAndAsksAgain) {
  SecretsScreen t;
  t.click("secret-row", "k");
  // Two kinds of failure: an HTTP 500, and a reply with status 200 whose JSON breaks off in the
  // middle of the value. The cut-off "hun" must count as an error and not be shown as the secret.
  for (const std::string& body :
       {std::string(R"({"success":false,"error":"boom"})"), std::string(R"({"success":true,"data":"hun)")}) {
    t.server.set("GET /api/secrets/k/value", body, body.find("boom") != std::string::npos ? 500 : 200);
    // Taken on each turn, so the check below proves one new request per click: 0 to 1, then 1 to
    // 2. A failed reveal is asked again, not answered from memory.
    const std::size_t before = count(t.server, "/api/secrets/k/value");
    t.click("sec-value-reveal");
    t.s.until([](const app::App& a) { return a.value_dialog.error.has_value(); });
    // The panel wraps a long error: its first line shows its start.
    EXPECT_TRUE(t.s.shows(t.a().value_dialog.error->substr(0, 40))) << t.s.screen();
    EXPECT_NE(t.s.line_with("current value").find("hidden"), std::string::npos) << t.s.screen();
    EXPECT_EQ(count(t.server, "/api/secrets/k/value"), before + 1);
  }
  // With a good reply the same dialog recovers by another click, and the earlier error has to go
  // from the state.
  t.server.set("GET /api/secrets/k/value", orvexfe::testkit::text_reply("hunter2"));
  t.click("sec-value-reveal");
  t.s.until([](const app::App& a) { return a.value_dialog.revealed.has_value(); });
  EXPECT_FALSE(t.a().value_dialog.error);
}

TEST(SecretDialogs, AutoInjectToggleAndRename) {
  SecretsScreen t;
  // The toggle in the row sends its change at once, with no dialog or question in between.
  t.click("sec-auto", "k");
  t.settle(1, {ToastLevel::Success, "secret updated"});
  t.click("secret-row", "k");
  t.click("sec-value-rename");
  ASSERT_TRUE(t.s.shows("rename k")) << t.s.screen();
  // Trimmed, " k " is the present id "k", so this would rename the secret to itself.
  t.s.type(" k ");  // the same id: disabled, and Enter refuses it
  EXPECT_FALSE(t.s.region(key_id("sec-rename")));
  t.a().toasts.items.clear();
  // The disabled button does not stop Enter, so the form has to refuse the same id itself and say
  // why.
  t.s.key(gfx::input::Key::Enter);
  EXPECT_EQ(toasts(t.a()),
            (std::vector<Toast>{{ToastLevel::Error, "a new, different secret id is required"}}));
  // Selects what is in the field, so that "k2" replaces " k " and is not added to it.
  t.s.ctrl(U'a');
  t.s.type("k2");
  // Forgets the requests recorded so far, among them the one from the auto-inject toggle. From
  // here on the count and the list of changes start at the rename.
  t.server.reset();
  t.click("sec-rename");
  EXPECT_TRUE(has_toast(t.a(), {ToastLevel::Info, "renaming secret k to k2"}));
  t.settle(1, {ToastLevel::Success, "secret renamed"});
  // The page's first look-up may still be running and ask web's bindings
  // again for the rename: the wait is for the reload's own status read and
  // the bindings after it.
  ASSERT_TRUE(t.server.wait_for([](const auto& requests) {
    // Each search goes on from where the last one stopped, so the three must come in this order:
    // the rename, a status read, web's bindings. If one is missing, the position stays at the end
    // and the wait goes on.
    auto at =
        std::ranges::find_if(requests, [](const auto& r) { return r.target == "/api/secrets/k/rename"; });
    at = std::find_if(at, requests.end(), [](const auto& r) { return r.target == "/api/status"; });
    return std::find_if(at, requests.end(), [](const auto& r) {
             return r.target == "/api/services/web/secrets";
           }) != requests.end();
  }));
  const std::vector<std::string> seen = t.server.seen();
  const auto rename = std::ranges::find(seen, "POST /api/secrets/k/rename");
  // Must hold before the search below starts from this position.
  ASSERT_NE(rename, seen.end());
  EXPECT_NE(std::find(rename, seen.end(), "GET /api/status"), seen.end());  // then the bindings
  // The rename is the one change sent; the reload after it consists of reads.
  EXPECT_EQ(changes(t.server), std::vector<std::string>{R"(POST /api/secrets/k/rename {"new_id":"k2"})"});
}

// The attach dialog has two forms: opened from a service it asks for the secret, and opened from a
// secret's row it already knows it.
TEST(SecretDialogs, AttachFromAServicePageShowsEverywhereWithASecretField) {
  SecretsScreen t;
  t.a().update({Msg::OpenService{"web"}});
  t.s.frame();
  t.s.click_word("env");
  // The env tab gets its rows from the worker, so the attach button is looked for after they have
  // arrived.
  t.s.until([](const app::App& a) { return a.env_rows.has_value(); });
  t.click("env-attach-secret");
  ASSERT_TRUE(t.s.shows("the service gets the value in its env at (re)start")) << t.s.screen();
  EXPECT_NE(t.s.region(key_id("att-secret")), std::nullopt);
  EXPECT_FALSE(t.s.region(key_id("att-add")));  // no secret yet
  // Unlike the add dialog, which another tab hides, this one stays open when the tab changes.
  t.a().update({Msg::SelectTopTab{app::TopTab::Upstreams}});
  t.s.frame();
  ASSERT_TRUE(t.s.shows("the service gets the value in its env at (re)start")) << t.s.screen();
  t.click("att-secret");
  t.s.type("k");
  // The button gets its click region as soon as a secret id is typed; the name may stay empty.
  EXPECT_NE(t.s.region(key_id("att-add")), std::nullopt);
  t.click("att-as");
  // A name of blanks counts as no name, and inject_as is sent as null.
  t.s.type("  ");
  t.s.key(gfx::input::Key::Enter);
  t.settle(1, {ToastLevel::Success, "attached"});
  // The service is in the path and the secret in the body, although the dialog was submitted from
  // the upstreams tab.
  EXPECT_EQ(changes(t.server),
            std::vector<std::string>{R"(POST /api/services/web/secrets {"inject_as":null,"secret_id":"k"})"});
  EXPECT_FALSE(t.s.shows("the service gets the value"));

  // From a row there is no secret field: the row's secret goes in the title.
  t.a().update({Msg::SelectTopTab{app::TopTab::Secrets}});
  t.s.frame();
  // Opened from the row of "k", so the secret is settled by the click and the dialog shows it in
  // its title instead of a field.
  t.click("sec-attach", "k");
  EXPECT_TRUE(t.s.shows("attach k")) << t.s.screen();
  EXPECT_FALSE(t.s.region(key_id("att-secret")));
  t.click("att-cancel");
  EXPECT_FALSE(t.s.shows("attach k"));
}

}  // namespace
