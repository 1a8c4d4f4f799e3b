/*
 * Implements the clipboard backend on SDL's global clipboard functions: open() hands out a
 * stateless handle whose calls go straight to SDL, with failures returned as error texts.
 */
#include "gfx-window/clipboard.hpp"

#include <SDL.h>

#include <string>

namespace gfx::window {

namespace {

std::string sdl_error(const char* what) {
  const char* e = SDL_GetError();
  return std::string(what) + (e != nullptr && *e != '\0' ? std::string(": ") + e : std::string());
}

class SdlHandle : public clipboard::Handle {
 public:
  std::expected<std::string, std::string> get_text() override {
    // Asked first, so that a clipboard without text becomes an error instead of an empty string.
    if (SDL_HasClipboardText() != SDL_TRUE)
      return std::unexpected(std::string("the clipboard holds no text"));
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return std::unexpected(sdl_error("reading the clipboard failed"));
    // SDL allocates the text and leaves it to the caller, so it is copied before SDL_free releases
    // it.
    std::string out(text);
    SDL_free(text);
    return out;
  }
  std::expected<void, std::string> set_text(std::string_view text) override {
    const std::string copy(text);  // SDL wants a terminated string
    if (SDL_SetClipboardText(copy.c_str()) != 0)
      return std::unexpected(sdl_error("writing the clipboard failed"));
    return {};
  }
  std::expected<clipboard::Image, std::string> get_image() override {
    return std::unexpected(std::string("images on the clipboard are not supported"));
  }
};

}  // namespace

std::unique_ptr<clipboard::Handle> SdlClipboard::open() { return std::make_unique<SdlHandle>(); }

}  // namespace gfx::window
