#pragma once
// The pieces of the service page's metrics tab: a chart card (title, value
// and the last hour's sparkline), the one-line busy indicator, and the texts
// the cards show (CPU and memory against the service's limits, network
// rates). Pure builders; the chart canvases own copies of their series.
//
//   rate_text(1536.0)                      "1.5 KB/min"
//   cpu_text(12.5, limits{cpu_percent=50}) "12.5% / 50%"
//   card_rows(v, cards, compact)           two cards a row (one when compact)
//
// Edges: an absent value is "--". Byte counts and rates convert to an
// unsigned 64-bit integer with saturation (negative or NaN is 0, too large
// the maximum) and never go past GB. A series of fewer than two samples
// keeps its chart area but draws nothing in it.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/msg.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::service {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// "{} B" below 1024 bytes a minute, else one decimal and KB, MB or GB, then
// "/min"; "--" without a sample.
std::string rate_text(std::optional<double> sample);

// CPU now with one decimal and "%", "--" when absent; with a CPU limit
// "{} / {}%" (the limit in its shortest decimal form).
std::string cpu_text(std::optional<double> cpu, const std::optional<api::ServiceLimits>& limits);

// Memory now in the byte format, "--" when absent; with a memory limit
// "{} / {}" (the limit's megabytes in the byte format).
std::string memory_text(std::optional<double> bytes, const std::optional<api::ServiceLimits>& limits);

// A 7-row panel: "{title} · last hour" in muted text, the value in bold at
// the right, then the sparkline of `samples` (accent) filling the rest, or
// the muted "no samples" when there are none.
El chart_card(::ui::View<app::Msg> v, const Theme& theme, std::string_view title, std::string_view value,
              std::vector<float> samples);

// One row: a spinner 2 wide, animated while on screen, then `text` muted.
El busy_line(::ui::View<app::Msg> v, const Theme& theme, std::string_view text);

// The cards in rows 7 tall, two a row (the last may hold one), one a row
// when `compact`; every card fills its share of the width.
El card_rows(::ui::View<app::Msg> v, std::span<El> cards, bool compact);

}  // namespace orvexfe::pages::service
