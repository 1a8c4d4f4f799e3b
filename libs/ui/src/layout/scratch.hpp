#pragma once
// Scratch arrays of layout: inline for the usual handful of children and on
// the heap for long child lists.

#include <array>
#include <cstddef>
#include <memory>

namespace ui::layout::detail {

template <class T, std::size_t N = 32>
class Scratch {
 public:
  explicit Scratch(std::size_t n) {
    if (n > N) {
      heap_ = std::make_unique<T[]>(n);
      data_ = heap_.get();
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T* data() noexcept { return data_; }

 private:
  std::array<T, N> inline_{};
  std::unique_ptr<T[]> heap_;
  T* data_ = inline_.data();
};

}  // namespace ui::layout::detail
