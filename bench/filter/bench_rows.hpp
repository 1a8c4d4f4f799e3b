#pragma once
// The data the filter, table and palette benchmarks share, seeded so that
// every run sees the same: table rows of name, status and uptime (about a
// third of the names end in "-web", one uptime in ten is "--") and palette
// entries.

#include <random>
#include <string>
#include <vector>

#include "ui_components/palette.hpp"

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

// Palette entries: a verb, a service kind and a number, with a region.
inline std::vector<ui_components::palette::PaletteItem> make_items(std::size_t n) {
  static const char* verbs[] = {"Restart", "Stop", "Start", "Open logs of", "Show metrics for", "Deploy"};
  static const char* kinds[] = {"api", "web", "worker", "scheduler", "gateway", "auth", "mailer"};
  std::mt19937 rng(7);
  std::vector<ui_components::palette::PaletteItem> items;
  for (std::size_t i = 0; i < n; ++i)
    items.push_back({std::string(verbs[rng() % 6]) + " " + kinds[rng() % 7] + "-" + std::to_string(i),
                     "service \u00b7 eu-west-" + std::to_string(rng() % 4)});
  return items;
}

}  // namespace bench_rows
