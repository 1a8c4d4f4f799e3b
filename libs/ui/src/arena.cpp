/*
 * Hands out memory from a list of malloc'd chunks, linked from newest to oldest through prev. Only
 * the newest chunk serves requests; space left in older ones stays unused. A reset rewinds the
 * newest chunk and frees the others, so pointers handed out before it must no longer be used.
 */
#include "ui/arena.hpp"

#include <cstdio>
#include <cstdlib>

namespace ui {

FrameArena::FrameArena(std::size_t first_chunk_size) noexcept
    : first_chunk_size_(first_chunk_size < 256 ? 256 : first_chunk_size) {}

FrameArena::~FrameArena() {
  for (Chunk* c = chunk_; c != nullptr;) {
    Chunk* prev = c->prev;
    std::free(c);
    c = prev;
  }
}

void FrameArena::out_of_memory() noexcept {
  std::fputs("out of memory\n", stderr);
  std::abort();
}

void* FrameArena::allocate_slow(std::size_t size, std::size_t align) {
  // Each new chunk at least doubles the last one, so a frame that outgrew the
  // arena settles on one chunk after a reset or two.
  std::size_t want = chunk_ != nullptr ? chunk_->size * 2 : first_chunk_size_;
  // Refuses sizes for which size + align plus the chunk header would wrap round.
  if (size > SIZE_MAX / 2 - align - sizeof(Chunk)) out_of_memory();
  // The extra align bytes leave room to align the start: size 1000 with align 16 needs 1016, more
  // than the 512 that doubling a 256-byte chunk gives.
  const std::size_t need = size + align;
  if (want < need) want = need;
  auto* c = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + want));
  if (c == nullptr) out_of_memory();
  c->prev = chunk_;
  c->size = want;
  chunk_ = c;
  cur_ = c->data();
  end_ = cur_ + want;
  last_ = nullptr;
  return allocate(size, align);
}

void FrameArena::reset() noexcept {
  if (chunk_ == nullptr) return;
  for (Chunk* c = chunk_->prev; c != nullptr;) {
    Chunk* prev = c->prev;
    std::free(c);
    c = prev;
  }
  chunk_->prev = nullptr;
  cur_ = chunk_->data();
  end_ = cur_ + chunk_->size;
  last_ = nullptr;
}

std::size_t FrameArena::chunk_count() const noexcept {
  std::size_t n = 0;
  for (Chunk* c = chunk_; c != nullptr; c = c->prev) ++n;
  return n;
}

std::size_t FrameArena::capacity() const noexcept {
  std::size_t n = 0;
  for (Chunk* c = chunk_; c != nullptr; c = c->prev) n += c->size;
  return n;
}

std::size_t FrameArena::used_in_chunk() const noexcept {
  return chunk_ == nullptr ? 0 : static_cast<std::size_t>(cur_ - chunk_->data());
}

}  // namespace ui
