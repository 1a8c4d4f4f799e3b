// The external upstreams page: when "add" is enabled, the rows and the
// notice, and adding and removing through the real worker (the exact body,
// the confirmation, a refused add).

#include "orvexfe/pages/upstreams.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_support.hpp"
#include "page_screen.hpp"
#include "service_support.hpp"

namespace api = orvexfe::api;
namespace app = orvexfe::app;
namespace up = orvexfe::pages::upstreams;
using orvexfe::testkit::FakeOrvex;
using orvexfe::testkit::find_key;
using orvexfe::testkit::last_toast;
using orvexfe::testkit::outline;
using orvexfe::testkit::PageScreen;
using orvexfe::testkit::ToastLevel;
using orvexfe::testkit::toasts;
using ui::element::key_id;

namespace {

// Holds the app state and the arena together, so the arena outlives the tree that build() returns.
// The page is drawn from `a` as it stands at the call: after changing a field, call build() again
// to see the effect.
struct UpstreamsView {
  app::App a{std::nullopt};
  ui::FrameArena arena;
  ui::element::Element<app::Msg> build() { return up::upstreams_page(arena, a); }
};

// Target and protocol are fixed, so rows made here differ only in id, domains and the enabled
// state.
api::ExternalUpstream upstream(std::string id, std::vector<std::string> domains, bool enabled) {
  return {std::move(id), std::move(domains), "http://h:1", "http", enabled};
}

TEST(UpstreamsPage, AddNeedsTrimmedIdAndTarget) {
  struct Case {
    const char* id;
    const char* target;
    bool enabled;
  };
  // Blanks alone count as empty, spaces and tabs alike. The last case pads both values and must
  // still enable the button, so padding alone doesn't block an add.
  for (const Case& c : std::vector<Case>{
           {"", "", false}, {"   ", "h:1", false}, {"g", " \t", false}, {" g ", " h:1 ", true}}) {
    UpstreamsView p;
    // The id comes first and the target third. The two fields between and after them stay empty in
    // every case, which shows that "add" doesn't depend on them.
    p.a.upstream_form = {c.id, "", c.target, ""};
    const auto tree = p.build();
    // A disabled button carries neither key nor message.
    EXPECT_EQ(find_key(tree.node(), key_id("up-add")) != nullptr, c.enabled)
        << '"' << c.id << "\" \"" << c.target << '"';
  }
}

TEST(UpstreamsPage, RowsNoticeAndConfirmation) {
  UpstreamsView p;
  // A pending removal whose id is not in the list, which is still empty here, must not bring up
  // the question.
  p.a.upstream_pending_remove = "gone";
  std::string shown = outline(p.build().node());
  EXPECT_TRUE(shown.ends_with(
      "No external upstreams | proxied services added above show up here and in the services table"))
      << shown;
  EXPECT_EQ(shown.find("remove upstream"), std::string::npos);

  // One row for each variant: two domains are joined with a comma, and an empty list shows as
  // "--".
  p.a.upstreams = {upstream("u1", {"a.io", "b.io"}, true), upstream("u2", {}, false)};
  // This id does match a row, so the question appears and names it.
  p.a.upstream_pending_remove = "u2";
  shown = outline(p.build().node());
  EXPECT_NE(shown.find("u1 | http://h:1 | http | enabled | a.io, b.io |  remove "), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("u2 | http://h:1 | http | disabled | -- |  remove "), std::string::npos) << shown;
  EXPECT_NE(shown.find("remove upstream u2?"), std::string::npos) << shown;
}

// Tab goes from field to field of the form and, while it can add, on to
// "add", where Enter adds; Shift+Tab goes back. In the terminal and in a
// window.
TEST(UpstreamsPage, TabReachesAddAndEnterThereAdds) {
  // In the order Tab must visit them; the visits are compared with this array as a whole.
  const char* const keys[] = {"up-id", "up-domains", "up-target", "up-protocol", "up-add"};
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "640x480 pixels" : "80x24 cells");
    PageScreen s(window ? 64 : 80, 24);
    if (window) s.in_window(orvexfe::testkit::kWindowCell);
    s.app().update({app::Msg::SelectTopTab{app::TopTab::Upstreams}});
    // Filled before the first Tab, because "add" has a key to focus only while id and target are
    // both set.
    s.app().upstream_form = {"grafana", "", "127.0.0.1:3000", ""};
    s.refresh();
    // Turns the focused id back into its key name, so a failed comparison prints names.
    const auto focused = [&] {
      for (const char* key : keys)
        if (s.focus() == key_id(key)) return std::string(key);
      return std::string("elsewhere");
    };
    s.click_region(key_id("up-id"));
    // The clicked field is the first visit and four Tabs add the rest, which makes the five
    // entries of `keys`.
    std::vector<std::string> visits{focused()};
    for (int i = 0; i < 4; ++i) {
      s.key(gfx::input::Key::Tab);
      visits.push_back(focused());
    }
    EXPECT_EQ(visits, std::vector<std::string>(std::begin(keys), std::end(keys)));
    s.key(gfx::input::Key::Tab, {.shift = true});
    EXPECT_EQ(focused(), "up-protocol");
    // Back from the protocol field to "add", so that Enter is pressed on the button and not in a
    // field.
    s.key(gfx::input::Key::Tab);
    s.key(gfx::input::Key::Enter);
    EXPECT_EQ(toasts(s.app()).at(0),
              std::make_pair(ToastLevel::Info, std::string("saving upstream grafana")));
    EXPECT_EQ(s.app().upstream_form.id, "");
  }
}

// The upstreams tab of a client whose worker talks to the fake server.
void open_upstreams(PageScreen& s) {
  s.app().update({app::Msg::SelectTopTab{app::TopTab::Upstreams}});
  // Waits for a non-empty list, so the fake server must offer at least one upstream.
  s.until([](const app::App& a) { return !a.upstreams.empty(); });
  s.settle();  // the stats loads of the first status are over
}

// The click comes first because typed text goes to the focused field.
void type_into(PageScreen& s, const char* key, std::string_view text) {
  s.click_region(key_id(key));
  s.type(text);
}

// Gives the target, then a space and the body if there is one. The prefix match also takes in
// paths below the collection, such as "/api/external-upstreams/u1".
std::vector<std::string> requests(const FakeOrvex& server, std::string_view method) {
  std::vector<std::string> out;
  for (const auto& r : server.server.requests())
    if (r.method == method && r.path.starts_with("/api/external-upstreams"))
      out.push_back(r.target + (r.body.empty() ? "" : " " + r.body));
  return out;
}

// Whether the list was fetched again after the first `method` request to the upstreams.
bool reloaded_after(const FakeOrvex& server, std::string_view method) {
  return server.wait_for([method](const std::vector<orvexfe::testkit::RecordedRequest>& rs) {
    // Starts over at each evaluation, so the order within the record decides: a GET from before
    // the `method` request doesn't count.
    bool sent = false;
    for (const auto& r : rs) {
      if (r.method == method && r.path.starts_with("/api/external-upstreams")) sent = true;
      if (sent && r.method == "GET" && r.path == "/api/external-upstreams") return true;
    }
    return false;
  });
}

TEST(UpstreamsFlow, AddSendsTheRecordAndEmptiesTheForm) {
  FakeOrvex server;
  PageScreen s(120, 40, &server);
  open_upstreams(s);
  type_into(s, "up-id", " grafana ");
  // The space after the first comma and the empty piece after the last one must both vanish: the
  // body below holds just "a.io" and "b.io".
  type_into(s, "up-domains", "a.io, b.io,");
  type_into(s, "up-target", "127.0.0.1:3000");
  // Leaves the "saving" toast as the first one, which at(0) reads below.
  s.app().toasts.items.clear();
  server.reset();
  s.key(gfx::input::Key::Enter);  // from the target field
  EXPECT_EQ(toasts(s.app()).at(0), std::make_pair(ToastLevel::Info, std::string("saving upstream grafana")));
  // The form empties on sending, before the server's answer is awaited.
  EXPECT_EQ(s.app().upstream_form.id, "");
  // Waits for the answer's toast itself: on a loaded machine the first one
  // may have expired by then.
  s.until([](const app::App& a) {
    return !toasts(a).empty() &&
           last_toast(a) == std::make_pair(ToastLevel::Success, std::string("upstream added"));
  });
  // The protocol was left empty and goes out as "http"; "enabled" has no field in the form and is
  // sent as true.
  EXPECT_EQ(
      requests(server, "POST"),
      std::vector<std::string>{
          R"(/api/external-upstreams {"id":"grafana","domains":["a.io","b.io"],"target":"127.0.0.1:3000","protocol":"http","enabled":true})"});
  EXPECT_TRUE(reloaded_after(server, "POST"));
}

TEST(UpstreamsFlow, RemoveAsksFirstAndNoSendsNothing) {
  FakeOrvex server;
  PageScreen s(120, 40, &server);
  open_upstreams(s);
  server.reset();
  s.click_region(key_id("upstream-remove", "u1"));
  EXPECT_TRUE(s.shows("remove upstream u1?")) << s.screen();
  s.click_word("no");
  EXPECT_FALSE(s.shows("remove upstream u1?")) << s.screen();
  EXPECT_FALSE(s.app().upstream_pending_remove.has_value());

  // Asks again after the "no", this time to confirm.
  s.click_region(key_id("upstream-remove", "u1"));
  s.click_word("yes");
  s.until([](const app::App& a) { return !toasts(a).empty() && last_toast(a).second == "upstream removed"; });
  // Exactly one DELETE over both rounds, which also proves that "no" sent nothing.
  EXPECT_EQ(requests(server, "DELETE"), std::vector<std::string>{"/api/external-upstreams/u1"});
  EXPECT_TRUE(reloaded_after(server, "DELETE"));
}

// Escape answers the bar "no" and keeps the page, also with the caret in a
// form field; the next Escape leaves the page as its hint says.
TEST(UpstreamsFlow, EscapeAnswersTheBarNoAndTheNextOneGoesBack) {
  FakeOrvex server;
  PageScreen s(120, 40, &server);
  // ASSERT_TRUE needs a function returning void and leaves only this lambda on failure; the test
  // itself goes on.
  const auto ask_and_escape = [&](const char* field) {
    open_upstreams(s);
    if (field != nullptr) s.click_region(key_id(field));
    s.click_region(key_id("upstream-remove", "u1"));
    ASSERT_TRUE(s.shows("remove upstream u1?")) << s.screen();
    s.key(gfx::input::Key::Escape);
    EXPECT_FALSE(s.shows("remove upstream u1?")) << s.screen();
    EXPECT_FALSE(s.app().upstream_pending_remove.has_value());
    EXPECT_TRUE(std::holds_alternative<app::page::Upstreams>(s.app().page));
  };
  ask_and_escape(nullptr);
  s.key(gfx::input::Key::Escape);
  EXPECT_TRUE(std::holds_alternative<app::page::Services>(s.app().page));
  // The Escape above left for the services page, so the lambda opens the upstreams again, now with
  // a field clicked before the question.
  ask_and_escape("up-target");
  EXPECT_EQ(requests(server, "DELETE"), std::vector<std::string>{});
}

TEST(UpstreamsFlow, RefusedAddShowsTheServerErrorAndReloads) {
  FakeOrvex server;
  // Only the POST is replaced, so the list still loads. The refusal comes from this reply,
  // whatever id is sent.
  server.set("POST /api/external-upstreams", R"({"success":false,"error":"id taken"})");
  PageScreen s(120, 40, &server);
  open_upstreams(s);
  s.app().upstream_form = {"u1", "", "h:2", ""};
  s.refresh();
  server.reset();
  s.click_region(key_id("up-add"));
  s.until([](const app::App& a) { return !toasts(a).empty() && last_toast(a).first == ToastLevel::Error; });
  EXPECT_NE(last_toast(s.app()).second.find("id taken"), std::string::npos) << last_toast(s.app()).second;
  EXPECT_TRUE(reloaded_after(server, "POST"));
  // A refused add doesn't bring the typed values back.
  EXPECT_EQ(s.app().upstream_form.id, "");
  EXPECT_EQ(s.app().upstream_form.target, "");
}

}  // namespace
