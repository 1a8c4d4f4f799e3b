// The env tab: the environment editor of the service.

#include "orvexfe/pages/service/tabs.hpp"

namespace orvexfe::pages::service {

El env_tab(const TabContext& context) { return placeholder_tab(context, "env"); }

}  // namespace orvexfe::pages::service
