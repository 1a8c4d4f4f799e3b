#pragma once
// A clipboard for unit tests: text in memory, errors on demand, and counts
// of the handles opened and the texts written. Install it for a test with
//
//   auto fake = std::make_shared<clipboard_test::FakeClipboard>();
//   gfx::clipboard::Scope scope(fake);
//
// and read fake->text afterwards. Reading an empty fake answers the error
// "no text on the clipboard"; an image is never there.

#include <memory>
#include <optional>
#include <string>

#include "gfx/clipboard.hpp"

namespace clipboard_test {

class FakeClipboard : public gfx::clipboard::Backend, public std::enable_shared_from_this<FakeClipboard> {
 public:
  std::optional<std::string> text;         // what the clipboard holds
  std::optional<std::string> read_error;   // when set, reads answer it
  std::optional<std::string> write_error;  // when set, writes answer it (and store nothing)
  int opened = 0;                          // handles opened so far
  int writes = 0;                          // set_text calls that reached the fake

  std::unique_ptr<gfx::clipboard::Handle> open() override {
    ++opened;
    return std::make_unique<FakeHandle>(shared_from_this());
  }

 private:
  class FakeHandle : public gfx::clipboard::Handle {
   public:
    explicit FakeHandle(std::shared_ptr<FakeClipboard> owner) : owner_(std::move(owner)) {}
    std::expected<std::string, std::string> get_text() override {
      if (owner_->read_error) return std::unexpected(*owner_->read_error);
      if (!owner_->text) return std::unexpected(std::string("no text on the clipboard"));
      return *owner_->text;
    }
    std::expected<void, std::string> set_text(std::string_view t) override {
      ++owner_->writes;
      if (owner_->write_error) return std::unexpected(*owner_->write_error);
      owner_->text = std::string(t);
      return {};
    }
    std::expected<gfx::clipboard::Image, std::string> get_image() override {
      return std::unexpected(std::string("no image on the clipboard"));
    }

   private:
    std::shared_ptr<FakeClipboard> owner_;
  };
};

}  // namespace clipboard_test
