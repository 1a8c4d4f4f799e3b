/*
 * Fails every APK install request with a fixed error, ignoring its argument.
 */
#include "gfx/platform.hpp"

namespace gfx::platform {

std::expected<void, std::string> install_apk(std::string_view) {
  return std::unexpected(std::string("APK installs are only available on Android"));
}

}  // namespace gfx::platform
