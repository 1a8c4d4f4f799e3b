#include "loglib/writer.hpp"

namespace loglib {
namespace detail {

struct Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<WriterMessage> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
  bool receiver_waiting = false;
};

}  // namespace detail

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

bool Sender::send(WriterMessage& message) const {
  if (!ch_) return false;
  bool wake;
  {
    const std::lock_guard lock(ch_->mutex);
    if (!ch_->receiver_alive) return false;
    ch_->queue.push_back(std::move(message));
    // Only a waiting receiver needs the (costly) wake-up, and only once.
    wake = ch_->receiver_waiting;
    ch_->receiver_waiting = false;
  }
  if (wake) ch_->ready.notify_one();
  return true;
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
  std::vector<WriterMessage> dropped;
  {
    const std::lock_guard lock(ch_->mutex);
    ch_->receiver_alive = false;
    dropped.swap(ch_->queue);
  }
  // Pending flush requests are released here, outside the lock.
}

bool Receiver::receive(std::vector<WriterMessage>& out) const {
  if (!ch_) return false;
  std::unique_lock lock(ch_->mutex);
  while (ch_->queue.empty() && ch_->sender_alive) {
    ch_->receiver_waiting = true;
    ch_->ready.wait(lock);
  }
  ch_->receiver_waiting = false;
  if (ch_->queue.empty()) return false;
  out.swap(ch_->queue);
  return true;
}

}  // namespace loglib
