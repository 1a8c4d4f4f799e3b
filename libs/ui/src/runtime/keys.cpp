#include "ui/runtime/keys.hpp"

#include <utility>

namespace ui::runtime::keys {

void apply_focus_token(State& state, std::uint64_t id, std::uint64_t token, std::uint64_t text_length) {
  auto [it, fresh] = state.focus_tokens.try_emplace(id, token);
  if (fresh || it->second == token) return;
  it->second = token;
  state.focus = id;
  state.carets[id] = text_length;
  state.anchors.erase(id);
}

}  // namespace ui::runtime::keys

namespace ui::runtime {

namespace {

const hit::HitRegion* first_with(std::span<const hit::HitRegion> regions, std::uint64_t id) {
  for (const auto& r : regions) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

}  // namespace

void focus_messages(State& state, std::span<const hit::HitRegion> regions,
                    std::vector<element::MsgBox>& out) {
  if (state.focus == state.notified_focus) return;
  const std::optional<std::uint64_t> previous = std::exchange(state.notified_focus, state.focus);
  if (previous) {
    if (const auto* r = first_with(regions, *previous); r != nullptr && r->on_blur) out.push_back(r->on_blur);
  }
  if (state.focus) {
    if (const auto* r = first_with(regions, *state.focus); r != nullptr && r->on_focus)
      out.push_back(r->on_focus);
  }
}

}  // namespace ui::runtime
