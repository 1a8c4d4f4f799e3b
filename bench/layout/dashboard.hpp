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

namespace bench_dashboard {

using namespace ui::element;
using El = Element<int>;

inline const char* const words[] = {"service", "worker",  "restarted", "healthy", "upstream", "binary",  "release",
                             "port",    "memory",  "cpu",       "queue",   "backlog",  "request", "latency",
                             "secrets", "attached", "env",      "version", "rollback", "active"};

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
    auto& a = arena;
    auto header = El::row(a)
                      .child(El::text(a, "Services").bold())
                      .child(El::spacer(a).width(Size::fill()))
                      .child(El::text(a, "connected"))
                      .gap(2);
    auto chips = El::wrap(a).gap(1);
    for (int i = 0; i < 12; ++i) chips.child(El::button(a, words[i], i));
    elements = 1 + 4 + 13;
    auto grid = El::column(a).gap(1);
    ++elements;
    constexpr int per_row = 4;
    int card = 0;
    while (elements + 11 <= target) {
      auto row = El::row(a).gap(2);
      ++elements;
      std::uint64_t row_key = 0x9e3779b97f4a7c15ull;
      for (int c = 0; c < per_row && elements + 10 <= target; ++c, ++card) {
        const std::string name = "svc-" + std::to_string(card);
        auto card_el = El::column(a)
                           .child(El::row(a)
                                      .child(El::text(a, name).bold())
                                      .child(El::spacer(a).width(Size::fill()))
                                      .child(El::text(a, card % 5 ? "running" : "stopped"))
                                      .gap(1))
                           .child(El::wrapped_text(a, description(card)))
                           .child(El::row(a)
                                      .child(El::button(a, "start", card))
                                      .child(El::button(a, "stop", card))
                                      .child(El::button(a, "restart", card))
                                      .gap(1))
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
        El::column(a).child(std::move(header)).child(std::move(chips)).child(std::move(grid)).gap(1).padding(1).font(font));
  }
};

}  // namespace bench_dashboard
