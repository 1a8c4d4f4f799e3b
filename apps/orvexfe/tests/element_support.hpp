#pragma once
// Reading built element trees in tests: the first node that matches, the
// text of a Text node, the click message of a node, a scene drawn as
// terminal cells' text, and one build of a tree through the runtime's frame
// builder (layout and lowering) into a scene, in terminal cells or in
// pixel mode.
//
// Every tree these read or build is checked first: two focusable elements
// under one id (test_support/focus_ids.hpp) fail the test, naming the id
// and both elements, with application messages by their kind's name.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "gfx-terminal/cell_grid.hpp"
#include "gfx/input.hpp"
#include "orvexfe/app/msg.hpp"
#include "test_support/focus_ids.hpp"
#include "test_support/tree_dump.hpp"
#include "ui/element/element.hpp"
#include "ui/element/id.hpp"
#include "ui/runtime/build.hpp"
#include "ui/runtime/cache.hpp"
#include "ui/runtime/state.hpp"

namespace orvexfe::testkit {

inline std::string_view text_of(const ::ui::element::Node& n) {
  const auto* t = n.get_if<::ui::element::TextData>();
  return t != nullptr ? t->text : std::string_view("<not a text>");
}

// An application message by the name of its kind's type; another message
// as such.
inline std::string message_name(const ::ui::element::MsgBox& m) {
  if (!m.holds<app::Msg>()) return "<not an application message>";
  return std::visit(
      [](const auto& kind) {
        return std::string(test_support::short_type_name<std::decay_t<decltype(kind)>>());
      },
      m.get<app::Msg>().kind);
}

// Fails the test when two focusable elements of the tree share an id.
inline void expect_own_focus_ids(const ::ui::element::Node& root) {
  const std::string shared = test_support::shared_focus_ids(root, message_name);
  EXPECT_TRUE(shared.empty()) << shared;
}

namespace detail {

template <class Match>
const ::ui::element::Node* first_node(const ::ui::element::Node& n, const Match& match) {
  if (match(n)) return &n;
  if (const auto* scroll = n.get_if<::ui::element::ScrollData>()) return first_node(*scroll->child, match);
  for (const auto& child : n.children())
    if (const auto* found = first_node(child, match)) return found;
  return nullptr;
}

}  // namespace detail

// The first node under `n` (itself included, scroll contents too) for which
// `match` holds, depth first; none when there is none.
template <class Match>
const ::ui::element::Node* find_node(const ::ui::element::Node& n, const Match& match) {
  expect_own_focus_ids(n);
  return detail::first_node(n, match);
}

// The first node under `n` (itself included, scroll contents too) with this key.
inline const ::ui::element::Node* find_key(const ::ui::element::Node& n, ::ui::element::ElementId key) {
  return find_node(n, [key](const ::ui::element::Node& m) { return m.key == key; });
}

// The click message of a node, when it has one of type M.
template <class M>
const M* click_of(const ::ui::element::Node& n) {
  if (!n.handlers || !n.handlers->on_click.template holds<M>()) return nullptr;
  return &n.handlers->on_click.template get<M>();
}

// The payload of a node's click message when it is an application message of kind K.
template <class K>
const K* click_kind(const ::ui::element::Node& n) {
  const auto* m = click_of<app::Msg>(n);
  return m != nullptr ? std::get_if<K>(&m->kind) : nullptr;
}

// The scene drawn into a grid of `columns` × `rows` terminal cells, one
// line of text per row.
inline std::string cells_text(const gfx::scene::Scene& scene, std::uint32_t columns, std::uint32_t rows) {
  return gfx::cells::CellGrid::to_text(gfx::cells::CellGrid::render(scene, columns, rows), columns);
}

// Whether every channel of the 0x00RRGGBB pixel is within `tolerance` of `want`'s.
inline bool close_rgb(std::uint32_t pixel, std::uint32_t want, int tolerance = 3) {
  for (const int shift : {0, 8, 16}) {
    const int d = static_cast<int>((pixel >> shift) & 0xff) - static_cast<int>((want >> shift) & 0xff);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// Builds frames of one tree after another on a kept runtime state.
struct FrameBuilder {
  ::ui::runtime::State state;
  ::ui::runtime::lower::cache::SubtreeCache cache;
  gfx::input::FrameInput in;

  // Terminal cells when `pixels` is false, else 8 × 16 pixels a cell.
  FrameBuilder(float columns, float rows, bool pixels) {
    in.viewport = {columns, rows};
    if (pixels) in.cell_px = gfx::input::Extent{8, 16};
  }
  template <class M>
  ::ui::runtime::lower::Lowered build(const ::ui::element::Element<M>& root, float time = 0) {
    in.time = time;
    expect_own_focus_ids(root.node());
    return ::ui::runtime::build_frame(state, root.node(), in, {}, {}, {}, cache);
  }
};

}  // namespace orvexfe::testkit
