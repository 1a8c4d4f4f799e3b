// The releases tab: the service's releases with their activate actions.

#include "orvexfe/pages/service/tabs.hpp"

namespace orvexfe::pages::service {

El releases_tab(const TabContext& context) { return placeholder_tab(context, "releases"); }

}  // namespace orvexfe::pages::service
