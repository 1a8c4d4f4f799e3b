#include "ui/element/node.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace ui::element {

void not_a_container() noexcept {
  std::fputs("internal error: entered unreachable code: only containers collect children\n", stderr);
  std::abort();
}

namespace {

[[noreturn]] void capacity_overflow() noexcept {
  std::fputs("capacity overflow\n", stderr);
  std::abort();
}

}  // namespace

namespace {

// A node whose destructor would do nothing: no handler block, and a payload
// that owns nothing (the texts and runs are the arena's). Most leaves of a
// large view are such nodes, and skipping them spares a pass over memory
// that the next rebuild overwrites anyway.
static_assert(std::is_trivially_destructible_v<TextData> && std::is_trivially_destructible_v<SpansData> &&
              std::is_trivially_destructible_v<SpacerData>);

bool node_owns_nothing(const Node& n) noexcept {
  return !n.handlers &&
         (n.kind == ElementKind::Text || n.kind == ElementKind::Spans || n.kind == ElementKind::Spacer);
}

}  // namespace

void NodePtr::drop(Node* node) noexcept {
  if (!node_owns_nothing(*node)) node->~Node();
}

ChildList& ChildList::operator=(ChildList&& o) noexcept {
  if (this != &o) {
    this->~ChildList();
    ::new (this) ChildList(std::move(o));
  }
  return *this;
}

void ChildList::drop_all() noexcept {
  // Dropping a node reads its handler block pointer and its payload (the
  // kind of payload, a container's list); in a large tree these are cache
  // misses, so the nodes a few places ahead are fetched meanwhile.
  constexpr std::uint32_t ahead = 4;
  for (std::uint32_t i = 0; i < len_; ++i) {
    if (i + ahead < len_) {
      const Node* next = data_[i + ahead];
      __builtin_prefetch(&next->handlers);
      __builtin_prefetch(&next->payload);
      __builtin_prefetch(reinterpret_cast<const char*>(&next->payload) + sizeof(Payload) - 1);
    }
    NodePtr::drop(data_[i]);
  }
}

void ChildList::grow_to(FrameArena& arena, std::size_t cap) {
  if (cap > std::numeric_limits<std::uint32_t>::max()) capacity_overflow();
  if (data_ != nullptr && arena.grow_in_place(data_, cap_ * sizeof(Node*), cap * sizeof(Node*))) {
    cap_ = static_cast<std::uint32_t>(cap);
    return;
  }
  Node** fresh = arena.allocate_array<Node*>(cap);
  if (len_ != 0) std::memcpy(fresh, data_, len_ * sizeof(Node*));
  data_ = fresh;  // the old block is left to the arena
  cap_ = static_cast<std::uint32_t>(cap);
}

void ChildList::grow_for_one(FrameArena& arena) {
  if (len_ == std::numeric_limits<std::uint32_t>::max()) capacity_overflow();
  const std::size_t doubled = std::size_t{cap_} * 2;
  grow_to(arena, doubled > len_ + 1u ? doubled : len_ + 1u);
}

void ChildList::reserve(FrameArena& arena, std::size_t n) {
  if (n > cap_) grow_to(arena, n);
}

ChildView<Node> Node::children() noexcept {
  if (auto* c = get_if<ContainerData>()) return c->children.view();
  return {};
}

ChildView<const Node> Node::children() const noexcept {
  if (auto* c = get_if<ContainerData>()) return std::as_const(c->children).view();
  return {};
}

ChildList& Node::child_list() {
  auto* c = get_if<ContainerData>();
  if (c == nullptr) not_a_container();
  return c->children;
}

Handlers& Node::ensure_handlers() {
  if (!handlers) handlers = std::make_unique<Handlers>();
  return *handlers;
}

void Node::apply_font(std::uint16_t font_id) noexcept {
  Node* n = this;
  // Scroll chains are followed without recursion; containers recurse.
  for (;;) {
    if (!n->font) n->font = font_id;
    if (auto* s = n->get_if<ScrollData>(); s != nullptr && s->child) {
      n = s->child.get();
      continue;
    }
    for (Node& c : n->children()) c.apply_font(font_id);
    return;
  }
}

void Node::map_messages(const MapFn& f) {
  // The kind first (children in order), then the element's own handlers.
  switch (kind) {
    case ElementKind::Column:
    case ElementKind::Row:
    case ElementKind::Wrap:
    case ElementKind::Layers:
      for (Node& c : children()) c.map_messages(f);
      break;
    case ElementKind::Button: {
      auto& b = std::get<ButtonData>(payload);
      b.message = f(std::move(b.message));
      break;
    }
    case ElementKind::Checkbox: {
      auto& c = std::get<CheckboxData>(payload);
      c.message = f(std::move(c.message));
      break;
    }
    case ElementKind::TextInput: {
      auto& t = std::get<TextInputData>(payload);
      if (t.on_change) {
        struct Composed {
          MapFn map;  // released after `inner`
          ChangeFn inner;
          MsgBox operator()(std::string text) const { return map(inner(std::move(text))); }
        };
        t.on_change = ChangeFn(Composed{f, std::move(t.on_change)});
      }
      break;
    }
    case ElementKind::Scroll: {
      auto& s = std::get<ScrollData>(payload);
      if (s.child) s.child->map_messages(f);
      break;
    }
    default:
      break;
  }
  if (handlers) handlers->map(f);
}

}  // namespace ui::element
