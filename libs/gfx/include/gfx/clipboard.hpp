#pragma once
// The system clipboard as the front ends provide it. A front end installs
// a Backend for as long as it runs (the window its SDL2 clipboard, the
// terminal its OSC 52 writer); tests install a fake. A backend opens
// handles; a handle reads and writes text and reads an image. The UI
// library's door (ui/clipboard.hpp) keeps the handles and is what callers
// use; nothing else talks to a handle.
//
// At the edges: with no backend installed there is no clipboard and every
// operation of the door answers an error. Handles answer errors as texts;
// nothing throws. install is thread-safe; a handle is used under the
// door's lock only.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gfx::clipboard {

// An image read from the clipboard: RGBA bytes, row after row.
struct Image {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Image&, const Image&) = default;
};

// One connection to a clipboard.
class Handle {
 public:
  virtual ~Handle() = default;
  virtual std::expected<std::string, std::string> get_text() = 0;
  virtual std::expected<void, std::string> set_text(std::string_view text) = 0;
  virtual std::expected<Image, std::string> get_image() = 0;
};

// A clipboard that hands out handles. Opening does not fail.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::unique_ptr<Handle> open() = 0;
};

// Makes `backend` the process's clipboard (null: none) and answers the one
// it replaces.
std::shared_ptr<Backend> install(std::shared_ptr<Backend> backend);
// The process's clipboard, or null.
std::shared_ptr<Backend> installed();

// Installs a backend for the lifetime of the scope and puts the one found
// back at its end.
class Scope {
 public:
  explicit Scope(std::shared_ptr<Backend> backend) : previous_(install(std::move(backend))) {}
  ~Scope() { install(std::move(previous_)); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  std::shared_ptr<Backend> previous_;
};

}  // namespace gfx::clipboard
