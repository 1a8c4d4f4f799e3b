#pragma once
// The harness driven the way a user would: each key, character or click in
// its own frame with the clock moving on, clicks on the text a screen
// shows, and the state the test keeps applied to every message; a view
// built once; and the lookup of a keyed element and of the texts in a built
// tree.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/element/id.hpp"
#include "widget_harness.hpp"

namespace widget_test {

// The element with this key in a built tree (inside scrolls too), or null.
inline const ui::element::Node* find_key(const ui::element::Node& n, std::uint64_t id) {
  if (n.key == id) return &n;
  if (const auto* s = n.get_if<ui::element::ScrollData>())
    return s->child ? find_key(*s->child, id) : nullptr;
  for (const ui::element::Node& c : n.children())
    if (const ui::element::Node* hit = find_key(c, id)) return hit;
  return nullptr;
}

// Every text of a built tree (inside scrolls too), in order, each followed
// by "|".
inline std::string texts_of(const ui::element::Node& n) {
  std::string out;
  if (const auto* t = n.get_if<ui::element::TextData>()) out += std::string(t->text) + "|";
  if (const auto* s = n.get_if<ui::element::ScrollData>()) {
    if (s->child) out += texts_of(*s->child);
  }
  for (const ui::element::Node& c : n.children()) out += texts_of(c);
  return out;
}

// A view built once into its own arena, with lookups in the built tree.
template <class El>
struct Built {
  ui::FrameArena arena;
  std::optional<El> el;
  const ui::element::Node& root() const { return el->node(); }
  // The element with this key, or null (also when nothing was built).
  const ui::element::Node* find(std::uint64_t id) const { return el ? find_key(el->node(), id) : nullptr; }
  const ui::element::Node* find(std::string_view id) const { return find(ui::element::key_id(id)); }
  std::string texts() const { return texts_of(el->node()); }
};

template <class M>
class Driver {
 public:
  using Build = std::function<ui::element::Element<M>(ui::FrameArena&, const ui::Theme&, float, float)>;

  Driver(Build build, std::function<void(M)> apply, float width = 60, float height = 20)
      : h_(width, height, std::move(build)) {
    h_.app().handle = [apply = std::move(apply)](const M& m) {
      apply(M(m));
      return false;
    };
    frame({});
  }

  void frame(std::vector<gfx::input::InputEvent> events) { h_.frame(t_ += 0.5f, std::move(events)); }
  // Redraws after the test changed what the view reads.
  void refresh() {
    ++h_.app().gen;
    frame({});
  }
  void key(gfx::input::Key k) { h_.key(t_ += 0.5f, k); }
  void keys(gfx::input::Key k, int times) {
    for (int i = 0; i < times; ++i) key(k);
  }
  void type(std::u32string_view text) {
    for (char32_t c : text) frame({gfx::input::InputEvent::Char{{}, c}});
  }
  // The cell (column, row) where `text` first shows; (-1, -1) when it does not.
  std::pair<int, int> find(std::string_view text) const {
    const auto lines = h_.lines();
    for (std::size_t y = 0; y < lines.size(); ++y) {
      const std::size_t x = column_of(lines[y], text);
      if (x != std::string_view::npos) return {static_cast<int>(x), static_cast<int>(y)};
    }
    return {-1, -1};
  }
  void click_text(std::string_view text) {
    const auto [x, y] = find(text);
    h_.click(t_ += 0.5f, static_cast<float>(x), static_cast<float>(y));
  }
  std::string screen() const { return h_.screen(); }
  // The screen line holding `text`, or "" when none does.
  std::string line_with(std::string_view text) const {
    for (const auto& l : h_.lines())
      if (l.find(text) != std::string::npos) return l;
    return "";
  }
  void focus(std::uint64_t id) {
    h_.runtime().state().focus = id;
    frame({});
  }
  ui::runtime::Runtime<HarnessApp<M>>& runtime() { return h_.runtime(); }

 private:
  Harness<M> h_;
  float t_ = 0;
};

}  // namespace widget_test
