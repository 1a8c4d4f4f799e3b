#pragma once
// The UI library's platform door: services this platform does not have,
// each answering its error text (see gfx/platform.hpp).

#include "gfx/platform.hpp"

namespace ui::platform {

// Always "APK installs are only available on Android".
using gfx::platform::install_apk;

}  // namespace ui::platform
