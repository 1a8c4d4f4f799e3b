#include <chan/channel.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(Channel, KeepsOrderAndReportsEmpty) {
  auto [tx, rx] = chan::bounded<std::string>(4);
  EXPECT_EQ(rx.try_recv().error(), chan::RecvError::Empty);
  ASSERT_TRUE(tx.send("a"));
  ASSERT_TRUE(tx.send("b"));
  EXPECT_EQ(*rx.try_recv(), "a");
  EXPECT_EQ(*rx.recv(), "b");
  EXPECT_EQ(rx.recv_timeout(1ms).error(), chan::RecvError::Timeout);
}

TEST(Channel, TrySendNeverWaitsAndKeepsWhatItCannotSend) {
  auto [tx, rx] = chan::bounded<std::unique_ptr<int>>(1);
  auto one = std::make_unique<int>(1);
  auto two = std::make_unique<int>(2);
  EXPECT_TRUE(tx.try_send(one));
  EXPECT_EQ(tx.try_send(two).error(), chan::SendError::Full);
  ASSERT_TRUE(two);  // still the caller's
  EXPECT_EQ(**rx.try_recv(), 1);
  EXPECT_TRUE(tx.try_send(two));
  EXPECT_FALSE(two);
  { auto gone = std::move(rx); }
  auto three = std::make_unique<int>(3);
  EXPECT_EQ(tx.try_send(three).error(), chan::SendError::Disconnected);
}

TEST(Channel, SendWaitsWhileFull) {
  auto [tx, rx] = chan::bounded<int>(2);
  tx.send(1);
  tx.send(2);
  std::atomic<bool> sent{false};
  std::thread t([&, tx = tx]() mutable {
    tx.send(3);
    sent = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(sent);  // a third value must wait for room
  EXPECT_EQ(*rx.recv(), 1);
  t.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(*rx.recv(), 2);
  EXPECT_EQ(*rx.recv(), 3);
}

TEST(Channel, DroppedReceiverReleasesBlockedSender) {
  auto [tx, rx] = chan::bounded<int>(1);
  tx.send(1);
  std::atomic<int> result{-1};
  std::thread t([&, tx = tx]() mutable { result = tx.send(2) ? 1 : 0; });
  std::this_thread::sleep_for(10ms);
  { auto gone = std::move(rx); }
  t.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(tx.is_disconnected());
  EXPECT_FALSE(tx.send(3));
}

TEST(Channel, ReceiverDrainsThenSeesDisconnect) {
  auto [tx, rx] = chan::bounded<std::unique_ptr<int>>(8);
  tx.send(std::make_unique<int>(7));
  auto copy = tx;
  { auto a = std::move(tx); }
  EXPECT_FALSE(rx.is_disconnected());  // one copy is still alive
  { auto b = std::move(copy); }
  EXPECT_TRUE(rx.is_disconnected());
  auto v = rx.recv();
  ASSERT_TRUE(v);
  EXPECT_EQ(**v, 7);
  EXPECT_EQ(rx.recv().error(), chan::RecvError::Disconnected);
  EXPECT_EQ(rx.try_recv().error(), chan::RecvError::Disconnected);
  EXPECT_EQ(rx.recv_timeout(1h).error(), chan::RecvError::Disconnected);
}

TEST(Channel, BlockedReceiverWakesWhenLastSenderGoes) {
  auto [tx, rx] = chan::bounded<int>(1);
  std::thread t([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(10ms);
    auto gone = std::move(tx);
  });
  EXPECT_EQ(rx.recv_timeout(1h).error(), chan::RecvError::Disconnected);
  t.join();
}

// Another thread hangs up: a receiver waiting wakes; what was queued still
// comes first, then the channel counts as disconnected for the receiver.
TEST(Channel, HangingUpEndsTheReceiversWait) {
  auto [tx, rx] = chan::bounded<int>(4);
  tx.send(5);
  const auto hang_up = rx.hang_up();
  EXPECT_EQ(*rx.recv(), 5);
  std::thread t([hang_up] {
    std::this_thread::sleep_for(10ms);
    hang_up();
  });
  EXPECT_EQ(rx.recv_timeout(1h).error(), chan::RecvError::Disconnected);
  t.join();
  EXPECT_TRUE(rx.is_disconnected());
  EXPECT_TRUE(tx.send(6));  // the senders are not told
  EXPECT_EQ(*rx.try_recv(), 6);
  EXPECT_EQ(rx.try_recv().error(), chan::RecvError::Disconnected);
}

TEST(Channel, ManyProducersLoseNothing) {
  auto [tx, rx] = chan::bounded<int>(3);
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([i, tx = tx]() mutable {
      for (int k = 0; k < kEach; ++k) tx.send(i * kEach + k);
    });
  { auto gone = std::move(tx); }
  std::vector<int> last(kThreads, -1);
  int count = 0;
  while (auto v = rx.recv()) {
    int who = *v / kEach;
    EXPECT_GT(*v, last[who]);  // each producer's values arrive in its order
    last[who] = *v;
    ++count;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, kThreads * kEach);
}

TEST(Channel, UnboundedNeverWaitsAndFailsOnceReceiverIsGone) {
  auto [tx, rx] = chan::unbounded<int>();
  constexpr int kMany = 10000;
  for (int i = 0; i < kMany; ++i) ASSERT_TRUE(tx.send(i));  // no reader: would hang if it waited
  int more = kMany;
  EXPECT_TRUE(tx.try_send(more));
  auto copy = tx;
  for (int i = 0; i <= kMany; ++i) ASSERT_EQ(*rx.try_recv(), i);
  EXPECT_EQ(rx.try_recv().error(), chan::RecvError::Empty);
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(1));
  EXPECT_FALSE(copy.send(2));  // every copy sees the receiver gone
  int last = 3;
  EXPECT_EQ(tx.try_send(last).error(), chan::SendError::Disconnected);
}

// The notification comes after the value is queued, once per value queued
// (from whichever thread sent it), and never for a value left with the caller.
TEST(Channel, NotifiesEachQueuedValue) {
  auto [tx, rx] = chan::bounded<int>(2);
  ASSERT_TRUE(tx.send(0));  // before anyone listens
  std::atomic<int> calls{0};
  std::atomic<bool> seen_queued{true};
  auto* shared_rx = &rx;
  rx.notify_with(chan::make_notify([&] { ++calls; }));
  std::thread sender([tx = tx]() mutable { tx.send(1); });
  sender.join();
  EXPECT_EQ(calls, 1);
  int full = 2;
  EXPECT_EQ(tx.try_send(full).error(), chan::SendError::Full);
  EXPECT_EQ(calls, 2);  // a full queue is the receiver's to drain
  EXPECT_EQ(*rx.try_recv(), 0);
  EXPECT_EQ(*rx.try_recv(), 1);
  // What the notification is told of can be taken at once.
  rx.notify_with(chan::make_notify([&] {
    ++calls;
    if (!shared_rx->try_recv()) seen_queued = false;
  }));
  EXPECT_TRUE(tx.try_send(full));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(seen_queued);
  rx.notify_with(nullptr);
  ASSERT_TRUE(tx.send(3));
  EXPECT_EQ(calls, 3);
}

// A held sender queues silently and gives one notification for the run when
// released; other senders keep notifying; a held sender that must wait for
// room gives what it owes first, so a receiver that drains only when told
// is never left waiting.
TEST(Channel, HeldSenderNotifiesOncePerRun) {
  auto [tx, rx] = chan::bounded<int>(2);
  std::atomic<int> calls{0};
  rx.notify_with(chan::make_notify([&] { ++calls; }));
  auto other = tx;
  tx.hold_notify(true);
  ASSERT_TRUE(tx.send(1));
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(other.send(2));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(*rx.try_recv(), 1);
  EXPECT_EQ(*rx.try_recv(), 2);
  int three = 3;
  ASSERT_TRUE(tx.try_send(three));
  ASSERT_TRUE(tx.send(4));
  EXPECT_EQ(calls, 1);
  tx.hold_notify(false);
  EXPECT_EQ(calls, 2);
  tx.hold_notify(false);  // nothing owed
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(*rx.try_recv(), 3);
  EXPECT_EQ(*rx.try_recv(), 4);

  // Full while held: the receiver drains only when told (here in the
  // notification itself, which runs outside the channel's lock).
  auto* shared_rx = &rx;
  int drained = 0;
  rx.notify_with(chan::make_notify([&] {
    ++calls;
    while (shared_rx->try_recv()) ++drained;
  }));
  tx.hold_notify(true);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(tx.send(i));
  EXPECT_EQ(calls, 4);  // before the third and the fifth value
  tx.hold_notify(false);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(drained, 5);

  // Nothing owed is lost with the sender: dropping it gives the notification.
  rx.notify_with(chan::make_notify([&] { ++calls; }));
  while (rx.try_recv()) {
  }
  const int before = calls;
  {
    auto held = tx;
    held.hold_notify(true);
    ASSERT_TRUE(held.send(9));
    EXPECT_EQ(calls, before);
  }
  EXPECT_EQ(calls, before + 1);
}

// A value sent quietly into an empty queue calls no notification (nor
// wakes a waiting receiver); the receiver finds it at its next receive, in
// order. Into a queue that holds values it wakes the receiver as a plain
// send does, and a send that finds the queue full wakes it too, so quiet
// values never leave a receiver asleep beside a full queue.
TEST(Channel, QuietValueWaitsForTheReceiversNextWakeUp) {
  auto [tx, rx] = chan::bounded<int>(3);
  int calls = 0;
  rx.notify_with(chan::make_notify([&] { ++calls; }));
  int values[] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(tx.try_send_quietly(values[0]));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(rx.recv_timeout(1ms), 1);
  EXPECT_TRUE(tx.try_send_quietly(values[1]));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(tx.try_send_quietly(values[2]));  // one waits already
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(tx.try_send(values[3]));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(tx.try_send_quietly(values[4]).error(), chan::SendError::Full);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(tx.try_send(values[4]).error(), chan::SendError::Full);
  EXPECT_EQ(calls, 4);
  {
    auto held = tx;
    held.hold_notify(true);
    EXPECT_EQ(held.try_send(values[4]).error(), chan::SendError::Full);
    EXPECT_EQ(calls, 5);  // a full queue is never held back
  }
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(*rx.try_recv(), 2);
  EXPECT_EQ(*rx.try_recv(), 3);
  EXPECT_EQ(*rx.try_recv(), 4);
  { auto gone = std::move(rx); }
  EXPECT_EQ(tx.try_send_quietly(values[0]).error(), chan::SendError::Disconnected);
}

// A receiver asleep in recv: quiet sends up to and past the capacity wake
// it, and it takes every value they queued, in order.
TEST(Channel, QuietSendsPastTheCapacityWakeASleepingReceiver) {
  constexpr int kCapacity = 4;
  auto [tx, rx] = chan::bounded<int>(kCapacity);
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int> received;
  std::thread receiver([&, rx = std::move(rx)]() mutable {
    while (auto value = rx.recv()) {
      std::lock_guard lock(mutex);
      received.push_back(*value);
      arrived.notify_all();
    }
  });
  // A first value, taken: the receiver goes back to its wait. Whether it
  // waits already when the quiet values come or finds some of them queued,
  // it must end up with them all.
  ASSERT_TRUE(tx.send(0));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 60s, [&] { return !received.empty(); }));
  }
  std::vector<int> queued{0};
  for (int i = 1; i <= 3 * kCapacity; ++i) {
    int value = i;
    if (tx.try_send_quietly(value)) queued.push_back(i);
  }
  ASSERT_GE(queued.size(), static_cast<size_t>(kCapacity) + 1);
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(arrived.wait_for(lock, 60s, [&] { return received.size() == queued.size(); }))
        << "the receiver took " << received.size() << " of " << queued.size();
  }
  { auto gone = std::move(tx); }
  receiver.join();
  EXPECT_EQ(received, queued);
}

// A sender waiting for room gives up once its stop flag is set and the
// senders are woken; the value is not queued. Without the flag it is.
TEST(Channel, SendUnlessGivesUpWhenStopped) {
  auto [tx, rx] = chan::bounded<int>(1);
  std::atomic<bool> stop{false};
  ASSERT_TRUE(tx.send_unless(1, stop));
  std::atomic<int> result{-1};
  std::thread waiting([tx = tx, &stop, &result]() mutable { result = tx.send_unless(2, stop) ? 1 : 0; });
  stop = true;
  tx.wake_senders();
  waiting.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(*rx.try_recv(), 1);
  EXPECT_FALSE(rx.try_recv().has_value());
  EXPECT_FALSE(tx.send_unless(3, stop));
  EXPECT_FALSE(rx.try_recv().has_value());
}
