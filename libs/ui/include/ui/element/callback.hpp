#pragma once
// Callback<R(A...)>: a shared, reference-counted callable. Element handlers,
// the TextInput's change callback, highlighters and canvas painters are
// Callbacks: an element holds one reference, every hit region copied from it
// another. The count is a plain integer: callbacks stay on the UI thread.

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace ui::element {

template <class Sig>
class Callback;

template <class R, class... A>
class Callback<R(A...)> {
 public:
  Callback() noexcept = default;
  Callback(std::nullptr_t) noexcept {}

  // Moves `f` into a new shared record with one reference.
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, Callback> && std::is_invocable_r_v<R, F&, A...>)
  explicit Callback(F&& f) : rec_(new Record<std::decay_t<F>>(std::forward<F>(f))) {}

  Callback(const Callback& o) noexcept : rec_(o.rec_) {
    if (rec_ != nullptr) ++rec_->refs;
  }
  Callback(Callback&& o) noexcept : rec_(std::exchange(o.rec_, nullptr)) {}
  Callback& operator=(const Callback& o) noexcept {
    Callback tmp(o);
    swap(tmp);
    return *this;
  }
  Callback& operator=(Callback&& o) noexcept {
    Callback tmp(std::move(o));
    swap(tmp);
    return *this;
  }
  ~Callback() { release(); }

  void swap(Callback& o) noexcept { std::swap(rec_, o.rec_); }
  void reset() noexcept {
    release();
    rec_ = nullptr;
  }

  explicit operator bool() const noexcept { return rec_ != nullptr; }
  [[nodiscard]] std::uint32_t use_count() const noexcept { return rec_ != nullptr ? rec_->refs : 0; }
  // Identity of the shared record: equal for copies of one callback.
  [[nodiscard]] const void* identity() const noexcept { return rec_; }

  R operator()(A... args) const { return rec_->call(rec_, std::forward<A>(args)...); }

 private:
  struct Base {
    std::uint32_t refs = 1;
    R (*call)(Base*, A...);
    void (*destroy)(Base*) noexcept;
  };
  template <class F>
  struct Record : Base {
    F f;
    template <class G>
    explicit Record(G&& g) : Base{1, &invoke, &drop}, f(std::forward<G>(g)) {}
    static R invoke(Base* b, A... args) {
      return static_cast<R>(static_cast<Record*>(b)->f(std::forward<A>(args)...));
    }
    static void drop(Base* b) noexcept { delete static_cast<Record*>(b); }
  };

  void release() noexcept {
    if (rec_ != nullptr && --rec_->refs == 0) rec_->destroy(rec_);
  }

  Base* rec_ = nullptr;
};

}  // namespace ui::element
