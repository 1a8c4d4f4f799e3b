#pragma once
// The grid and the finder for the end-to-end tests: "browse" shows a
// virtual grid of 100,000 items in sections of 840 (a section starts a row
// at every column count up to 8), focused from the start, under a status
// line; "/" opens the finder
// over it. The finder searches three sources: services and pages answer at
// the next frame, logs fails half a second later. An activated cell or
// result is named in the status line.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fuzzy/fuzzy.hpp"
#include "gfx/input.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
#include "ui_components/finder.hpp"
#include "ui_components/virtual_grid.hpp"

namespace ui_components::demo {

struct BrowseApp {
  struct OpenFinder {};
  using Msg = std::variant<virtual_grid::GridMsg, finder::FinderMsg, OpenFinder>;
  using El = ui::element::Element<Msg>;

  static constexpr std::uint64_t kItems = 100'000;
  static constexpr std::uint64_t kSectionSize = 840;

  std::vector<std::string> titles;
  std::vector<virtual_grid::GridSection> sections;
  virtual_grid::GridState grid;
  finder::FinderState finder_state;
  std::vector<finder::FinderGroup> groups;
  std::string status = "nothing opened";
  // When the last query was asked (the sources answer after it); none: idle.
  std::optional<float> asked_at;
  bool asked = false;  // a query waits for its first frame's time
  float now = 0;
  std::uint64_t gen = 0;

  BrowseApp() {
    for (std::uint64_t s = 0; s * kSectionSize < kItems; ++s)
      titles.push_back("section " + std::to_string(s));
    for (std::uint64_t s = 0; s < titles.size(); ++s) sections.push_back({titles[s], s * kSectionSize});
  }

  // Every source's results for `query`: names holding its letters in order.
  static finder::FinderGroup answer(std::string name, std::vector<std::string> names,
                                    const std::string& query) {
    finder::FinderGroup::Done done;
    for (auto& n : names)
      if (fuzzy::matches(query, n)) done.results.push_back({n, name, ""});
    return {std::move(done), std::move(name)};
  }

  bool update(Msg m) {
    ++gen;
    if (auto* g = std::get_if<virtual_grid::GridMsg>(&m)) {
      const auto out = grid.update(std::move(*g));
      if (const auto* a = std::get_if<virtual_grid::GridOutcome::Activated>(&out.kind))
        status = "activated " + std::to_string(a->index);
    } else if (auto* f = std::get_if<finder::FinderMsg>(&m)) {
      const auto out = finder_state.update(std::move(*f));
      if (!out) return false;
      if (std::holds_alternative<finder::FinderOutcome::QueryChanged>(out->kind)) {
        groups = {{finder::FinderGroup::Searching{}, "services"},
                  {finder::FinderGroup::Searching{}, "pages"},
                  {finder::FinderGroup::Searching{}, "logs"}};
        asked = true;
      } else {
        const std::size_t k = std::get<finder::FinderOutcome::Activated>(out->kind).index;
        std::size_t i = 0;
        for (const auto& g : groups)
          if (const auto* d = std::get_if<finder::FinderGroup::Done>(&g.status))
            for (const auto& r : d->results)
              if (i++ == k) status = "opened " + r.title;
      }
    } else {
      finder_state = {"", 0, true};
      groups.clear();
      asked_at.reset();
    }
    return false;
  }

  bool tick(float t) {
    now = t;
    if (asked) {
      asked = false;
      asked_at = t;
      const std::string& q = finder_state.query;
      groups[0] = answer("services", {"orvex-api", "billing", "mailer", "web-front", "auth", "web-admin"}, q);
      groups[1] = answer("pages", {"dashboard", "secrets", "upstreams", "packages", "web settings"}, q);
      ++gen;
    } else if (asked_at && t - *asked_at >= 0.5f) {
      asked_at.reset();
      groups[2] = {finder::FinderGroup::Failed{"offline"}, "logs"};
      ++gen;
    }
    return false;
  }

  El view(ui::View<Msg> v, float width, float height, const ui::Theme& theme) const {
    using ui::element::Size;
    const virtual_grid::GridConfig config{"browse", sections, kItems, width - 2, 10, 2, 1, 1};
    auto page = v.column(v.text(status).height(Size::fixed(1)),
                         virtual_grid::view(grid, ui::View<virtual_grid::GridMsg>(v), theme, config)
                             .height(Size::fill(1))
                             .autofocus()
                             .map([](virtual_grid::GridMsg m) { return Msg(std::move(m)); }))
                    .padding(0, 1, 0, 1)
                    .on_key(U'/', Msg(OpenFinder{}));
    return v.layers(std::move(page),
                    finder::view(finder_state, ui::View<finder::FinderMsg>(v), theme, groups,
                                 asked_at.has_value(), width, height, now)
                        .transform([](auto e) {
                          return std::move(e).map([](finder::FinderMsg m) { return Msg(std::move(m)); });
                        }));
  }

  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return {}; }
};

}  // namespace ui_components::demo
