#include <chan/channel.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(*rx.try_recv(), 0);
  EXPECT_EQ(*rx.try_recv(), 1);
  // What the notification is told of can be taken at once.
  rx.notify_with(chan::make_notify([&] {
    ++calls;
    if (!shared_rx->try_recv()) seen_queued = false;
  }));
  EXPECT_TRUE(tx.try_send(full));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(seen_queued);
  rx.notify_with(nullptr);
  ASSERT_TRUE(tx.send(3));
  EXPECT_EQ(calls, 2);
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
