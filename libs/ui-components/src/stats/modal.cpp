/*
 * Gives the stats modal its width and the one-line text of its averages.
 */
#include "ui_components/stats/modal.hpp"

#include <fmt/format.h>

#include "gfx/num.hpp"

namespace ui_components::stats {

float stats_modal_width(float available) noexcept {
  // A NaN operand is passed over, so NaN gives 56.
  return gfx::num::max(gfx::num::min(available - 8.0f, 56.0f), 24.0f);
}

std::string summary_text(const std::optional<StatsSummary>& summary) {
  if (!summary) return "no samples yet";
  std::string out = fmt::format("{:.0f}% cpu", summary->cpu_percent);
  if (const auto w = summary->power_watts) {
    // Below one watt the figure turns to milliwatts, so 0.25 W reads "250mW"; without a power
    // average this part is left out.
    out += *w >= 1.0f ? fmt::format(" · {:.1f}W", *w) : fmt::format(" · {:.0f}mW", *w * 1000.0f);
  }
  return out;
}

}  // namespace ui_components::stats
