// The overview tab: the service's facts, processes and releases at a glance.

#include "orvexfe/pages/service/tabs.hpp"

namespace orvexfe::pages::service {

El overview_tab(const TabContext& context) { return placeholder_tab(context, "overview"); }

}  // namespace orvexfe::pages::service
