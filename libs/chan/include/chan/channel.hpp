// Channels between threads: blocking send, non-blocking receive, receive
// with a time limit, and detection of a vanished peer.
//
//   auto [tx, rx] = chan::bounded<Event>(32);
//   tx.send(Event{...});            // waits while 32 are queued
//   tx.try_send(event);              // never waits: Full leaves `event` with the caller
//                                    // (and wakes the receiver to make room)
//   if (auto e = rx.try_recv()) ...  // never waits
//
//   auto [tx, rx] = chan::unbounded<Status>();
//   tx.send(status);                 // never waits; the queue grows as needed
//
// Senders are copyable and share the queue; the receiver is unique. When the
// receiver is gone, send returns false and drops the value. When every sender
// is gone, the receiver drains what is queued and then reports Disconnected.
//
// A receiver that does not wait on the channel (a UI thread that drains it
// once per frame and otherwise sleeps in its own event loop) can be told of
// each value queued from then on:
//
//   rx.notify_with(chan::make_notify([waker] { waker(); }));
//
// The sending thread calls it after the value is queued, outside the
// channel's lock; it must not wait on the channel itself. A sender that
// queues a run of values may hold its notifications and give one for the
// whole run (the receiver then wakes once):
//
//   tx.hold_notify(true);   // this sender's values queue silently...
//   tx.send(a); tx.send(b);
//   tx.hold_notify(false);  // ...and one notification covers them
//
// A held sender that must wait for room gives the notification it owes
// first, so a receiver that drains only when told never leaves it waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace chan {

enum class RecvError { Empty, Timeout, Disconnected };
enum class SendError { Full, Disconnected };

// Called by a sender after each value it queued; shared, so that setting it
// again each frame costs no allocation.
using Notify = std::shared_ptr<const std::function<void()>>;
inline Notify make_notify(std::function<void()> f) {
  return std::make_shared<const std::function<void()>>(std::move(f));
}

namespace detail {

template <class T>
struct Shared {
  explicit Shared(std::size_t cap) : capacity(cap < 1 ? 1 : cap) {}

  std::mutex mutex;
  std::condition_variable not_empty;
  std::condition_variable not_full;
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
  bool hung_up = false;  // counts as disconnected for the receiver
  Notify notify;
};

}  // namespace detail

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity);

template <class T>
class Sender {
 public:
  Sender() = default;
  // A copy or a move starts unheld; a sender moved from first gives what it
  // owed.
  Sender(const Sender& o) : s_(o.s_) { attach(); }
  Sender(Sender&& o) noexcept : s_((o.give_owed(), std::move(o.s_))) {}
  Sender& operator=(const Sender& o) {
    if (this != &o) {
      detach();
      s_ = o.s_;
      attach();
    }
    return *this;
  }
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      detach();
      o.give_owed();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Sender() { detach(); }

  // Waits while the queue is full. Returns false, dropping the value, when
  // the receiver is gone (or this sender is empty).
  bool send(T value) {
    if (!s_) return false;
    std::unique_lock lock(s_->mutex);
    give_owed_before_waiting(lock);
    s_->not_full.wait(lock, [&] { return !s_->receiver_alive || s_->queue.size() < s_->capacity; });
    if (!s_->receiver_alive) return false;
    queue(std::move(value), lock);
    return true;
  }

  // As send, but also gives up (false, dropping the value) once `stop` is
  // set. Whoever sets it then calls wake_senders(), so that a sender waiting
  // for room sees it at once.
  bool send_unless(T value, const std::atomic<bool>& stop) {
    if (!s_) return false;
    std::unique_lock lock(s_->mutex);
    give_owed_before_waiting(lock);
    s_->not_full.wait(lock, [&] {
      return stop.load(std::memory_order_relaxed) || !s_->receiver_alive || s_->queue.size() < s_->capacity;
    });
    if (stop.load(std::memory_order_relaxed) || !s_->receiver_alive) return false;
    queue(std::move(value), lock);
    return true;
  }
  // Wakes every sender waiting for room, to look at its stop flag again.
  void wake_senders() {
    if (!s_) return;
    { std::lock_guard lock(s_->mutex); }
    s_->not_full.notify_all();
  }

  // While held, the values this sender queues call no notification; the
  // first one owes it. Releasing gives what is owed: one call, with the
  // notification set at that moment. Other senders of the channel are not
  // affected.
  void hold_notify(bool held) {
    held_ = held;
    if (!held) give_owed();
  }

  bool is_disconnected() const {
    if (!s_) return true;
    std::lock_guard lock(s_->mutex);
    return !s_->receiver_alive;
  }

  // Never waits: moves the value in when there is room; when the queue is
  // full the value is left untouched with the caller (Full); when the
  // receiver is gone it is left too (Disconnected). A full queue wakes the
  // receiver and calls the notification all the same, so that a receiver
  // asleep beside a full queue (its values queued quietly, or a
  // notification it missed) drains it and the next try finds room.
  std::expected<void, SendError> try_send(T& value) { return try_send(value, true); }

  // As try_send, but into an empty queue neither a receiver waiting on the
  // channel is woken nor the notification called: the receiver finds the
  // value at its next receive, also one whose time runs out. For a value
  // that can wait until the receiver wakes for something else. Into a queue
  // that holds values already it is a plain try_send, so at most one value
  // ever waits unseen and quiet values never fill the channel.
  std::expected<void, SendError> try_send_quietly(T& value) { return try_send(value, false); }

 private:
  std::expected<void, SendError> try_send(T& value, bool wake) {
    if (!s_) return std::unexpected(SendError::Disconnected);
    std::unique_lock lock(s_->mutex);
    if (!s_->receiver_alive) return std::unexpected(SendError::Disconnected);
    if (s_->queue.size() >= s_->capacity) {
      wake_receiver(lock);
      return std::unexpected(SendError::Full);
    }
    if (wake || !s_->queue.empty())
      queue(std::move(value), lock);
    else
      s_->queue.push_back(std::move(value));
    return {};
  }
  // Lets go of the lock, wakes the receiver and calls its notification:
  // for a full queue, whose values the receiver has to take. It gives what
  // a held sender owed.
  void wake_receiver(std::unique_lock<std::mutex>& lock) {
    Notify notify = s_->notify;
    lock.unlock();
    s_->not_empty.notify_one();
    owed_ = false;
    if (notify && *notify) (*notify)();
  }
  // Queues the value (the lock held, room checked), lets go of the lock,
  // wakes the receiver and calls its notification, or owes it while held.
  void queue(T&& value, std::unique_lock<std::mutex>& lock) {
    s_->queue.push_back(std::move(value));
    Notify notify = s_->notify;
    lock.unlock();
    s_->not_empty.notify_one();
    if (held_)
      owed_ = true;
    else if (notify && *notify)
      (*notify)();
  }
  // A held sender about to wait for room first gives what it owes (the lock
  // let go meanwhile), so that a receiver that drains only when told does.
  void give_owed_before_waiting(std::unique_lock<std::mutex>& lock) {
    if (!owed_ || s_->queue.size() < s_->capacity) return;
    lock.unlock();
    give_owed();
    lock.lock();
  }
  void give_owed() {
    if (!owed_ || !s_) return;
    owed_ = false;
    Notify notify;
    {
      std::lock_guard lock(s_->mutex);
      notify = s_->notify;
    }
    if (notify && *notify) (*notify)();
  }
  void attach() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    ++s_->senders;
  }
  void detach() {
    give_owed();
    held_ = false;
    if (!s_) return;
    bool last;
    {
      std::lock_guard lock(s_->mutex);
      last = --s_->senders == 0;
    }
    if (last) s_->not_empty.notify_all();
    s_.reset();
  }

  friend std::pair<Sender<T>, Receiver<T>> bounded<T>(std::size_t);
  explicit Sender(std::shared_ptr<detail::Shared<T>> s) : s_(std::move(s)) {}

  std::shared_ptr<detail::Shared<T>> s_;
  bool held_ = false;
  bool owed_ = false;  // held, and a value was queued since the last notification
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      close();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  std::expected<T, RecvError> try_recv() {
    if (!s_) return std::unexpected(RecvError::Disconnected);
    std::unique_lock lock(s_->mutex);
    return take(lock, RecvError::Empty);
  }

  std::expected<T, RecvError> recv() {
    if (!s_) return std::unexpected(RecvError::Disconnected);
    std::unique_lock lock(s_->mutex);
    s_->not_empty.wait(lock, [&] { return ready(); });
    return take(lock, RecvError::Disconnected);
  }

  std::expected<T, RecvError> recv_timeout(std::chrono::steady_clock::duration limit) {
    return recv_until(std::chrono::steady_clock::now() + limit);
  }

  std::expected<T, RecvError> recv_until(std::chrono::steady_clock::time_point deadline) {
    if (!s_) return std::unexpected(RecvError::Disconnected);
    std::unique_lock lock(s_->mutex);
    s_->not_empty.wait_until(lock, deadline, [&] { return ready(); });
    return take(lock, RecvError::Timeout);
  }

  // From now on every value a sender queues calls `notify` (none: no call).
  // Setting the same one again changes nothing.
  void notify_with(Notify notify) {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    s_->notify = std::move(notify);
  }

  // True once every sender is gone (or the channel was hung up); values may
  // still be queued.
  bool is_disconnected() const {
    if (!s_) return true;
    std::lock_guard lock(s_->mutex);
    return gone();
  }

  // A call that another thread may make, for as long as it keeps it, to end
  // this receiver's waiting: from then on the channel counts as
  // disconnected for the receiver, as if every sender were gone (values
  // already queued still come first). Senders are not told.
  std::function<void()> hang_up() const {
    return [s = s_] {
      if (!s) return;
      {
        std::lock_guard lock(s->mutex);
        s->hung_up = true;
      }
      s->not_empty.notify_all();
    };
  }

 private:
  bool gone() const { return s_->senders == 0 || s_->hung_up; }
  bool ready() const { return !s_->queue.empty() || gone(); }

  std::expected<T, RecvError> take(std::unique_lock<std::mutex>& lock, RecvError when_empty) {
    if (s_->queue.empty()) return std::unexpected(gone() ? RecvError::Disconnected : when_empty);
    T value = std::move(s_->queue.front());
    s_->queue.pop_front();
    lock.unlock();
    s_->not_full.notify_one();
    return value;
  }

  void close() {
    if (!s_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(s_->mutex);
      s_->receiver_alive = false;
      dropped.swap(s_->queue);
    }
    s_->not_full.notify_all();
    s_.reset();
  }

  friend std::pair<Sender<T>, Receiver<T>> bounded<T>(std::size_t);
  explicit Receiver(std::shared_ptr<detail::Shared<T>> s) : s_(std::move(s)) {}

  std::shared_ptr<detail::Shared<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
  auto shared = std::make_shared<detail::Shared<T>>(capacity);
  return {Sender<T>(shared), Receiver<T>(shared)};
}

// A channel whose queue has no limit: send and try_send never wait and never
// report Full; they fail only once the receiver is gone.
template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
  return bounded<T>(std::numeric_limits<std::size_t>::max());
}

}  // namespace chan
