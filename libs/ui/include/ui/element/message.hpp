#pragma once
// MsgBox: one message of any copyable type, with its type erased. Element
// trees store their messages in it so that layout, lowering and hit testing
// do not depend on the message type; the typed element facade puts messages
// in and the runtime takes them out as the application's type.
//
// Messages up to `inline_size` bytes (and 8-byte alignment) live inside the
// box; larger ones on the heap. An application's message type is mostly
// larger than that and lives on the heap in any case; the small box keeps
// handler blocks and hit regions (five boxes each) small, which large views
// with tens of thousands of regions feel. An empty box means "no message".
//
// The element builders box their messages in the frame arena instead of on
// the heap (the arena constructor): such a box must be dropped before the
// arena's reset, as the elements holding it are; a copy of it is an
// ordinary box on the heap, so hit regions and dispatched messages outlive
// the arena safely.

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "ui/arena.hpp"

namespace ui::element {

class MsgBox {
 public:
  static constexpr std::size_t inline_size = 8;
  static constexpr std::size_t inline_align = 8;

  MsgBox() noexcept = default;

  template <class M>
    requires(!std::same_as<std::remove_cvref_t<M>, MsgBox> && std::copy_constructible<std::remove_cvref_t<M>>)
  explicit MsgBox(M&& m) {
    using T = std::remove_cvref_t<M>;
    if constexpr (stored_inline<T>) {
      ::new (static_cast<void*>(buf_)) T(std::forward<M>(m));
    } else {
      T* p = new T(std::forward<M>(m));
      std::memcpy(buf_, &p, sizeof p);
    }
    ops_ = &ops_for<T>;
  }

  // A box whose message, when it does not fit inline, lives in `arena`.
  template <class M>
    requires(!std::same_as<std::remove_cvref_t<M>, MsgBox> && std::copy_constructible<std::remove_cvref_t<M>>)
  MsgBox(FrameArena& arena, M&& m) {
    using T = std::remove_cvref_t<M>;
    if constexpr (stored_inline<T>) {
      ::new (static_cast<void*>(buf_)) T(std::forward<M>(m));
      ops_ = &ops_for<T>;
    } else {
      T* p = ::new (arena.allocate(sizeof(T), alignof(T))) T(std::forward<M>(m));
      std::memcpy(buf_, &p, sizeof p);
      ops_ = &arena_ops_for<T>;
    }
  }

  // A box holding `*m`, or an empty box.
  template <class M>
  static MsgBox from(std::optional<M>&& m) {
    return m ? MsgBox(std::move(*m)) : MsgBox();
  }

  MsgBox(const MsgBox& o) : ops_(o.ops_) {
    if (ops_ == nullptr) return;
    if (ops_->trivial) {
      std::memcpy(buf_, o.buf_, sizeof buf_);
    } else {
      ops_ = ops_->copy(buf_, o.buf_);
    }
  }
  MsgBox(MsgBox&& o) noexcept : ops_(o.ops_) {
    if (ops_ == nullptr) return;
    if (ops_->trivial) {
      std::memcpy(buf_, o.buf_, sizeof buf_);
    } else {
      ops_->relocate(buf_, o.buf_);
    }
    o.ops_ = nullptr;
  }
  MsgBox& operator=(const MsgBox& o) {
    if (this != &o) {
      MsgBox tmp(o);
      *this = std::move(tmp);
    }
    return *this;
  }
  MsgBox& operator=(MsgBox&& o) noexcept {
    if (this != &o) {
      reset();
      ::new (this) MsgBox(std::move(o));
    }
    return *this;
  }
  ~MsgBox() { reset(); }

  void reset() noexcept {
    if (ops_ != nullptr && !ops_->trivial) ops_->destroy(buf_);
    ops_ = nullptr;
  }

  [[nodiscard]] bool has_value() const noexcept { return ops_ != nullptr; }
  explicit operator bool() const noexcept { return ops_ != nullptr; }

  template <class M>
  [[nodiscard]] bool holds() const noexcept {
    if constexpr (stored_inline<M>) {
      return ops_ == &ops_for<M>;
    } else {
      return ops_ == &ops_for<M> || ops_ == &arena_ops_for<M>;
    }
  }

  template <class M>
  [[nodiscard]] M& get() noexcept {
    assert(holds<M>());
    return *ptr<M>();
  }
  template <class M>
  [[nodiscard]] const M& get() const noexcept {
    assert(holds<M>());
    return *const_cast<MsgBox*>(this)->ptr<M>();
  }
  // Moves the message out and leaves the box empty.
  template <class M>
  [[nodiscard]] M take() {
    assert(holds<M>());
    M m(std::move(*ptr<M>()));
    reset();
    return m;
  }

 private:
  struct Ops {
    bool trivial;  // copy and move are byte copies, nothing to destroy
    // Copies into dst; answers the operations of the copy.
    const Ops* (*copy)(void* dst, const void* src);
    void (*relocate)(void* dst, void* src) noexcept;  // move into dst, destroy src
    void (*destroy)(void* p) noexcept;
  };

  template <class T>
  static constexpr bool stored_inline =
      sizeof(T) <= inline_size && alignof(T) <= inline_align && std::is_nothrow_move_constructible_v<T>;

  template <class T>
  static T* heap_ptr(const void* buf) noexcept {
    T* p;
    std::memcpy(&p, buf, sizeof p);
    return p;
  }

  template <class T>
  static constexpr Ops make_ops() noexcept {
    if constexpr (stored_inline<T>) {
      return Ops{
          std::is_trivially_copyable_v<T>,
          [](void* dst, const void* src) -> const Ops* {
            ::new (dst) T(*static_cast<const T*>(src));
            return &ops_for<T>;
          },
          [](void* dst, void* src) noexcept {
            T* s = static_cast<T*>(src);
            ::new (dst) T(std::move(*s));
            s->~T();
          },
          [](void* p) noexcept { static_cast<T*>(p)->~T(); },
      };
    } else {
      return Ops{
          false,
          &copy_to_heap<T>,
          [](void* dst, void* src) noexcept { std::memcpy(dst, src, sizeof(T*)); },
          [](void* p) noexcept { delete heap_ptr<T>(p); },
      };
    }
  }

  template <class T>
  static const Ops* copy_to_heap(void* dst, const void* src) {
    T* p = new T(*heap_ptr<T>(src));
    std::memcpy(dst, &p, sizeof p);
    return &ops_for<T>;
  }

  template <class T>
  static constexpr Ops ops_for = make_ops<T>();

  // A message in the frame arena: the box owns the object, not its memory.
  template <class T>
  static constexpr Ops arena_ops_for = Ops{
      false,
      &copy_to_heap<T>,
      [](void* dst, void* src) noexcept { std::memcpy(dst, src, sizeof(T*)); },
      [](void* p) noexcept { heap_ptr<T>(p)->~T(); },
  };

  template <class T>
  T* ptr() noexcept {
    if constexpr (stored_inline<T>) {
      return std::launder(reinterpret_cast<T*>(buf_));
    } else {
      return heap_ptr<T>(buf_);
    }
  }

  alignas(inline_align) unsigned char buf_[inline_size] = {};
  const Ops* ops_ = nullptr;
};

}  // namespace ui::element
