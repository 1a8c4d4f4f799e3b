#pragma once
// Values the scene tests share: the terminal-sized view they resolve
// against and the plain red they draw with.

#include "gfx/color.hpp"
#include "gfx/geom.hpp"

inline constexpr gfx::Rect kView{0, 0, 80, 24};
inline const gfx::Color kRed{1, 0, 0, 1};
