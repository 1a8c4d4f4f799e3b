/*
 * Passes an element's messages through a conversion f, in place: stored messages are converted at
 * once, while callbacks are replaced by their composition with f.
 */
#include "ui/element/handlers.hpp"

namespace ui::element {

namespace {

template <class Fn>
void wrap(Fn& slot, const MapFn& f) {
  // An empty slot stays empty, so mapping never makes an unset handler look set.
  if (slot) slot = compose(std::move(slot), f);
}

void convert(MsgBox& slot, const MapFn& f) {
  if (slot) slot = f(std::move(slot));
}

}  // namespace

std::vector<KeyEntry> map_handlers(std::vector<KeyEntry> keys, const MapFn& f) {
  for (KeyEntry& k : keys) k.message = f(std::move(k.message));
  return keys;
}

void Handlers::map(const MapFn& f) {
  wrap(on_key_event, f);
  wrap(on_file_drop, f);
  wrap(on_secondary, f);
  wrap(on_pointer, f);
  wrap(on_drop, f);
  wrap(on_wheel, f);
  wrap(on_scroll, f);
  keys = map_handlers(std::move(keys), f);
  convert(on_click, f);
  convert(on_secondary_click, f);
  convert(on_focus, f);
  convert(on_blur, f);
  convert(on_click_outside, f);
}

}  // namespace ui::element
