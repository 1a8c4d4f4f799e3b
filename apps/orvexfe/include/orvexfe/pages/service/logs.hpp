#pragma once
// The logs tab's pieces: one log line as a row (also used by the overview's
// recent lines), and the query box's completion texts as dropdown entries.
// Pure functions of their arguments; a row's links only raise OpenLink.
//
//   v.column_of(lines, [&](const logs::LogLine& line) { return log_row(v, theme, line); })
//   auto entries = map_texts(app.log_query_suggestions());
//
// Edges: the level decides the colours by exact, case-sensitive text
// ("warn"/"warning", "error"/"fatal", "debug"/"trace"; anything else, "INFO"
// and "ERROR" among it, is an ordinary line). An empty timestamp, level or
// fields text gives no element at all. Control characters in a line stay
// text; a link is passed on exactly as the message holds it. Rows carry no
// cache key: with 2,000 live rows, keyed rows overflow the layout memo and
// the subtree cache every frame and cost more than they save (see
// bench/logs-tab).
// An entry's label is the text after its last U+0020 space (the whole text
// without one); tabs and other white space do not split.

#include <string>
#include <vector>

#include "orvexfe/app/msg.hpp"
#include "orvexfe/logs/log_line.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"
#include "ui_components/suggest.hpp"

namespace orvexfe::pages::service {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// One line, one row tall (1.5 under touch density): timestamp (9, muted),
// level (6, level colour), the message's plain and link runs, fields (Fill 1, muted).
El log_row(::ui::View<app::Msg> v, const Theme& theme, const logs::LogLine& line);

// One completion text as an entry: the label is the part after the last
// U+0020 space, the completion the whole text (moved in).
ui_components::suggest::Suggestion suggestion_item(std::string text);
// suggestion_item over every text, in order.
std::vector<ui_components::suggest::Suggestion> map_texts(std::vector<std::string> texts);

}  // namespace orvexfe::pages::service
