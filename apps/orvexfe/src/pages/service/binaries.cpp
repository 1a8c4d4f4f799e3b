// The binaries tab: the uploaded binaries, the upload box and deletions.

#include "orvexfe/pages/service/tabs.hpp"

namespace orvexfe::pages::service {

El binaries_tab(const TabContext& context) { return placeholder_tab(context, "binaries"); }

}  // namespace orvexfe::pages::service
