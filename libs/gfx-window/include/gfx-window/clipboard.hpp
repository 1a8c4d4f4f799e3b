#pragma once
// The window's clipboard: SDL2's, which on X11 is the CLIPBOARD selection
// in UTF-8. run_frames installs it for as long as the window runs. It
// needs SDL's video initialised (the event loop does that) and, like all
// of SDL's video, the UI thread. Reading an empty clipboard answers an
// error; images are not read.

#include <memory>

#include "gfx/clipboard.hpp"

namespace gfx::window {

class SdlClipboard : public clipboard::Backend {
 public:
  std::unique_ptr<clipboard::Handle> open() override;
};

}  // namespace gfx::window
