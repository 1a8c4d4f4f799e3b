/*
 * Keeps one process-wide clipboard backend behind a mutex. Installing swaps the pointer and
 * returns the previous one; readers get their own shared reference, which outlives a swap.
 */
#include "gfx/clipboard.hpp"

#include <mutex>
#include <utility>

namespace gfx::clipboard {

namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Backend>& current() {
  static std::shared_ptr<Backend> b;
  return b;
}

}  // namespace

std::shared_ptr<Backend> install(std::shared_ptr<Backend> backend) {
  std::lock_guard g(lock());
  return std::exchange(current(), std::move(backend));
}

std::shared_ptr<Backend> installed() {
  std::lock_guard g(lock());
  return current();
}

}  // namespace gfx::clipboard
