#include "orvexfe/theme/theme.hpp"

namespace orvexfe::theme {

Theme dark() { return Theme{}; }

Theme light() {
  using C = gfx::Color;
  Theme t;
  t.colors = {
      C{0.96f, 0.96f, 0.97f, 1},     // background
      C{0.12f, 0.13f, 0.16f, 1},     // text
      C{0.45f, 0.47f, 0.52f, 1},     // muted
      C{0.15f, 0.4f, 0.85f, 1},      // accent
      C{0.88f, 0.89f, 0.92f, 1},     // surface 4
      C{0.83f, 0.85f, 0.9f, 1},      // surface 5
      C{0.78f, 0.81f, 0.88f, 1},     // surface 6
      C{0.925f, 0.93f, 0.955f, 1},   // surface 7
      C{0.78f, 0.8f, 0.85f, 1},      // surface 8
      C{1, 1, 1, 1},                 // panel
      C{0.9f, 0.92f, 0.96f, 1},      // inactive
      C{1, 1, 1, 1},                 // surface 11
      C{0.9f, 0.905f, 0.925f, 1},    // surface 12
      C{0.1f, 0.55f, 0.3f, 1},       // success
      C{0.7f, 0.5f, 0.05f, 1},       // warning
      C{0.8f, 0.2f, 0.2f, 1},        // danger
      C{0.1f, 0.15f, 0.3f, 0.1f},    // overlay 16
      C{0.1f, 0.15f, 0.3f, 0.17f},   // overlay 17
      C{0.1f, 0.12f, 0.18f, 0.25f},  // scrim
  };
  t.radius = 0.4f;
  return t;
}

}  // namespace orvexfe::theme
