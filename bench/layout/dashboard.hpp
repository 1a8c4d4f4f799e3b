#pragma once
// The dashboard-like element tree that the layout and lowering benchmarks
// share: a header, a strip of tag chips and a grid of service cards, each
// card a keyed column with a title row, a wrapped description and a row of
// buttons (about ten elements per card), up to a target element count.

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "ui/arena.hpp"
#include "ui/element/element.hpp"
#include "ui/hash.hpp"
#include "ui/view.hpp"

namespace bench_dashboard {

using namespace ui::element;
using El = Element<int>;

inline const char* const words[] = {"service",  "worker",  "restarted", "healthy",  "upstream",
                                    "binary",   "release", "port",      "memory",   "cpu",
                                    "queue",    "backlog", "request",   "latency",  "secrets",
                                    "attached", "env",     "version",   "rollback", "active"};

inline std::string description(int i) {
  std::string s;
  const int n = 8 + (i * 7) % 17;
  for (int w = 0; w < n; ++w) {
    if (w) s += ' ';
    s += words[(i * 31 + w * 13) % std::size(words)];
  }
  return s;
}

struct Dashboard {
  ui::FrameArena arena{1 << 20};
  std::unique_ptr<El> root;
  int elements = 0;

  // key_cards: key every card as well as every grid row.
  Dashboard(int target, std::uint16_t font, bool key_cards = true) {
    ui::View<int> v(arena);
    auto header =
        v.row(v.text("Services").bold(), v.spacer().width(Size::fill()), v.text("connected")).gap(2);
    auto chips = v.wrap().gap(1);
    for (int i = 0; i < 12; ++i) chips.child(v.button(words[i], i));
    elements = 1 + 4 + 13;
    auto grid = v.column().gap(1);
    ++elements;
    constexpr int per_row = 4;
    int card = 0;
    while (elements + 11 <= target) {
      auto row = v.row().gap(2);
      ++elements;
      std::uint64_t row_key = 0x9e3779b97f4a7c15ull;
      for (int c = 0; c < per_row && elements + 10 <= target; ++c, ++card) {
        const std::string name = "svc-" + std::to_string(card);
        auto card_el =
            v.column(v.row(v.text(name).bold(), v.spacer().width(Size::fill()),
                           v.text(card % 5 ? "running" : "stopped"))
                         .gap(1),
                     v.wrapped_text(description(card)),
                     v.row(v.button("start", card), v.button("stop", card), v.button("restart", card)).gap(1))
                .padding(1)
                .gap(1)
                .width(Size::fill());
        if (key_cards) card_el.cache_key(ui::hash::siphash13(name));
        row_key = row_key * 31 + ui::hash::siphash13(name);
        row.child(std::move(card_el));
        elements += 10;
      }
      grid.child(std::move(row).cache_key(row_key));
    }
    root = std::make_unique<El>(
        v.column(std::move(header), std::move(chips), std::move(grid)).gap(1).padding(1).font(font));
  }
};

}  // namespace bench_dashboard
