#include "orvexfe/pages/secrets/dialogs.hpp"

namespace orvexfe::pages::secrets {

std::optional<::ui::element::Element<app::Msg>> dialogs(::ui::FrameArena& /*arena*/, const app::App& /*app*/,
                                                         float /*width*/, float /*height*/) {
  return std::nullopt;
}

}  // namespace orvexfe::pages::secrets
