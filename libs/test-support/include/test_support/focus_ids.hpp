#pragma once
// The controls of an element tree that would share one focus: elements that
// the runtime enters with Tab (a button, a check box, a text input, a Tab
// stop other than Layers, a container, image, icon or spacer with a focus
// ring; never a disabled one) under one id. The id is the element's key or, unkeyed, the
// implicit id its place gives it (ui/runtime/lower.hpp), as the runtime
// reckons it. The runtime keeps focus, hover and text state per id, so two
// such controls light up together and Tab, meeting the first of them again,
// stops there for good.
//
// `shared_focus_ids` names each clash: the id, and both elements by their
// path of child indices from the root (a Scroll's content is its child 0)
// and their line of the tree dump (test_support/tree_dump.hpp). Empty when
// every focusable element has an id of its own. For test programs that link
// the ui library.

#include <cstdint>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "test_support/tree_dump.hpp"
#include "ui/element/node.hpp"
#include "ui/runtime/lower.hpp"

namespace test_support {

// Whether the runtime puts `n` in the focus order (ui/runtime/lower.cpp, push_region).
inline bool takes_focus(const ::ui::element::Node& n) {
  using K = ::ui::element::ElementKind;
  if (n.disabled) return false;
  switch (n.kind) {
    case K::Button:
    case K::Checkbox:
    case K::TextInput:
      return true;
    case K::Column:
    case K::Row:
    case K::Wrap:
    case K::Image:
    case K::Icon:
    case K::Spacer:
      return n.tab_stop || n.focus_ring;
    case K::Layers:  // no region of its own
      return false;
    default:
      return n.tab_stop;
  }
}

namespace detail {

struct FocusSeen {
  std::string path;
  const ::ui::element::Node* node;
};

inline void focus_ids_into(const ::ui::element::Node& n, std::uint64_t implicit_id, const std::string& path,
                           const MessageName& name, std::unordered_map<std::uint64_t, FocusSeen>& seen,
                           std::string& out) {
  const std::uint64_t id = n.key.value_or(implicit_id);
  if (takes_focus(n)) {
    const auto [at, fresh] = seen.try_emplace(id, FocusSeen{path, &n});
    if (!fresh)
      out += fmt::format("two focusable elements share the id {:016x}:\n  at {}: {}\n  at {}: {}\n", id,
                         at->second.path, node_line(*at->second.node, name), path, node_line(n, name));
  }
  const auto below = [&](std::size_t i) { return fmt::format("{}/{}", path, i); };
  if (const auto* s = n.get_if<::ui::element::ScrollData>(); s != nullptr && s->child)
    focus_ids_into(*s->child, ::ui::runtime::lower::child_id(id, 0), below(0), name, seen, out);
  std::size_t i = 0;
  for (const ::ui::element::Node& child : n.children()) {
    focus_ids_into(child, ::ui::runtime::lower::child_id(id, i), below(i), name, seen, out);
    ++i;
  }
}

}  // namespace detail

// Every pair of focusable elements of the tree under `root` (lowered as the
// root, implicit id 0) that share an id, as described above; empty when
// there is none.
inline std::string shared_focus_ids(const ::ui::element::Node& root, const MessageName& name) {
  std::unordered_map<std::uint64_t, detail::FocusSeen> seen;
  std::string out;
  detail::focus_ids_into(root, 0, "root", name, seen, out);
  return out;
}

}  // namespace test_support
