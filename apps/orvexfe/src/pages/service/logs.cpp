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

constexpr std::string_view kQueryKey = "logs-query";

// The time column: 9 cells for a time of day; for a longer text (an ISO
// date and time) its width and a gap, up to 24 characters of it.
float time_width(float text_width) { return text_width <= 8.0f ? 9.0f : std::min(text_width, 24.0f) + 1.0f; }
constexpr std::string_view kQueryPlaceholder =
    "query logs  \u00b7  level=error and module=auth  \u00b7  free text";

struct LevelColours {
  gfx::Color level;
  std::optional<gfx::Color> message;
};

LevelColours level_colours(const Theme& theme, std::string_view level) {
  if (level == "warn" || level == "warning") return {theme.warning(), std::nullopt};
  if (level == "error" || level == "fatal") return {theme.danger(), theme.danger()};
  if (level == "debug" || level == "trace") return {theme.muted(), theme.muted()};
  return {theme.success(), std::nullopt};
}

Msg wrap_query(suggest::SuggestMsg m) { return Msg{Msg::LogQueryInput{std::move(m)}}; }

El query_row(const TabContext& c, const suggest::SuggestConfig& config) {
  const app::App& app = c.app;
  return El::row(c.arena)
      .height(Size::fixed(ui_components::density::min_touch(3.0f)))
      .gap(1.0f)
      .cross_align(Align::Center)
      .child(suggest::input(config, app.log_suggest, c.arena)
                 .map(wrap_query)
                 .focus_on(app.log_query_focus)
                 .width(Size::fill(1.0f)))
      .child(El::button(c.arena, "search", Msg{Msg::LoadLatestLogs{}}).id("logs-go"))
      .child(orvexfe::ui::text_button(c.arena, c.theme, "logs-live", app.live_mode ? "live" : "paused",
                                      c.theme.accent(), Msg{Msg::ToggleLive{}})
                 .height(Size::fixed(ui_components::density::min_touch(1.0f))));
}

El list_area(const TabContext& c, const std::vector<logs::LogLine>* lines) {
  if (lines == nullptr) return orvexfe::ui::loading(c.arena, c.theme, "Loading logs");
  if (lines->empty())
    return orvexfe::ui::empty_state(c.arena, c.theme, "No log lines", "try a broader query");
  El rows = El::column(c.arena);
  {
    auto children = rows.children_mut();
    children.reserve(lines->size());
    for (const auto& line : *lines) children.push(log_row(c.arena, c.theme, line));
  }
  El scroll = El::scroll(c.arena, std::move(rows))
                  .id("logs", c.service.id)
                  .height(Size::fill(1.0f))
                  .on_scroll([](ScrollInfo info) { return Msg{Msg::LogScrolled{info}}; });
  if (c.app.logs_follow) scroll.scroll_to(ScrollTarget::end());
  return El::column(c.arena)
      .padding(1.0f)
      .background(c.theme.panel())
      .radius(c.theme.radius)
      .height(Size::fill(1.0f))
      .child(std::move(scroll));
}

El pager(const TabContext& c, std::uint64_t pages) {
  const app::App& app = c.app;
  const std::uint64_t current = app.log_page.value_or(pages);
  const std::uint64_t shown = std::min(current, pages);
  return El::row(c.arena)
      .height(Size::fixed(ui_components::density::min_touch(3.0f)))
      .gap(2.0f)
      .cross_align(Align::Center)
      .child(El::button(c.arena, "\u2190 older", Msg{Msg::LoadLogPage{shown - 1}})
                 .id("logs-older")
                 .disabled(shown < 2))
      .child(El::button(c.arena, "newer \u2192", Msg{Msg::LoadLogPage{shown + 1}})
                 .id("logs-newer")
                 .disabled(current >= pages))
      .child(El::spacer(c.arena).width(Size::fill(1.0f)).height(Size::fill(1.0f)))
      .child(whole_width(
          El::text(c.arena, fmt::format("page {} / {} \u00b7 {} lines", shown, pages, app.log_total))
              .text_color(c.theme.muted())));
}

}  // namespace

El log_row(::ui::FrameArena& arena, const Theme& theme, const logs::LogLine& line) {
  const LevelColours colours = level_colours(theme, line.level);
  El row = El::row(arena).height(Size::fixed(ui_components::density::min_touch(1.0f))).gap(1.0f);
  if (!line.timestamp.empty()) {
    El time = El::text(arena, line.timestamp).text_color(theme.muted());
    const float w = time_width(natural_width(time));
    row.child(std::move(time).width(Size::fixed(w)));
  }
  if (!line.level.empty())
    row.child(El::text(arena, line.level).text_color(colours.level).width(Size::fixed(6.0f)));
  for (auto& segment : logs::linkify(line.message)) {
    if (segment.kind == logs::Segment::Kind::Link) {
      El link = El::text(arena, segment.text).text_color(theme.accent()).underline();
      row.child(std::move(link).on_click(Msg{Msg::OpenLink{std::move(segment.text)}}));
    } else {
      El text = El::text(arena, segment.text);
      if (colours.message) text.text_color(*colours.message);
      row.child(std::move(text));
    }
  }
  if (!line.fields.empty())
    row.child(El::text(arena, line.fields).text_color(theme.muted()).width(Size::fill(1.0f)));
  return row;
}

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
  const app::App& app = c.app;
  const std::vector<logs::LogLine>* lines = lookup(app.log_lines, c.service.id);

  const std::vector<suggest::Suggestion> entries = map_texts(app.log_query_suggestions());
  const suggest::SuggestConfig config{c.theme, kQueryKey, app.log_filter, kQueryPlaceholder, entries};

  const std::uint64_t pages = app.log_page_count();
  El column = El::column(c.arena).gap(1.0f).child(query_row(c, config)).child(list_area(c, lines));
  if (pages > 1) column.child(pager(c, pages));

  El layers = El::layers(c.arena).child(std::move(column));
  if (auto list = suggest::dropdown(config, app.log_suggest, c.arena, 0.0f, 3.0f))
    layers.child(std::move(*list).map(wrap_query));
  return layers;
}

}  // namespace orvexfe::pages::service
