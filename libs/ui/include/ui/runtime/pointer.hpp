#pragma once
// Pointer input: primary press, release and move, the secondary button,
// the wheel, pinches and dropped files, against the hit regions and the
// hit grid of the last build. Called by input dispatch
// (ui/runtime/dispatch.hpp) once per pointer event.
//
// A press is tracked until its release; the pointer has to move a whole
// cell away from the press (in either axis) before the press becomes a
// drag, and a drag never clicks. What a drag does is decided by the press:
// it moves a drag payload between drop targets, places the caret of the
// text input it started on, extends the screen text selection when it
// started on text, or scrolls the scroll area under it (with rubber band
// and a fling on release). A press whose region's pointer callback answers
// a message captures the pointer: moves and the release go to that region
// only, wherever the pointer is. Without a press, moves update the hover.
//
// The wheel goes to the element's own wheel callback first, then to the
// scroll area latched by a wheel step less than 0.25 s ago, then to a
// scroll area under the pointer: a mostly horizontal step to the topmost
// that overflows sideways, a mostly vertical one to the topmost that
// overflows at all. On an area that scrolls only sideways a vertical step
// of dy rows moves it 2 dy columns (a row is two columns wide). A
// horizontal touchpad swipe over nothing that scrolls horizontally fires
// the Alt+Left or Alt+Right binding once per gesture (14 cells). A press
// in the last column (row) of an overflowing scroll area grabs its
// scrollbar thumb; moves then set the offset in the regular range. The
// last row yields to a control drawn over it, so the chips of a strip one
// row high take their clicks.
//
// A region that blocks the pointer hides what lies beneath it: a press,
// release, hover, wheel, secondary press or pinch in its rect reaches it
// and the regions above it only, a press there targets it (so its release
// is no click outside for a region beneath), and a latched scroll beneath
// it does not take the wheel there.
//
// At the edges: a pointer event with a NaN coordinate is dropped whole (no
// state changes, no message); positions outside the viewport only miss
// every region. Regions that vanished since the press (captured, target,
// drop target, latched or dragged ids) produce nothing; the state is still
// cleared. With GFX_DEBUG_HOVER set, every hover move prints one trace line
// on standard error.

#include <cstdint>
#include <span>
#include <vector>

#include "gfx/input.hpp"
#include "ui/element/message.hpp"
#include "ui/runtime/hit.hpp"
#include "ui/runtime/state.hpp"

namespace ui::runtime::pointer {

// Handles one pointer event (any kind other than characters, keys, pastes
// and text replacement; those do nothing here). `top` is the top layer.
void dispatch(State& state, const gfx::input::InputEvent& event, std::span<const hit::HitRegion> regions,
              std::uint32_t top, std::vector<element::MsgBox>& out);

}  // namespace ui::runtime::pointer
