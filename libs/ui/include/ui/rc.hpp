#pragma once
// Rc<T>: a shared value with a plain (non-atomic) reference count, for the
// parts of an element tree that several owners hold on the UI thread (icon
// paths and the like). Immutable once shared.

#include <cstdint>
#include <utility>

namespace ui {

template <class T>
class Rc {
 public:
  Rc() noexcept = default;

  template <class... A>
  [[nodiscard]] static Rc make(A&&... args) {
    Rc r;
    r.rec_ = new Record{1, T(std::forward<A>(args)...)};
    return r;
  }

  Rc(const Rc& o) noexcept : rec_(o.rec_) {
    if (rec_ != nullptr) ++rec_->refs;
  }
  Rc(Rc&& o) noexcept : rec_(std::exchange(o.rec_, nullptr)) {}
  Rc& operator=(Rc o) noexcept {
    std::swap(rec_, o.rec_);
    return *this;
  }
  ~Rc() {
    if (rec_ != nullptr && --rec_->refs == 0) delete rec_;
  }

  explicit operator bool() const noexcept { return rec_ != nullptr; }
  const T& operator*() const noexcept { return rec_->value; }
  const T* operator->() const noexcept { return &rec_->value; }
  const T* get() const noexcept { return rec_ != nullptr ? &rec_->value : nullptr; }
  [[nodiscard]] std::uint32_t use_count() const noexcept { return rec_ != nullptr ? rec_->refs : 0; }

 private:
  struct Record {
    std::uint32_t refs;
    T value;
  };
  Record* rec_ = nullptr;
};

}  // namespace ui
