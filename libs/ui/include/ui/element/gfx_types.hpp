#pragma once
// The drawing core's types that element records hold.

#include "gfx/bitmap.hpp"
#include "gfx/color.hpp"
#include "gfx/geom.hpp"
#include "gfx/scene/path.hpp"
#include "gfx/scene/scene.hpp"
#include "gfx/svg.hpp"

namespace gfx::input {
// The front ends' input event (a record); handler callbacks take it by reference.
struct InputEvent;
}  // namespace gfx::input

namespace ui::element {

using Color = gfx::Color;
using Vec2 = gfx::Vec2;
using Rect = gfx::Rect;
using Path = gfx::scene::Path;
using Bitmap = gfx::Bitmap;

}  // namespace ui::element
