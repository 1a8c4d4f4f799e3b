#pragma once
// Touch density: UI_DENSITY set to exactly "touch" makes controls larger for
// fingers. The variable is read once, on the first call by any thread;
// changing it later has no effect. Any other value, an empty one or one that
// is not UTF-8 means normal density.

namespace ui_components::density {

// The smallest size a finger can hit under touch density, in cells.
inline constexpr float touch_minimum = 1.5f;

bool is_touch() noexcept;

// x under normal density; max(x, 1.5) under touch density (1.5 for NaN).
float min_touch(float x) noexcept;

}  // namespace ui_components::density
