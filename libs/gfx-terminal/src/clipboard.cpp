/*
 * Copies text to the terminal's clipboard by queueing escape sequences instead of writing them.
 * Handles from open append to one queue under its mutex, and take empties that queue for its
 * caller to send on. Success from set_text therefore means queued, not received; reading back
 * fails with a message.
 */
#include "gfx-terminal/clipboard.hpp"

#include <functional>
#include <utility>

#include "encoding/base64.hpp"

namespace gfx::tui {

namespace {

class Osc52Handle : public clipboard::Handle {
 public:
  explicit Osc52Handle(std::function<void(std::string_view)> write) : write_(std::move(write)) {}

  std::expected<std::string, std::string> get_text() override {
    return std::unexpected(std::string("the terminal's clipboard cannot be read"));
  }
  std::expected<void, std::string> set_text(std::string_view text) override {
    write_(osc52_sequence(text));
    return {};
  }
  std::expected<clipboard::Image, std::string> get_image() override {
    return std::unexpected(std::string("the terminal's clipboard holds no images"));
  }

 private:
  std::function<void(std::string_view)> write_;
};

}  // namespace

std::string osc52_sequence(std::string_view text) {
  // Base64 keeps control bytes of the text out of the sequence: "hi" travels as "aGk=".
  return "\x1b]52;c;" + encoding::base64_encode(text) + "\x07";
}

std::unique_ptr<clipboard::Handle> Osc52Clipboard::open() {
  return std::make_unique<Osc52Handle>([queue = queue_](std::string_view bytes) {
    std::lock_guard lock(queue->mutex);
    queue->bytes.append(bytes);
  });
}

std::string Osc52Clipboard::take() {
  std::lock_guard lock(queue_->mutex);
  return std::exchange(queue_->bytes, {});
}

}  // namespace gfx::tui
