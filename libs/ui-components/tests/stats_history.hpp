#pragma once
// Runtime statistics over a history read from a file, for the tests of what
// shows them: the clock stands still at minute kNow and the sampler reads no
// CPU time. The history's folder goes with the fixture.

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "ui_components/stats/stats.hpp"

namespace widget_test {

inline constexpr std::uint64_t kNow = 10000;  // the current minute

struct History {
  std::filesystem::path dir;
  ui_components::stats::Stats stats;

  explicit History(const std::string& csv) : dir(make_dir(csv)), stats(spawn(dir)) {}
  ~History() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  static std::filesystem::path make_dir(const std::string& csv) {
    std::string t = (std::filesystem::temp_directory_path() / "stats-history-XXXXXX").string();
    std::filesystem::path dir = ::mkdtemp(t.data());
    std::ofstream(dir / "power-history.csv", std::ios::binary) << csv;
    return dir;
  }
  // Returns once the sampler has read the file: it sleeps only after that.
  static ui_components::stats::Stats spawn(const std::filesystem::path& dir) {
    struct Loaded {
      std::promise<void> promise;
      bool told = false;  // only the sampler thread reads and sets it
    };
    auto loaded = std::make_shared<Loaded>();
    auto done = loaded->promise.get_future();
    ui_components::stats::Clocks clocks{
        .monotonic = [] { return std::chrono::steady_clock::now(); },
        .wall_seconds = [] { return static_cast<std::int64_t>(kNow * 60); },
        .cpu_seconds = [] { return std::optional<double>(); },
        .sleep =
            [loaded] {
              if (!std::exchange(loaded->told, true)) loaded->promise.set_value();
              std::this_thread::sleep_for(std::chrono::hours(1));
            },
    };
    auto stats = ui_components::stats::Stats::spawn_sampler(dir / "power-history.csv", std::move(clocks));
    done.wait();
    return stats;
  }
};

// The last `minutes` minutes at 10 % CPU and 0.8 W each.
inline std::string recent(int minutes) {
  std::string csv;
  for (int i = minutes - 1; i >= 0; --i) csv += std::to_string(kNow - i) + ",10000,800,1,1\n";
  return csv;
}

}  // namespace widget_test
