#pragma once
// Theme: the colours and the corner radius that the runtime draws its own
// widgets with (buttons, check boxes, scroll bars, focus rings, hover
// overlays) and that views use for their own colours. Nineteen colours with
// straight alpha, then the radius; a default Theme is the dark palette.
//
// Colours are indexed 0..18; the named accessors give the roles views use.
// The runtime reads the button surfaces 4 to 7 and the overlays 16 and 17
// by index. Two themes are equal when every colour component and the radius
// compare equal as floats, so a theme holding a NaN equals nothing.

#include <array>
#include <cstddef>

#include "gfx/color.hpp"

namespace ui {

struct Theme {
  static constexpr std::size_t color_count = 19;
  using Color = gfx::Color;

  std::array<Color, color_count> colors = {
      Color{0.05f, 0.055f, 0.08f, 1},     // 0 background, also the scene's clear colour
      Color{0.85f, 0.86f, 0.88f, 1},      // 1 text
      Color{0.5f, 0.52f, 0.56f, 1},       // 2 muted text
      Color{0.35f, 0.6f, 0.95f, 1},       // 3 accent: selection, caret, focus ring, checked box
      Color{0.16f, 0.18f, 0.24f, 1},      // 4 button fill
      Color{0.19f, 0.22f, 0.3f, 1},       // 5 hovered button fill
      Color{0.22f, 0.26f, 0.36f, 1},      // 6 focused or selected button fill
      Color{0.125f, 0.135f, 0.185f, 1},   // 7 input box, unchecked box, disabled button
      Color{0.19f, 0.21f, 0.28f, 1},      // 8 surface
      Color{0.085f, 0.095f, 0.13f, 1},    // 9 panel
      Color{0.12f, 0.13f, 0.18f, 1},      // 10 inactive
      Color{0.12f, 0.13f, 0.18f, 1},      // 11 surface
      Color{0.19f, 0.21f, 0.28f, 1},      // 12 surface
      Color{0.3f, 0.8f, 0.5f, 1},         // 13 success
      Color{0.9f, 0.75f, 0.4f, 1},        // 14 warning
      Color{0.92f, 0.45f, 0.45f, 1},      // 15 danger
      Color{0.85f, 0.88f, 0.95f, 0.14f},  // 16 hover overlay
      Color{0.85f, 0.88f, 0.95f, 0.22f},  // 17 pressed overlay
      Color{0, 0, 0, 0.35f},              // 18 scrim
  };
  float radius = 0.4f;

  [[nodiscard]] constexpr const Color& color(std::size_t i) const { return colors[i]; }

  [[nodiscard]] constexpr const Color& background() const { return colors[0]; }
  [[nodiscard]] constexpr const Color& text() const { return colors[1]; }
  [[nodiscard]] constexpr const Color& muted() const { return colors[2]; }
  [[nodiscard]] constexpr const Color& accent() const { return colors[3]; }
  [[nodiscard]] constexpr const Color& surface_4() const { return colors[4]; }
  [[nodiscard]] constexpr const Color& surface_5() const { return colors[5]; }
  [[nodiscard]] constexpr const Color& surface_6() const { return colors[6]; }
  [[nodiscard]] constexpr const Color& surface_7() const { return colors[7]; }
  [[nodiscard]] constexpr const Color& surface_8() const { return colors[8]; }
  [[nodiscard]] constexpr const Color& panel() const { return colors[9]; }
  [[nodiscard]] constexpr const Color& inactive() const { return colors[10]; }
  [[nodiscard]] constexpr const Color& surface_11() const { return colors[11]; }
  [[nodiscard]] constexpr const Color& surface_12() const { return colors[12]; }
  [[nodiscard]] constexpr const Color& success() const { return colors[13]; }
  [[nodiscard]] constexpr const Color& warning() const { return colors[14]; }
  [[nodiscard]] constexpr const Color& danger() const { return colors[15]; }
  [[nodiscard]] constexpr const Color& overlay_16() const { return colors[16]; }
  [[nodiscard]] constexpr const Color& overlay_17() const { return colors[17]; }
  [[nodiscard]] constexpr const Color& scrim() const { return colors[18]; }

  friend constexpr bool operator==(const Theme&, const Theme&) = default;
};

}  // namespace ui
