#pragma once
// Window settings that come from the configuration and the environment:
// zoom steps, the fullscreen switch, and the keep-awake state.

#include <cstdint>
#include <optional>
#include <string>

namespace gfx::window {

// What the program asks of its window. The client's start-up sets zoom 1.25,
// clears `decorations` and sets `maximized` after construction.
struct WindowConfig {
  std::string title;
  std::optional<float> zoom;  // 1.0 means cells of 8 by 16 pixels
  bool decorations = true;    // the system draws the title bar and borders
  bool fullscreen = false;
  bool maximized = false;  // also: start hidden until the renderer exists

  explicit WindowConfig(std::string t) : title(std::move(t)) {}
};

}  // namespace gfx::window

namespace gfx::window::app {

inline constexpr uint32_t kMinZoom = 4;
inline constexpr uint32_t kMaxZoom = 24;

// round(x * 4), halves away from zero, clamped to 4..24; NaN gives 4.
uint32_t quantize_zoom(float x);
inline uint32_t zoom_in(uint32_t step) { return step + 1 > kMaxZoom ? kMaxZoom : step + 1; }
inline uint32_t zoom_out(uint32_t step) { return step <= kMinZoom + 1 ? kMinZoom : step - 1; }

// The zoom step: GFX_ZOOM (`env`, may be null) when it parses as a positive
// finite number, taken without the display scale; else the configured zoom
// (when positive and finite, else 1.0) times the display scale.
uint32_t effective_zoom(const char* env, std::optional<float> configured, float scale);

// GFX_FULLSCREEN: "true"/"1" on, "false"/"0" off, anything else `configured`.
bool fullscreen_setting(const char* env, bool configured);

// The process-wide keep-awake switch: calls `apply` (true to keep the display
// awake, false to release it) only when the requested state differs from the
// one applied last. The window layer passes its platform call.
void set_keep_awake(bool on, void (*apply)(bool));

}  // namespace gfx::window::app
