#include "orvexfe/pages/metrics/save_query.hpp"

namespace orvexfe::pages::metrics {

std::optional<::ui::element::Element<app::Msg>> save_query_dialog(::ui::FrameArena& /*arena*/,
                                                                  const app::App& /*app*/, float /*width*/,
                                                                  float /*height*/) {
  return std::nullopt;
}

}  // namespace orvexfe::pages::metrics
