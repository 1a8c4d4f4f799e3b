// The logs tab: the paged and live log of the service with its query box.

#include "orvexfe/pages/service/tabs.hpp"

namespace orvexfe::pages::service {

El logs_tab(const TabContext& context) { return placeholder_tab(context, "logs"); }

}  // namespace orvexfe::pages::service
