#pragma once
// Node: one element of the view tree with its message type erased. The typed
// builder ui::element::Element<M> wraps exactly one Node; layout, lowering,
// hit testing and input dispatch read Nodes and never need the message type.

#include <compare>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/arena.hpp"
#include "ui/element/callback.hpp"
#include "ui/element/gfx_types.hpp"
#include "ui/element/handlers.hpp"
#include "ui/element/id.hpp"
#include "ui/element/message.hpp"
#include "ui/rc.hpp"

namespace ui::element {

enum class ElementKind : std::uint8_t {
  Column,
  Row,
  Wrap,
  Layers,
  Text,
  Spans,
  Button,
  Checkbox,
  TextInput,
  Scroll,
  Spacer,
  Canvas,
  Image,
  Icon,
};

[[nodiscard]] constexpr bool is_container(ElementKind k) noexcept { return k <= ElementKind::Layers; }

// Rule for one extent: Auto (intrinsic size plus padding), Fixed (cells,
// padding included) or Fill (a share of the free space by weight).
struct Size {
  enum class Tag : std::uint8_t { Auto, Fixed, Fill };
  Tag tag = Tag::Auto;
  float value = 0;

  static constexpr Size automatic() noexcept { return {}; }
  static constexpr Size fixed(float cells) noexcept { return {Tag::Fixed, cells}; }
  static constexpr Size fill(float weight = 1.0f) noexcept { return {Tag::Fill, weight}; }
  friend bool operator==(const Size&, const Size&) = default;
};

enum class Align : std::uint8_t { Start = 0, Center = 1, End = 2 };

struct Padding {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;
  friend bool operator==(const Padding&, const Padding&) = default;
};

struct Shadow {
  Color color;
  float blur = 0;
  float dx = 0;
  float dy = 0;
};

// One run of a Spans element. Flags combine by OR with the element's.
struct Span {
  std::string_view text;
  std::optional<Color> fg{};
  std::optional<Color> bg{};
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool dim = false;
  // Struck-through text (markdown ~~x~~); the lowering does not draw the
  // line yet.
  bool strikethrough = false;
};

// A coloured run of a TextInput's highlighter: characters [start, end).
struct HighlightRun {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  Color color;
};

using ChangeFn = Callback<MsgBox(std::string)>;
using HighlightFn = Callback<std::vector<HighlightRun>(std::string_view)>;
// Painter of a Canvas: scene builder, width (in units of two columns),
// height (rows), frame time (seconds).
using PainterFn = Callback<void(gfx::scene::Scene&, float, float, float)>;

class Node;

// An element node placed in the frame arena and owned by its parent: the
// pointer drops the node, the arena keeps the memory until its reset.
class NodePtr {
 public:
  NodePtr() noexcept = default;
  // A node built in a new block of `arena`.
  template <class... A>
  [[nodiscard]] static NodePtr make(FrameArena& arena, A&&... args);
  NodePtr(NodePtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  NodePtr& operator=(NodePtr&& o) noexcept {
    NodePtr tmp(std::move(o));
    std::swap(p_, tmp.p_);
    return *this;
  }
  ~NodePtr() {
    if (p_ != nullptr) drop(p_);
  }

  // Ends the life of a node of the arena (its memory stays with the arena).
  static void drop(Node* node) noexcept;

  explicit operator bool() const noexcept { return p_ != nullptr; }
  Node& operator*() const noexcept { return *p_; }
  Node* operator->() const noexcept { return p_; }
  Node* get() const noexcept { return p_; }
  // Gives up ownership without dropping the node.
  [[nodiscard]] Node* release() noexcept { return std::exchange(p_, nullptr); }

 private:
  explicit NodePtr(Node* p) noexcept : p_(p) {}
  Node* p_ = nullptr;
};

// A view of children as Node references (the list stores pointers).
template <class N>
class ChildView {
 public:
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::remove_const_t<N>;
    using difference_type = std::ptrdiff_t;
    using pointer = N*;
    using reference = N&;
    iterator() noexcept = default;
    explicit iterator(Node* const* p) noexcept : p_(p) {}
    N& operator*() const noexcept { return **p_; }
    N* operator->() const noexcept { return *p_; }
    N& operator[](difference_type i) const noexcept { return *p_[i]; }
    iterator& operator++() noexcept {
      ++p_;
      return *this;
    }
    iterator operator++(int) noexcept {
      auto t = *this;
      ++p_;
      return t;
    }
    iterator& operator--() noexcept {
      --p_;
      return *this;
    }
    iterator operator--(int) noexcept {
      auto t = *this;
      --p_;
      return t;
    }
    iterator& operator+=(difference_type n) noexcept {
      p_ += n;
      return *this;
    }
    iterator& operator-=(difference_type n) noexcept {
      p_ -= n;
      return *this;
    }
    friend iterator operator+(iterator a, difference_type n) noexcept { return a += n; }
    friend iterator operator+(difference_type n, iterator a) noexcept { return a += n; }
    friend iterator operator-(iterator a, difference_type n) noexcept { return a -= n; }
    friend difference_type operator-(iterator a, iterator b) noexcept { return a.p_ - b.p_; }
    friend auto operator<=>(iterator a, iterator b) noexcept = default;

   private:
    Node* const* p_ = nullptr;
  };

  ChildView() noexcept = default;
  ChildView(Node* const* data, std::size_t size) noexcept : data_(data), size_(size) {}
  [[nodiscard]] iterator begin() const noexcept { return iterator(data_); }
  [[nodiscard]] iterator end() const noexcept { return iterator(data_ + size_); }
  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  N& operator[](std::size_t i) const noexcept { return *data_[i]; }
  N& front() const noexcept { return *data_[0]; }
  N& back() const noexcept { return *data_[size_ - 1]; }

 private:
  Node* const* data_ = nullptr;
  std::size_t size_ = 0;
};

// The children of a container: a list in the frame arena of nodes in the
// frame arena. It owns the nodes (drops them with itself), not the memory.
class ChildList {
 public:
  ChildList() noexcept = default;
  ChildList(ChildList&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)),
        len_(std::exchange(o.len_, 0)),
        cap_(std::exchange(o.cap_, 0)) {}
  ChildList& operator=(ChildList&& o) noexcept;
  ~ChildList() {
    if (len_ != 0) drop_all();
  }

  [[nodiscard]] std::size_t size() const noexcept { return len_; }
  [[nodiscard]] std::size_t capacity() const noexcept { return cap_; }
  [[nodiscard]] bool empty() const noexcept { return len_ == 0; }
  [[nodiscard]] ChildView<Node> view() noexcept { return {data_, len_}; }
  [[nodiscard]] ChildView<const Node> view() const noexcept { return {data_, len_}; }

  // Appends, growing to max(len + 1, 2 x capacity): in place when the list
  // is the arena's newest block, else by moving to a new block.
  void push_back(FrameArena& arena, NodePtr&& child) {
    if (len_ == cap_) grow_for_one(arena);
    data_[len_] = child.release();
    ++len_;
  }
  // Room for at least `n` children in total, exactly `n` when it must grow.
  void reserve(FrameArena& arena, std::size_t n);

 private:
  void grow_to(FrameArena& arena, std::size_t cap);
  void grow_for_one(FrameArena& arena);
  void drop_all() noexcept;

  Node** data_ = nullptr;
  std::uint32_t len_ = 0;
  std::uint32_t cap_ = 0;
};

struct ContainerData {
  ChildList children;
};
struct TextData {
  std::string_view text;
  bool wrap = false;
};
struct SpansData {
  std::span<const Span> spans;
};
struct ButtonData {
  MsgBox message;
  std::string_view label;
};
struct CheckboxData {
  MsgBox message;
  std::string_view label;
  bool checked = false;
};
struct TextInputData {
  std::string_view value;
  ChangeFn on_change;
  std::string_view placeholder;
  HighlightFn renderer;
  std::optional<char32_t> mask;
  bool multiline = false;
  bool submit_on_enter = false;
};
struct ScrollData {
  NodePtr child;
  bool horizontal = false;
  bool hide_scrollbar = false;
  // The content's Fill heights share the viewport: it is laid out at least
  // as tall as the viewport and scrolls only when its floor (Fill parts at
  // their min_height) is taller.
  bool fit_fill = false;
};
struct SpacerData {};
struct CanvasData {
  PainterFn painter;
  bool static_paint = false;
};
struct ImageData {
  Bitmap bitmap;
};
struct IconData {
  Rc<Path> path;
  float stroke = 0;   // 0 or less: filled
  char32_t cell = 0;  // drawn in terminal cells instead of the path; 0: nothing
};

using Payload = std::variant<ContainerData, TextData, SpansData, ButtonData, CheckboxData, TextInputData,
                             ScrollData, SpacerData, CanvasData, ImageData, IconData>;

class Node {
 public:
  template <class P>
  Node(ElementKind kind, P&& payload, FrameArena* arena) noexcept
      : kind(kind),
        arena(arena),
        payload(std::in_place_type<std::remove_cvref_t<P>>, std::forward<P>(payload)) {}
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;
  ~Node() = default;

  std::optional<ElementId> key;            // explicit id
  std::optional<std::uint64_t> cache_key;  // stands for the subtree's content
  ElementKind kind;
  Align main_align = Align::Start;
  Align cross_align = Align::Start;
  bool bold = false;
  bool italic = false;
  bool dim = false;
  bool underline = false;
  bool selected = false;
  bool disabled = false;
  bool focus_ring = false;
  bool tab_stop = false;  // takes the keyboard focus without a ring (Element::tab_stop)
  bool any_layer = false;
  bool no_hover = false;       // no hover overlay on a clickable element
  bool block_pointer = false;  // pointer input in its rect reaches nothing beneath it
  // In a Row too narrow for its children: 0 keeps its width; 1, 2, ...
  // give it up in this order, cut or left out, or when give_way_keep is
  // not negative, down to that many cells (ui/layout/layout.hpp).
  std::uint8_t give_way = 0;
  float give_way_keep = -1.0f;
  Size width;
  Size height;
  Padding padding;
  float gap = 0;
  float radius = 0;
  float min_height = 0;  // the floor of a Fill height in a Column
  FrameArena* arena;     // texts and children lists live here
  std::unique_ptr<Handlers> handlers;
  std::optional<Color> text_color;
  std::optional<Color> background;
  std::optional<Color> border;
  std::optional<Shadow> shadow;
  std::optional<float> font_scale;
  std::optional<float> opacity;
  std::optional<float> fade_in;
  std::optional<Vec2> slide_in;
  std::optional<std::uint16_t> font;
  Payload payload;

  // The children of a container; empty for every other kind.
  [[nodiscard]] ChildView<Node> children() noexcept;
  [[nodiscard]] ChildView<const Node> children() const noexcept;
  // The children list itself; stops the program when this is no container.
  ChildList& child_list();
  // The handler block, allocated on first use.
  Handlers& ensure_handlers();

  // Sets the font here and on every node below that has none.
  void apply_font(std::uint16_t font_id) noexcept;

  // Converts every message of the subtree with `f` (see Element::map).
  void map_messages(const MapFn& f);

  template <class T>
  [[nodiscard]] T* get_if() noexcept {
    return std::get_if<T>(&payload);
  }
  template <class T>
  [[nodiscard]] const T* get_if() const noexcept {
    return std::get_if<T>(&payload);
  }
};

template <class... A>
NodePtr NodePtr::make(FrameArena& arena, A&&... args) {
  return NodePtr(::new (arena.allocate(sizeof(Node), alignof(Node))) Node(std::forward<A>(args)...));
}

// Stops the program: only containers collect children.
[[noreturn]] void not_a_container() noexcept;

}  // namespace ui::element
