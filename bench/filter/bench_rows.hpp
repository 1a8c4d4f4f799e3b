#pragma once
// The table rows the filter and table benchmarks share: name, status and
// uptime, seeded so that every run sees the same cells. About a third of the
// names end in "-web", one uptime in ten is "--".

#include <random>
#include <string>
#include <vector>

namespace bench_rows {

using Rows = std::vector<std::vector<std::string>>;

inline Rows make_rows(std::size_t n, bool non_ascii) {
  static const char* kind[] = {"api", "web", "worker", "db", "cache", "Gateway", "Auth", "queue"};
  static const char* cyr[] = {"\u0421\u0435\u0440\u0432\u0438\u0441", "\u041f\u043e\u0447\u0442\u0430",
                              "\u0428\u043b\u044e\u0437"};
  static const char* status[] = {"running", "Running", "stopped", "starting", "failed"};
  std::mt19937 rng(42);
  Rows rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = non_ascii ? std::string(cyr[rng() % 3]) + "-" : std::string(kind[rng() % 8]) + "-";
    name += std::to_string(i);
    if (rng() % 3 == 0) name += "-web";
    std::string uptime = rng() % 10 == 0 ? "--" : std::to_string(rng() % 100000);
    rows.push_back({std::move(name), status[rng() % 5], std::move(uptime)});
  }
  return rows;
}

}  // namespace bench_rows
