#pragma once
// The "runtime stats" modal: over a scrim, a panel with the title row
// ("esc close"), the statistics' status line, the average CPU use (and
// power, when any was read) over the last hour, 12 hours and 24 hours, and,
// once the last hour holds two minutes or more, a sparkline of it minute by
// minute. A pure view: every rebuild reads the statistics anew.
//
//   layers.child(stats::stats_modal(v, theme, app.stats, width, height, Msg{Msg::ToggleStats{}}));
//
// The close message is sent by "esc close", by Escape, and by a click
// outside the panel. The panel is the available width minus 8, kept within
// 24 to 56 cells (56 when the width is NaN); the height is not used. An
// empty history reads "no samples yet" in all three rows and has no chart.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/chart.hpp"
#include "ui_components/modal.hpp"
#include "ui_components/stats/stats.hpp"

namespace ui_components::stats {

// available − 8, at most 56, then at least 24; 56 for NaN.
float stats_modal_width(float available) noexcept;

// "no samples yet", or "{:.0}% cpu" followed, with a power average, by
// " · {:.1}W" from 1 W up, else " · {:.0}mW".
std::string summary_text(const std::optional<StatsSummary>& summary);

// M comes from `close` (the view is not deduced, so an arena passes too).
template <class M>
ui::element::Element<M> stats_modal(std::type_identity_t<ui::View<M>> v, const ui::Theme& theme,
                                    const Stats& stats, float width, float /*height*/, M close) {
  using El = ui::element::Element<M>;
  using ui::element::Size;
  constexpr std::string_view key = "stats-modal";

  El averages = v.column(v.text("average usage").bold().height(Size::fixed(1)));
  const std::pair<const char*, std::uint64_t> windows[] = {{"last hour", 60}, {"12 h", 720}, {"24 h", 1440}};
  for (const auto& [label, minutes] : windows) {
    averages.child(v.row(v.text(label).width(Size::fixed(10)).text_color(theme.muted()),
                         v.text(summary_text(stats.summary(minutes))))
                       .height(Size::fixed(1))
                       .gap(2));
  }

  std::optional<El> chart;
  if (auto series = stats.minute_series(60); series.size() >= 2) {
    chart = v.column(v.row(v.text("cpu %").bold(), v.spacer().width(Size::fill(1)).height(Size::fill(1)),
                           v.text("last hour · per minute").text_color(theme.muted()))
                         .height(Size::fixed(1)),
                     chart::sparkline<M>(v, std::move(series), theme.accent()).height(Size::fixed(5)));
  }

  El panel = v.column(modal::modal_header<M>(v, theme, key, "runtime stats", M(close)),
                      v.text(stats.status_line()).height(Size::fixed(1)).text_color(theme.text()),
                      std::move(averages), std::move(chart))
                 .width(Size::fixed(stats_modal_width(width)))
                 .padding(1)
                 .gap(1)
                 .background(theme.inactive())
                 .border(theme.surface_8())
                 .radius(theme.radius)
                 .shadow(modal::panel_shadow(theme))
                 .on_click_outside(M(close))
                 .on_key(gfx::input::Key::Escape, M(close));
  return modal::modal_frame<M>(v, theme, key, std::nullopt, std::move(panel));
}

}  // namespace ui_components::stats
