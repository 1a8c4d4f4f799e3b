#include "ui/runtime/keys.hpp"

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
