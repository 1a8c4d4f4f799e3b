// The logs tab: the query row with its suggestions, one page of log lines
// (followed live at its end), and the pager between pages of 500 lines.

#include "orvexfe/pages/service/logs.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/pages/service/tabs.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/density.hpp"

namespace orvexfe::pages::service {

namespace {

using ::ui::element::Align;
using ::ui::element::ScrollInfo;
using ::ui::element::ScrollTarget;
using ::ui::element::Size;
namespace suggest = ui_components::suggest;
using Msg = app::Msg;
using View = ::ui::View<Msg>;

// Builds the logs view from the app's state: logs_tab looks up the service's lines, stacks the
// query row, the list and, when there is more than one page, the pager, and lays the suggestion
// dropdown over them. The query input and the dropdown share one config and one suggest state, and
// the messages of both pass through wrap_query to become app messages. Each line goes through
// log_row, which colours it by level and turns links into clickable runs. Scrolling, paging and
// following are only reported or read here; the app keeps their state.
constexpr std::string_view kQueryKey = "logs-query";

// The time column: 9 cells for a time of day; for a longer text (an ISO
// date and time) its width and a gap, up to 24 characters of it.
float time_width(float text_width) { return text_width <= 8.0f ? 9.0f : std::min(text_width, 24.0f) + 1.0f; }
constexpr std::string_view kQueryPlaceholder =
    "query logs  \u00b7  level=error and module=auth  \u00b7  free text";

// An empty message colour means the message keeps the default text colour.
struct LevelColours {
  gfx::Color level;
  std::optional<gfx::Color> message;
};

// The match is exact and in lower case. Errors and debug output colour the whole message, warnings
// only the level word; any other text, such as "info", takes the success colour for the level and
// leaves the message plain.
LevelColours level_colours(const Theme& theme, std::string_view level) {
  if (level == "warn" || level == "warning") return {theme.warning(), std::nullopt};
  if (level == "error" || level == "fatal") return {theme.danger(), theme.danger()};
  if (level == "debug" || level == "trace") return {theme.muted(), theme.muted()};
  return {theme.success(), std::nullopt};
}

Msg wrap_query(suggest::SuggestMsg m) { return Msg{Msg::LogQueryInput{std::move(m)}}; }

El query_row(const TabContext& c, const suggest::SuggestConfig& config) {
  const View v = c.v;
  const app::App& app = c.app;
  return v
      .row(suggest::input(config, app.log_suggest, ::ui::View<suggest::SuggestMsg>(v))
               .map(wrap_query)
               .focus_on(app.log_query_focus)
               .blur_on_escape()
               .width(Size::fill(1.0f)),
           v.button("search", Msg{Msg::LoadLatestLogs{}}).id("logs-go"),
           orvexfe::ui::text_button(v, c.theme, "logs-live", app.live_mode ? "live" : "paused",
                                    c.theme.accent(), Msg{Msg::ToggleLive{}})
               .height(Size::fixed(ui_components::density::min_touch(1.0f)))
               .tab_stop())
      .height(Size::fixed(ui_components::density::min_touch(3.0f)))
      .gap(1.0f)
      .cross_align(Align::Center);
}

El list_area(const TabContext& c, const std::vector<logs::LogLine>* lines) {
  const View v = c.v;
  // Null means the lines have not arrived; an empty list means that the query found nothing.
  if (lines == nullptr) return orvexfe::ui::loading(v, c.theme, "Loading logs");
  if (lines->empty()) return orvexfe::ui::empty_state(v, c.theme, "No log lines", "try a broader query");
  El scroll =
      v.scroll(v.column_of(*lines, [&](const logs::LogLine& line) { return log_row(v, c.theme, line); }))
          .id("logs", c.service.id)
          .height(Size::fill(1.0f))
          .on_scroll([](ScrollInfo info) { return Msg{Msg::LogScrolled{info}}; });
  // While following, each rebuild asks for the end of the list, so new lines stay in view.
  // Otherwise no target is set and the reader's position is left alone.
  if (c.app.logs_follow) scroll.scroll_to(ScrollTarget::end());
  return v.column(std::move(scroll))
      .padding(1.0f)
      .background(c.theme.panel())
      .radius(c.theme.radius)
      .height(Size::fill(1.0f));
}

El pager(const TabContext& c, std::uint64_t pages) {
  const View v = c.v;
  const app::App& app = c.app;
  // No chosen page means the last one. The number is clamped for display, as the page count may be
  // smaller than the chosen page: with page 7 of 5, shown is 5, "older" leads to 4 and "newer" is
  // disabled.
  const std::uint64_t current = app.log_page.value_or(pages);
  const std::uint64_t shown = std::min(current, pages);
  // Pages count from 1. Disabling below 2 also covers a shown value of 0, where the unsigned shown
  // - 1 would wrap around to a huge page number.
  return v
      .row(v.button("\u2190 older", Msg{Msg::LoadLogPage{shown - 1}}).id("logs-older").disabled(shown < 2),
           v.button("newer \u2192", Msg{Msg::LoadLogPage{shown + 1}})
               .id("logs-newer")
               .disabled(current >= pages),
           v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)),
           whole_width(v.text(fmt::format("page {} / {} \u00b7 {} lines", shown, pages, app.log_total))
                           .text_color(c.theme.muted())))
      .height(Size::fixed(ui_components::density::min_touch(3.0f)))
      .gap(2.0f)
      .cross_align(Align::Center);
}

}  // namespace

El log_row(View v, const Theme& theme, const logs::LogLine& line) {
  const LevelColours colours = level_colours(theme, line.level);
  // Each part may be missing and the message splits into runs: the row
  // collects what the line has.
  El row = v.row().height(Size::fixed(ui_components::density::min_touch(1.0f))).gap(1.0f);
  if (!line.timestamp.empty()) {
    El time = v.text(line.timestamp).text_color(theme.muted());
    // The width is measured on the finished text element, before it is moved into the row. A time
    // such as "12:34:56" takes 8 cells and gets 9; a 20-cell text gets 21, and a 30-cell one gets
    // 25.
    const float w = time_width(natural_width(time));
    row.child(std::move(time).width(Size::fixed(w)));
  }
  if (!line.level.empty()) row.child(v.text(line.level).text_color(colours.level).width(Size::fixed(6.0f)));
  // The segments are taken by mutable reference so that a link can give up its text below.
  for (auto& segment : logs::linkify(line.message)) {
    if (segment.kind == logs::Segment::Kind::Link) {
      // The label is made from the text first, because the next statement moves that text into the
      // OpenLink message.
      El link = v.text(segment.text).text_color(theme.accent()).underline();
      row.child(std::move(link).on_click(Msg{Msg::OpenLink{std::move(segment.text)}}));
    } else {
      El text = v.text(segment.text);
      if (colours.message) text.text_color(*colours.message);
      row.child(std::move(text));
    }
  }
  // The fields come last and take the width that is left in the row.
  if (!line.fields.empty()) row.child(v.text(line.fields).text_color(theme.muted()).width(Size::fill(1.0f)));
  return row;
}

// Shows only the last word but keeps the full text beside it: "level=error and module=auth" gets
// the label "module=auth". Text without a space is its own label. The label is built before text
// is moved away.
suggest::Suggestion suggestion_item(std::string text) {
  const std::size_t space = text.rfind(' ');
  std::string label = space == std::string::npos ? text : text.substr(space + 1);
  return {std::move(label), std::move(text)};
}

std::vector<suggest::Suggestion> map_texts(std::vector<std::string> texts) {
  std::vector<suggest::Suggestion> out;
  out.reserve(texts.size());
  for (auto& text : texts) out.push_back(suggestion_item(std::move(text)));
  return out;
}

El logs_tab(const TabContext& c) {
  const View v = c.v;
  const app::App& app = c.app;
  const std::vector<logs::LogLine>* lines = lookup(app.log_lines, c.service.id);

  const std::vector<suggest::Suggestion> entries = map_texts(app.log_query_suggestions());
  const suggest::SuggestConfig config{c.theme, kQueryKey, app.log_filter, kQueryPlaceholder, entries};

  // With one page or none the pager is left out and the list gets its space.
  const std::uint64_t pages = app.log_page_count();
  return v.layers(
      v.column(query_row(c, config), list_area(c, lines),
               pages > 1 ? std::optional(pager(c, pages)) : std::nullopt)
          .gap(1.0f),
      suggest::dropdown(config, app.log_suggest, ::ui::View<suggest::SuggestMsg>(v), 0.0f, 3.0f)
          .transform([](suggest::SuggestElement list) { return std::move(list).map(wrap_query); }));
}

}  // namespace orvexfe::pages::service
