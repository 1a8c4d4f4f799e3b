#pragma once
// The waker: a shared callable that brings the window's next frame forward
// from any thread. Copies share one callable; calling it any number of times
// from any thread is safe as long as the callable itself is (the window shell
// posts a wake-up event to its loop under a mutex and ignores a failure).

#include <functional>
#include <memory>
#include <utility>

namespace gfx {

class Waker {
 public:
  explicit Waker(std::function<void()> wake)
      : wake_(std::make_shared<const std::function<void()>>(std::move(wake))) {}

  void operator()() const {
    if (*wake_) (*wake_)();
  }
  void wake() const { (*this)(); }

  // Copies of one waker share the callable.
  bool same_as(const Waker& other) const { return wake_ == other.wake_; }
  long use_count() const { return wake_.use_count(); }

 private:
  std::shared_ptr<const std::function<void()>> wake_;
};

}  // namespace gfx
