// Terminal input bytes through the decoder and the translation into input
// events, fed in two parts at a point chosen by the first byte.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gfx-terminal/decoder.hpp"
#include "gfx-terminal/tui.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = all.empty() ? 0 : data[0] % (all.size() + 1);
  gfx::tui::Decoder d;
  std::vector<gfx::input::InputEvent> events;
  d.feed(all.substr(0, cut));
  while (auto e = d.next(false)) gfx::tui::translate_event(*e, events);
  d.feed(all.substr(cut));
  while (auto e = d.next(true)) gfx::tui::translate_event(*e, events);
  return 0;
}
