#include "ui/clipboard.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace ui::clipboard {

namespace {

// One operation's slot: the handle it uses and where it came from.
struct Slot {
  std::mutex mutex;
  std::shared_ptr<gfx::clipboard::Backend> backend;
  std::unique_ptr<gfx::clipboard::Handle> handle;
  bool poisoned = false;
};

// Sets the poisoned flag when the operation leaves by unwinding.
class PoisonGuard {
 public:
  explicit PoisonGuard(Slot& s) : slot_(s), unwinding_(std::uncaught_exceptions()) {}
  ~PoisonGuard() {
    if (std::uncaught_exceptions() > unwinding_) slot_.poisoned = true;
  }
  PoisonGuard(const PoisonGuard&) = delete;
  PoisonGuard& operator=(const PoisonGuard&) = delete;

 private:
  Slot& slot_;
  int unwinding_;
};

// Runs `op` on the slot's handle (opened when missing or when another
// clipboard was installed); an error drops the handle.
template <class Op>
auto with_handle(Slot& slot, Op op) -> decltype(op(std::declval<gfx::clipboard::Handle&>())) {
  using Result = decltype(op(std::declval<gfx::clipboard::Handle&>()));
  std::lock_guard lock(slot.mutex);
  if (slot.poisoned) return Result(std::unexpect, "clipboard poisoned");
  PoisonGuard guard(slot);
  std::shared_ptr<gfx::clipboard::Backend> backend = gfx::clipboard::installed();
  if (!backend) {
    slot.handle.reset();
    slot.backend.reset();
    return Result(std::unexpect, "no clipboard");
  }
  if (!slot.handle || slot.backend != backend) {
    slot.handle.reset();
    slot.handle = backend->open();
    slot.backend = std::move(backend);
  }
  Result r = op(*slot.handle);
  if (!r) {
    slot.handle.reset();
    slot.backend.reset();
  }
  return r;
}

Slot& get_text_slot() {
  static Slot s;
  return s;
}
Slot& set_text_slot() {
  static Slot s;
  return s;
}
Slot& get_image_slot() {
  static Slot s;
  return s;
}

}  // namespace

std::expected<std::string, std::string> get_text() {
  return with_handle(get_text_slot(), [](gfx::clipboard::Handle& h) { return h.get_text(); });
}

std::expected<void, std::string> set_text(std::string_view text) {
  return with_handle(set_text_slot(), [text](gfx::clipboard::Handle& h) { return h.set_text(text); });
}

std::expected<Image, std::string> get_image() {
  return with_handle(get_image_slot(), [](gfx::clipboard::Handle& h) { return h.get_image(); });
}

}  // namespace ui::clipboard
