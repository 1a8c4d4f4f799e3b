#include "synhl/grammar/registry.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using synhl::grammar::lock_registry;

// The registry is process-wide; its first state is seen in a fresh process.
TEST(RegistryTest, StartsEmptyWithoutSender) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto r = lock_registry();
        const bool empty = !r->status && r->retired.empty() && r->loaded.empty() && r->queries.empty() &&
                           r->pending.empty() && r->stages.empty() && r->failed.empty();
        std::exit(empty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(RegistryTest, NotifyKeepsTheLaterStage) {
  synhl::grammar::notify("notify-a", synhl::grammar::kStageFetching);
  synhl::grammar::notify("notify-b", synhl::grammar::kStageFetching);
  synhl::grammar::notify("notify-a", synhl::grammar::kStageBuilding);
  auto r = lock_registry();
  EXPECT_EQ(r->stages.at("notify-a"), synhl::grammar::kStageBuilding);
  EXPECT_EQ(r->stages.at("notify-b"), synhl::grammar::kStageFetching);
  r->stages.erase("notify-a");
  r->stages.erase("notify-b");
}

// A waiter on the load condition, holding the registry's lock, sees a load
// that another thread ends under the same lock.
TEST(RegistryTest, LoadConditionWakesWaiterWhenPendingEnds) {
  lock_registry()->pending.insert("cond");
  std::thread loader([] {
    lock_registry()->pending.erase("cond");
    synhl::grammar::load_condition().notify_all();
  });
  {
    auto r = lock_registry();
    synhl::grammar::load_condition().wait(r.lock(), [&] { return !r->pending.contains("cond"); });
  }
  loader.join();
}

}  // namespace
