/*
 * Resolves window settings from an environment string and a configured value, the string winning
 * when it is recognised. Zoom passes from parse_zoom through effective_zoom to quantize_zoom,
 * which returns a count of quarter steps. The keep-awake switch forwards only changes of state.
 */
#include "gfx/window/settings.hpp"

#include <charconv>
#include <cmath>
#include <mutex>
#include <string_view>

namespace gfx::window::app {

uint32_t quantize_zoom(float x) {
  if (std::isnan(x)) return kMinZoom;
  float q = std::round(x * 4.0f);  // halves away from zero
  // Clamping happens in float, before the cast, because converting an out-of-range float to an
  // unsigned integer is undefined.
  if (!(q >= float(kMinZoom))) return kMinZoom;
  if (q >= float(kMaxZoom)) return kMaxZoom;
  return uint32_t(q);
}

namespace {

std::optional<float> parse_zoom(const char* env) {
  if (!env) return std::nullopt;
  std::string_view s(env);
  const char* ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return std::nullopt;
  s = s.substr(b, s.find_last_not_of(ws) - b + 1);
  // std::from_chars rejects a leading plus, so one is dropped here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  if (!(v > 0.0f) || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

uint32_t effective_zoom(const char* env, std::optional<float> configured, float scale) {
  if (auto z = parse_zoom(env)) return quantize_zoom(*z);
  float factor = configured && *configured > 0.0f && std::isfinite(*configured) ? *configured : 1.0f;
  // Only the configured factor is multiplied by scale; a valid env value replaces both.
  return quantize_zoom(factor * scale);
}

bool fullscreen_setting(const char* env, bool configured) {
  if (!env) return configured;
  std::string_view s(env);
  if (s == "true" || s == "1") return true;
  if (s == "false" || s == "0") return false;
  return configured;
}

void set_keep_awake(bool on, void (*apply)(bool)) {
  static std::mutex lock;
  static bool state = false;
  std::lock_guard guard(lock);
  // State starts as false, so an initial call with false never reaches apply.
  if (on == state) return;
  apply(on);
  state = on;
}

}  // namespace gfx::window::app
