#pragma once
// The UI font: the proportional interface face (regular, with a medium face
// as its bold variant and an italic face) and two fallback faces (symbols,
// Devanagari), all built into the program's read-only data and registered
// with the font registry on the first call. The answer is the font id that
// views set on their root element.
//
// Edges: registration runs once per process, also when callers race (they
// wait for the first); when the regular face cannot be registered (for
// example because the registry already holds 16 faces) the answer is none
// and no other face is registered; a variant or fallback face that fails is
// left out silently. Nothing is printed.

#include <cstdint>
#include <optional>

namespace ui_components::fonts {

std::optional<std::uint16_t> ui_font();

}  // namespace ui_components::fonts
