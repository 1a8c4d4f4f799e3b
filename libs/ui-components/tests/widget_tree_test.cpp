// The element tree of every widget that builds elements, built from one
// fixed state (at two sizes where the widget takes one), against golden
// dumps under golden/: kinds, keys, sizes, boxes, colours, texts and
// messages stay as they are unless a change means them to move (then
// rewrite the files with ORVEX_UPDATE_GOLDEN=1 and read the difference).
// No two focusable elements of a tree share an id.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "stats_history.hpp"
#include "test_support/focus_ids.hpp"
#include "test_support/tree_dump.hpp"
#include "ui/arena.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui_components/button.hpp"
#include "ui_components/chart.hpp"
#include "ui_components/dialog.hpp"
#include "ui_components/element.hpp"
#include "ui_components/finder.hpp"
#include "ui_components/form.hpp"
#include "ui_components/list.hpp"
#include "ui_components/login.hpp"
#include "ui_components/markdown/highlight.hpp"
#include "ui_components/markdown/runs.hpp"
#include "ui_components/modal.hpp"
#include "ui_components/palette.hpp"
#include "ui_components/player.hpp"
#include "ui_components/spinner.hpp"
#include "ui_components/stats/modal.hpp"
#include "ui_components/suggest.hpp"
#include "ui_components/table/table.hpp"
#include "ui_components/titlebar_view.hpp"
#include "ui_components/toast_layer.hpp"
#include "ui_components/virtual_grid.hpp"

namespace widget_trees {

namespace uc = ui_components;
using ui::element::Element;
using ui::element::MsgBox;
using ui::element::Size;

// A message of the widgets' generic tests: its value.
using Msg = int;

// A message type with Close, Select and Activate kinds, for the list keys.
struct ListMsg {
  struct Close {};
  struct Select {
    std::size_t index = 0;
  };
  struct Activate {
    std::size_t index = 0;
  };
  // Only the type name of the active kind reaches a dump, so renaming Close, Select or Activate
  // changes golden text, while a different `index` in Select or Activate does not show there.
  std::variant<Close, Select, Activate> kind;
};

// Tells messages that wrap a variant in `kind` from plain values: ListMsg has `kind.index()` and
// satisfies it, while Msg is an int and does not. names() picks its branch by this at compile
// time.
template <class M>
concept HasKind = requires(const M& m) { m.kind.index(); };

// Messages of M by their kind's type name, or their value.
template <class M>
test_support::MessageName names() {
  // The tree holds its messages type-erased in a MsgBox, so the type is tested with `holds<M>()`
  // before `get<M>()` reads it. A box with some other type is still given a text, which then shows
  // up in the dump instead of stopping the test.
  return [](const MsgBox& m) -> std::string {
    if (!m.holds<M>()) return "<another message type>";
    const M& message = m.get<M>();
    if constexpr (HasKind<M>)
      return std::visit(
          [](const auto& kind) {
            // The visitor uses only the static type of `kind` and drops its value. decay_t strips
            // the const and the reference that `const auto&` adds, so the plain type is what gets
            // named.
            return std::string(test_support::short_type_name<std::decay_t<decltype(kind)>>());
          },
          message.kind);
    else
      return fmt::format("{}", message);
  };
}

// The tree's dump, after checking that no two of its focusable elements share an id.
template <class M>
std::string dump(const Element<M>& e) {
  // The id check looks at the whole tree passed in. A case that puts several widgets into one
  // column therefore needs distinct ids across all of them, not just within each widget.
  const std::string shared = test_support::shared_focus_ids(e.node(), names<M>());
  // EXPECT rather than ASSERT: this function returns a string, and a fatal gtest assertion works
  // only in a function returning void. After a clash the dump is still made and compared with its
  // golden file.
  EXPECT_TRUE(shared.empty()) << shared;
  return test_support::dump_tree(e.node(), names<M>());
}
template <class M>
std::string dump(const std::optional<Element<M>>& e) {
  return e ? dump(*e) : std::string("<none>\n");
}

// One golden comparison. `name` is also the file name under the golden directory, so it must be
// unique and renaming a case means renaming its file. `build` returns the finished dump rather
// than the element, so no tree has to outlive the arena it was built in.
struct Case {
  std::string name;
  std::function<std::string(ui::FrameArena&)> build;
};

using Sizes = std::array<std::pair<float, float>, 2>;
// The sizes are part of the case names, so changing one makes each sized case look for a different
// golden file. Both are wider than the fixed 40 that the dialog-scrolling case sets.
constexpr Sizes kSizes = {std::pair{56.0f, 20.0f}, {100.0f, 30.0f}};

// One case per size, named "<name>-<width>x<height>".
template <class F>
void sized(std::vector<Case>& out, const std::string& name, F build) {
  // `build`, `w` and `h` are captured by value because the stored function runs long after this
  // loop and the call to sized() have ended.
  for (const auto& [w, h] : kSizes)
    out.push_back(
        {fmt::format("{}-{}x{}", name, w, h), [build, w, h](ui::FrameArena& a) { return build(a, w, h); }});
}

// The live numbers of the status line ("16ms · 40MB · 3% cpu") read alike
// from run to run.
std::string steady(std::string dump) {
  // Matches a whole quoted text that starts with digits and "ms" and then either ends or goes on
  // with " · ". Both "16ms" and "16ms · 40MB · 3% cpu" become "<live>", whereas "16ms left" stays
  // as it is because neither form follows the "ms". The regex is static so that it is compiled
  // once.
  static const std::regex live("\"[0-9]+ms( · [^\"]*)?\"");
  return std::regex_replace(dump, live, "\"<live>\"");
}

// Builds a group whose search has finished. The state comes first and the name second in the
// braces, the same order as the Failed and Searching groups written out in the finder cases.
uc::finder::FinderGroup finder_done(std::string name, std::vector<uc::finder::FinderResult> results) {
  uc::finder::FinderGroup::Done d;
  d.results = std::move(results);
  return {std::move(d), std::move(name)};
}

// Collects the builders without running them; the test calls them after this function has
// returned. They therefore capture `theme` and other locals by copy, and the shared item lists are
// static. `history` is the exception: it is held by reference and must outlive the returned
// vector.
std::vector<Case> cases(const widget_test::History& history) {
  const ui::Theme theme{};
  std::vector<Case> out;
  // Capturing `out` by reference is fine here because `add` is called only while cases() runs and
  // is not stored in a case.
  const auto add = [&](std::string name, std::function<std::string(ui::FrameArena&)> build) {
    out.push_back({std::move(name), std::move(build)});
  };

  // ---- small pieces ----------------------------------------------------------
  add("button-live", [=](ui::FrameArena& a) {
    return dump(uc::button::filled_button<Msg>(a, theme, "save", "save", std::optional<Msg>(7)));
  });
  add("button-inert", [=](ui::FrameArena& a) {
    // The same button as in button-live but with no message, so the two golden files differ only
    // by what a missing message changes.
    return dump(uc::button::filled_button<Msg>(a, theme, "save", "save", std::nullopt));
  });
  add("form", [=](ui::FrameArena& a) {
    using El = Element<Msg>;
    // The input's handler turns its text into a message by taking the length, so "web" gives 3,
    // the same number the "add" button sends. Equal numbers in this dump do not mean the same
    // control.
    return dump(El::column(a)
                    .child(uc::form::caption<Msg>(a, theme, "a caption"))
                    .child(uc::form::section_header<Msg>(a, theme, "Section", El::button(a, "add", 3)))
                    .child(uc::form::labelled<Msg>(
                        a, theme, "name",
                        El::text_input(a, "web", [](std::string s) { return int(s.size()); }), 1.0f)));
  });
  add("element", [=](ui::FrameArena& a) {
    namespace el = uc::element;
    // The second icon gets a string that is not SVG path data, together with a stroke argument of
    // 0, which pins down what the tree holds for an icon that cannot be drawn normally.
    return dump(Element<Msg>::column(a)
                    .child(el::icon<Msg>(a, "M18 6L6 18M6 6l12 12", 1.6f))
                    .child(el::icon<Msg>(a, "not a path", 0))
                    .child(el::text<Msg>(a, "text"))
                    .child(el::text_owned<Msg>(a, std::string("owned")))
                    .child(el::wrapped_text<Msg>(a, "wrapped text"))
                    .child(el::wrapped_text_owned<Msg>(a, std::string("wrapped owned")))
                    .child(el::text_input<Msg>(a, "value", [](std::string s) { return int(s.size()); }))
                    .child(el::scroll<Msg>(a, el::text<Msg>(a, "scrolled"))));
  });
  add("list", [=](ui::FrameArena& a) {
    using El = Element<ListMsg>;
    El input = El::text_input(a, "q", [](std::string) { return ListMsg{ListMsg::Close{}}; });
    // The key bindings are added to `input` in place, so this has to come before the element is
    // moved into the column below.
    uc::list::bind_search_keys(input, 1, 3, std::optional<std::size_t>(2));
    // The three rows cover both trailing texts present, both empty, and only the last one present.
    // The two bars differ in phase and in width, the second being only 2 wide.
    return dump(El::column(a)
                    .child(std::move(input))
                    .child(uc::list::list_row<ListMsg>(a, theme, "web", "running", "8080", true))
                    .child(uc::list::list_row<ListMsg>(a, theme, "worker", "", "", false))
                    .child(uc::list::list_row<ListMsg>(a, theme, "cache", "", "6379", false))
                    .child(uc::list::busy_bar<ListMsg>(a, theme, 0.4f, 40))
                    .child(uc::list::busy_bar<ListMsg>(a, theme, 0.0f, 2)));
  });
  add("modal", [=](ui::FrameArena& a) {
    using El = Element<Msg>;
    El panel = El::column(a)
                   .child(uc::modal::modal_header<Msg>(a, theme, "m", "Title", 9))
                   .child(El::text(a, "body"));
    // Frames the same way with and without a given row: nullopt leaves the position to the widget,
    // 3.0f sets it. They use separate keys, "m" and "n", because both end up in one tree that is
    // checked for shared ids.
    return dump(El::column(a)
                    .child(uc::modal::modal_frame<Msg>(a, theme, "m", std::nullopt, std::move(panel)))
                    .child(uc::modal::modal_frame<Msg>(a, theme, "n", 3.0f, El::text(a, "at row 3"))));
  });
  sized(out, "dialog", [=](ui::FrameArena& a, float w, float h) {
    using El = Element<Msg>;
    // Fills in each optional part at once: subtitle, two children, error and two actions. The
    // dialog-scrolling case leaves out the subtitle, error and actions.
    return dump(uc::dialog::Dialog<Msg>("dlg", "Attach a secret", 1)
                    .subtitle("The service reads it at its next start")
                    .child(uc::form::labelled<Msg>(a, theme, "service", El::text(a, "web"), 2.0f))
                    .child(El::text(a, "second"))
                    .error(std::string_view("the service is gone"))
                    .action(El::button(a, "cancel", 1).id("dlg-cancel"))
                    .action(El::button(a, "attach", 2).id("dlg-attach"))
                    .view(a, theme, w, h));
  });
  sized(out, "dialog-scrolling", [=](ui::FrameArena& a, float w, float h) {
    using El = Element<Msg>;
    auto d = uc::dialog::Dialog<Msg>("dlg", std::string("Plain"), 1).child(El::text(a, "one"));
    // The fields are set directly on a named dialog, and must be set before the chain below, which
    // moves from `d` and ends by building the view.
    d.top = 2.0f;
    d.body_height = 4.0f;
    d.width = 40.0f;
    return dump(std::move(d).child(El::text(a, "two")).view(a, theme, w, h));
  });
  add("login", [=](ui::FrameArena& a) {
    using El = Element<Msg>;
    return dump(uc::login::login_form<Msg>(a, theme, "orvex", "connect to the service manager",
                                           {El::text(a, "url"), El::text(a, "user"), El::text(a, "password")},
                                           uc::login::LoginStatus::failed("wrong user name or password"),
                                           "connect", 5, false));
  });
  add("login-progress", [=](ui::FrameArena& a) {
    using El = Element<Msg>;
    // Same fields and message as the login case, but with a progress status in place of a failure
    // and the last flag set.
    return dump(uc::login::login_form<Msg>(
        a, theme, "orvex", "connect", {El::text(a, "url"), El::text(a, "user"), El::text(a, "password")},
        uc::login::LoginStatus::progress("connecting"), "connect", 5, true));
  });

  // ---- widgets with their own messages ---------------------------------------
  sized(out, "palette", [=](ui::FrameArena& a, float w, float h) {
    // Static, so it is still there when the builder runs; a lambda uses a static local directly
    // and does not copy it through `[=]`. The text "e" passed below occurs in all four item names.
    static const std::vector<uc::palette::PaletteItem> items = {
        {"web", "service"}, {"worker", "service"}, {"secrets", "page"}, {"alerts", "page"}};
    return dump(uc::palette::Palette::view({"e", 1, true}, a, theme, items, w, h));
  });
  add("palette-closed", [=](ui::FrameArena& a) {
    return dump(uc::palette::Palette::view({"", 0, false}, a, theme, {}, 80, 24));
  });
  {
    static const std::vector<uc::suggest::Suggestion> entries = {{"service:", "service:"},
                                                                 {"status:", "status:"}};
    const uc::suggest::SuggestState focused{1, true, false};
    // The input, the dropdown and the two combined are dumped from the same state and entries. If
    // only the combined file changes, the cause lies in how the parts are joined.
    add("suggest-input", [=](ui::FrameArena& a) {
      return dump(uc::suggest::input({theme, "q", "s", "query", entries}, focused, a));
    });
    add("suggest-dropdown", [=](ui::FrameArena& a) {
      return dump(uc::suggest::dropdown({theme, "q", "s", "query", entries}, focused, a, 2, 3));
    });
    add("suggest-with-suggestions", [=](ui::FrameArena& a) {
      return dump(uc::suggest::with_suggestions({theme, "q", "s", "query", entries}, focused, a));
    });
    // Empty text and a default state, in contrast to the focused state of the three cases above.
    add("suggest-hidden", [=](ui::FrameArena& a) {
      return dump(
          uc::suggest::with_suggestions({theme, "q", "", "", entries}, uc::suggest::SuggestState{}, a));
    });
  }
  {
    static const uc::table::Table table{
        {{"name", Size::fill(1)}, {"status", Size::fixed(10)}, {"uptime", Size::fixed(9)}}, "t", true, true};
    // The uptimes separate ways of sorting: as text "10" comes before "9", as numbers 9 comes
    // before 10, and "--" is no number at all. "Running" differs from "running" only in case, and
    // the last row has one cell for three columns.
    static const std::vector<uc::table::Row> rows = {
        {"api", "running", "10"}, {"web", "Running", "9"}, {"worker", "stopped", "--"}, {"mailer"}};
    add("table", [=](ui::FrameArena& a) {
      uc::table::TableState state;
      state.selected = 1;
      // Counted from zero, column 2 is "uptime", the column with the mixed values.
      state.sort_column = 2;
      state.sort_dir = uc::table::SortDir::Ascending;
      return dump(table.view(a, theme, state, rows));
    });
    add("table-query", [=](ui::FrameArena& a) {
      uc::table::TableState state;
      // Of the status cells only "running" contains a lowercase r. Whether the "Running" row stays
      // in the dump shows if the match ignores case, and the row without a status cell is put
      // through the filter too.
      state.query = "status:r";
      return dump(table.view(a, theme, state, rows));
    });
    add("table-empty", [=](ui::FrameArena& a) {
      return dump(table.view(a, theme, uc::table::TableState{}, std::span<const uc::table::Row>{}));
    });
  }
  add("titlebar", [=](ui::FrameArena& a) { return dump(uc::titlebar::title_bar(a, theme)); });
  add("titlebar-captioned", [=](ui::FrameArena& a) {
    return dump(uc::titlebar::TitleBarProps{theme, "Orvex", "admin"}.view(a));
  });
  add("toast-layer", [=](ui::FrameArena& a) {
    uc::toast::Toasts toasts;
    toasts.push_str(uc::toast::ToastLevel::Info, "saved");
    toasts.push_str(uc::toast::ToastLevel::Success, "release r2 activated");
    // Eighty characters without a space, so there is no word boundary at which a long message
    // could be broken.
    toasts.push_str(uc::toast::ToastLevel::Error, std::string(80, 'x'));
    return dump(uc::toast::toast_layer(toasts, a, theme));
  });
  add("toast-layer-empty",
      [=](ui::FrameArena& a) { return dump(uc::toast::toast_layer(uc::toast::Toasts{}, a, theme)); });
  // `history` is captured by reference, unlike everything else here, so this builder may run only
  // while the test's own History is alive.
  sized(out, "stats-modal", [=, &history](ui::FrameArena& a, float w, float h) {
    // The live figures are replaced after dumping, in the text. The rest of the modal is compared
    // exactly as drawn.
    return steady(dump(uc::stats::stats_modal<Msg>(a, theme, history.stats, w, h, 42)));
  });
  add("chart", [=](ui::FrameArena& a) {
    return dump(Element<Msg>::row(a)
                    .child(uc::chart::sparkline<Msg>(a, {1.0f, 3.0f, 2.0f}, theme.accent()))
                    .child(uc::chart::dot<Msg>(a, theme.danger())));
  });
  add("spinner", [=](ui::FrameArena& a) {
    return dump(Element<Msg>::row(a)
                    .child(uc::spinner::ring_spinner<Msg>(a, {theme.surface_8(), theme.accent()}))
                    .child(uc::spinner::ring_spinner_sized<Msg>(a, theme, 3)));
  });
  {
    using uc::finder::FinderGroup;
    // One group of each state, with the failed and the searching one placed between two finished
    // ones, so the dump shows how results on both sides of groups without results are laid out.
    static const std::vector<FinderGroup> groups = {
        finder_done("services", {{"api", "running", "8080"}, {"web", "", ""}}),
        {FinderGroup::Failed{"timed out"}, "logs"},
        {FinderGroup::Searching{}, "pages"},
        finder_done("secrets", {{"db-password", "database", "prod"}})};
    sized(out, "finder", [=](ui::FrameArena& a, float w, float h) {
      return dump(uc::finder::view({"a", 2, true}, a, theme, groups, true, w, h, 0.25f));
    });
    add("finder-entry-closed", [=](ui::FrameArena& a) {
      return dump(uc::finder::view_entry({"", 0, false}, a,
                                         uc::finder::FinderFrame{theme, groups, 80, 24, false, 0}));
    });
    add("finder-empty", [=](ui::FrameArena& a) {
      return dump(uc::finder::view({"zzz", 0, true}, a, theme, {}, false, 80, 24, 0));
    });
  }
  {
    using uc::player::PlayerView;
    // Returns a fresh state on each call, so the paused case can change its copy without touching
    // the playing one. Both builders keep a copy of this lambda, since the enclosing block is gone
    // when they run.
    const auto playing = [] {
      PlayerView::Playing p;
      // 3,725,000 ms, that is 1 h 2 min 5 s, so the duration goes past an hour while the position
      // of 61,000 ms is 1 min 1 s.
      p.duration_ms = 3'600'000 + 125'000;
      p.position_ms = 61'000;
      p.title = "A long film title that goes on";
      p.info = "1080p";
      p.subtitle = "a line of subtitles";
      p.osd = PlayerView::Osd{10'000, 0.5f};
      p.chrome_visible = true;
      p.has_next = true;
      return p;
    };
    sized(out, "player-playing", [=](ui::FrameArena& a, float w, float h) {
      return dump(uc::player::player_view(a, theme, {playing()}, w, h, 0.8f));
    });
    add("player-paused", [=](ui::FrameArena& a) {
      // Starts from the playing state and takes parts away: no on-screen message, no visible
      // chrome and no known duration, so the view has to cope with a position but no total.
      PlayerView::Playing p = playing();
      p.paused = true;
      p.seeking = true;
      p.chrome_visible = false;
      p.osd.reset();
      p.duration_ms.reset();
      return dump(uc::player::player_view(a, theme, {p}, 80, 24, 3));
    });
    add("player-loading", [=](ui::FrameArena& a) {
      return dump(
          uc::player::player_view(a, theme, {PlayerView::Loading{"movie", "buffering", 3.4f}}, 80, 24, 0));
    });
    add("player-failed", [=](ui::FrameArena& a) {
      return dump(uc::player::player_view(
          a, theme, {PlayerView::Failed{"cannot play", "the file is gone", true}}, 80, 24, 0));
    });
  }
  {
    using uc::virtual_grid::GridSection;
    static const std::vector<GridSection> sections = {{"first", 0}, {"second", 5}};
    // The height is left unnamed because the grid configuration does not use it. The two cases
    // differ only in width, 56 and 100.
    sized(out, "virtual-grid", [=](ui::FrameArena& a, float w, float) {
      const uc::virtual_grid::GridConfig config{"g", sections, 12, w, 8, 2, 1, 2};
      return dump(uc::virtual_grid::view({3, std::nullopt, true}, a, theme, config));
    });
  }
  add("markdown-spans", [=](ui::FrameArena& a) {
    namespace md = uc::markdown;
    using md_parser::inline_::Inline;
    using Kind = Inline::Kind;
    // Put together the inlines read "see make, the docs and x^2 now", mixing plain text with code,
    // a link, math and strong. The link and the strong part hold their text in a nested child, so
    // flattening has to descend into them.
    std::vector<Inline> inlines;
    inlines.emplace_back(Kind::Text, "see ");
    inlines.push_back(Inline::make(Kind::Code, "make"));
    inlines.emplace_back(Kind::Text, ", ");
    inlines.push_back(Inline::link(Kind::Link, {Inline::make(Kind::Text, "the docs")}, "https://example.test",
                                   std::nullopt));
    inlines.emplace_back(Kind::Text, " and ");
    inlines.push_back(Inline::make(Kind::Math, "x^2"));
    inlines.push_back(Inline::container(Kind::Strong, {Inline::make(Kind::Text, " now")}));
    md::FlattenOptions options;
    options.math = true;
    // The flattened runs exist only until the loop ends, but the spans are read afterwards when
    // the tree is dumped. A span must therefore not point into memory owned by a run.
    std::vector<ui::element::Span> spans;
    for (const md::StyledRun& run : md::flatten_inlines(inlines, {}, options))
      spans.push_back(md::span_from_run(a, run, theme, theme.text()));
    std::vector<ui::element::Span> code;
    // The two runs have opposite flags, so each of the three is seen both set and clear, and the
    // second leaves its colour at the default.
    for (const md::highlight::CodeRun& run :
         {md::highlight::CodeRun{"int", gfx::Color{0.5f, 0.25f, 1, 1}, true, false, false},
          md::highlight::CodeRun{" x = 1;", {}, false, true, true}})
      code.push_back(run.to_span(a));
    return dump(
        Element<Msg>::column(a).child(Element<Msg>::spans(a, spans)).child(Element<Msg>::spans(a, code)));
  });
  return out;
}

// Runs the cases one after another and compares each dump with its file; the "form" case, for
// example, is checked against form.txt.
TEST(WidgetTrees, EveryWidgetBuildsItsGoldenTree) {
  // Must be declared before the loop and outlive it, because the stats-modal builders refer to it.
  const widget_test::History history(widget_test::recent(30));
  for (const Case& c : cases(history)) {
    // A new arena for each case, so nothing built by one case can affect the next. The dump is a
    // plain string and does not depend on the arena afterwards.
    ui::FrameArena arena;
    const std::string diff = test_support::golden_check(
        std::string(UI_COMPONENTS_GOLDEN_DIR) + "/" + c.name + ".txt", c.build(arena));
    // An empty result means the dump matched. EXPECT lets the loop go on after a mismatch, so one
    // run reports each differing widget.
    EXPECT_TRUE(diff.empty()) << diff;
  }
}

}  // namespace widget_trees
