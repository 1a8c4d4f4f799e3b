/*
 * Carries log lines and flush requests from the sending threads to the one receiving end. Senders
 * append to a shared batch under a mutex, and the receiver swaps that whole batch for its own
 * emptied one, so the lock is held for a swap and not while lines are written out. The two batches
 * and their blocks thus alternate between the sides. Each end marks itself gone in its destructor:
 * sends then fail, or receive returns false once the queue is drained.
 */
#include <algorithm>

#include "loglib/writer.hpp"

namespace loglib {
namespace detail {

struct Channel {
  std::mutex mutex;
  std::condition_variable ready;
  WriterBatch queue;
  bool sender_alive = true;
  bool receiver_alive = true;
  bool receiver_waiting = false;
};

}  // namespace detail

// Moves on to a block with enough spare capacity, so append does not reallocate. With 100 bytes
// left, a 200-byte line goes to the next block and those 100 bytes stay unused until clear.
void WriterBatch::add_line(std::string_view line) {
  while (filling_ < blocks_.size() && blocks_[filling_].capacity() - blocks_[filling_].size() < line.size()) {
    ++filling_;
  }
  if (filling_ == blocks_.size()) {
    blocks_.emplace_back().reserve(std::max(kBlockBytes, line.size()));
  }
  std::string& block = blocks_[filling_];
  entries_.push_back({filling_, block.size(), line.size()});
  block.append(line);
}

void WriterBatch::add_flush(std::promise<void> ack) {
  entries_.push_back({filling_, 0, kFlushEntry});
  flushes_.push_back(std::move(ack));
}

void WriterBatch::clear() {
  std::size_t kept = 0;
  for (auto& block : blocks_) {
    if (kept == kKeptBlocks || block.capacity() > kBlockBytes * 2) continue;
    block.clear();
    // Kept blocks close up to the front; one already in its place must not be moved onto itself.
    if (&blocks_[kept] != &block) blocks_[kept] = std::move(block);
    ++kept;
  }
  blocks_.resize(kept);
  filling_ = 0;
  entries_.clear();
  flushes_.clear();
}

std::pair<Sender, Receiver> make_channel() {
  auto ch = std::make_shared<detail::Channel>();
  Sender tx;
  Receiver rx;
  tx.ch_ = ch;
  rx.ch_ = std::move(ch);
  return {std::move(tx), std::move(rx)};
}

Sender& Sender::operator=(Sender&& other) noexcept {
  if (this != &other) {
    // Destroying the old end marks its channel's sender as gone, so that receiver can finish.
    Sender old(std::move(*this));
    ch_ = std::move(other.ch_);
  }
  return *this;
}

Sender::~Sender() {
  if (!ch_) return;
  {
    const std::lock_guard lock(ch_->mutex);
    ch_->sender_alive = false;
  }
  ch_->ready.notify_all();
}

namespace {

// Queues under the channel's lock what `add` puts into the batch; false when
// the receiving end is gone. Only a waiting receiver needs the (costly)
// wake-up, and only once.
template <class Add>
bool queue_message(detail::Channel& ch, Add&& add) {
  bool wake;
  {
    const std::lock_guard lock(ch.mutex);
    if (!ch.receiver_alive) return false;
    add(ch.queue);
    wake = ch.receiver_waiting;
    // Cleared under the lock, so later senders skip the wake-up until the receiver waits again.
    ch.receiver_waiting = false;
  }
  if (wake) ch.ready.notify_one();
  return true;
}

}  // namespace

bool Sender::send_line(std::string_view line) const {
  if (!ch_) return false;
  return queue_message(*ch_, [&](WriterBatch& queue) { queue.add_line(line); });
}

bool Sender::send_flush(std::promise<void>& ack) const {
  if (!ch_) return false;
  return queue_message(*ch_, [&](WriterBatch& queue) { queue.add_flush(std::move(ack)); });
}

Receiver& Receiver::operator=(Receiver&& other) noexcept {
  if (this != &other) {
    Receiver old(std::move(*this));
    ch_ = std::move(other.ch_);
  }
  return *this;
}

Receiver::~Receiver() {
  if (!ch_) return;
  WriterBatch dropped;
  {
    const std::lock_guard lock(ch_->mutex);
    ch_->receiver_alive = false;
    std::swap(dropped, ch_->queue);
  }
  // Pending flush requests are released here, outside the lock.
}

bool Receiver::receive(WriterBatch& out) const {
  if (!ch_) return false;
  out.clear();
  std::unique_lock lock(ch_->mutex);
  // The loop absorbs spurious wake-ups; messages queued before the sender went are still
  // delivered.
  while (ch_->queue.empty() && ch_->sender_alive) {
    ch_->receiver_waiting = true;
    ch_->ready.wait(lock);
  }
  ch_->receiver_waiting = false;
  if (ch_->queue.empty()) return false;
  std::swap(out, ch_->queue);
  return true;
}

}  // namespace loglib
