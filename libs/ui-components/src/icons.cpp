/*
 * Holds the icon set in one fixed array, which callers can walk in order or search by path for an
 * icon's character.
 */
#include "ui_components/icons.hpp"

#include <array>

namespace ui_components::icons {

namespace {

constexpr std::array kAllIcons{back,    reload,   sun,     moon,   close,   services, upstreams,
                               package, apps,     secrets, alerts, metrics, overview, logs,
                               env,     binaries, success, error,  info};

}  // namespace

std::span<const Icon> all() noexcept { return kAllIcons; }

char32_t cell_char(std::string_view path) noexcept {
  for (const Icon& i : kAllIcons)
    if (i.path == path) return i.cell;
  // Zero means that no icon has this path, so callers should test for it.
  return 0;
}

}  // namespace ui_components::icons
