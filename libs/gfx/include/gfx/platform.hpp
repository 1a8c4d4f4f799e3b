#pragma once
// Platform services that exist on other systems only. Each answers its
// error text at once; callers show it to the user.

#include <expected>
#include <string>
#include <string_view>

namespace gfx::platform {

// Installing an Android package: always "APK installs are only available
// on Android"; the path is not looked at.
std::expected<void, std::string> install_apk(std::string_view path);

}  // namespace gfx::platform
