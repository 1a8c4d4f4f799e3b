// The metrics tab: the service's resource charts and its busiest metrics.

#include "orvexfe/pages/service/tabs.hpp"

namespace orvexfe::pages::service {

El metrics_tab(const TabContext& context) { return placeholder_tab(context, "metrics"); }

}  // namespace orvexfe::pages::service
