#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <string>

#include "chan/spawn.hpp"

namespace {

TEST(SpawnOrDie, RunsTheFunctionOnAThreadWithTheSystemName) {
  std::promise<void> named;
  std::string seen;
  std::thread t = chan::spawn_or_die("a-rather-long-thread-name", [&, ready = named.get_future()]() mutable {
    ready.wait();  // the name is set once the thread exists
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen = name;
  });
  named.set_value();
  ASSERT_TRUE(t.joinable());
  t.join();
  EXPECT_EQ(seen, "a-rather-long-t");  // the 15 bytes the system keeps
}

}  // namespace
