#pragma once
// The contract between a front end and the application it drives. Both front
// ends (the window shell and the terminal loop) are generic over the
// application, so this is a compile-time contract: an application is any
// type with
//
//   SharedScene frame(const input::FrameInput& input);
//
// called once per frame on the UI thread. The application consumes the
// events, reads the other fields, may queue window commands through
// input.push_command, and returns the display list to present: possibly the
// very scene object of the previous frame when nothing changed (front ends
// compare the pointer), or null when it asked to quit, which ends either
// front end's loop.

#include <concepts>
#include <memory>

#include "gfx/input.hpp"
#include "gfx/scene/scene.hpp"

namespace gfx {

// A frame's display list, shared between the application and the front end.
using SharedScene = std::shared_ptr<const scene::Scene>;

template <class A>
concept App = requires(A& app, const input::FrameInput& in) {
  { app.frame(in) } -> std::convertible_to<SharedScene>;
};

}  // namespace gfx
