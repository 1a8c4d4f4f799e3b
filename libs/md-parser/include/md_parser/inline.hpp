#pragma once
// Markdown inline text (one paragraph, heading or table cell, possibly
// several lines) as a flat list of inline nodes: text, breaks, code spans,
// emphasis, strikethrough, links, wiki links, images, autolinks, raw HTML and
// formulas.
//
// Never fails: a construct that does not close is literal text. There are no
// flanking rules ("a * b * c" and "snake_case_name" hold emphasis). Only the
// top level carries source ranges (byte offsets, end exclusive, always on
// character boundaries); nested content (emphasis, strikethrough and link
// text) is parsed again without ranges.
//
// Edges:
//  - Closer searches walk the text until they have stepped over a few times
//    its length, then answer from tables built once per text, so a text full
//    of unclosed openers parses in linear time.
//  - Nested content is parsed at most max_depth levels deep; content deeper
//    than that stays one Text as written.
//  - Ill-formed UTF-8 is accepted: node strings carry U+FFFD for each maximal
//    ill-formed subsequence, ranges still index the bytes as given.
//
// Memory: a node owns its strings and its child list through allocator-aware
// containers. A parse given a memory resource builds every node, string and
// list of its result from it; without one the default resource is used. A
// std::pmr::monotonic_buffer_resource per document lays the nodes out in
// parse order and frees them all at once when released. A node built from a
// list takes that list's resource, and nodes put into a list or assigned to
// a node are rebuilt in its resource: everything a list holds comes from the
// list's resource, so a list made from a monotonic arena may go with the
// arena without being destroyed. A copy made without a resource goes to the
// default resource, so it outlives the one the original came from.

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace md_parser::inline_ {

inline constexpr int max_depth = 32;

// An optional string held through one pointer, for a field most nodes leave
// empty: 8 bytes in the node instead of a whole string. Reads like
// std::optional<std::pmr::string> (tested for presence, dereferenced to the
// string, equal when both are absent or both hold equal strings). The string
// comes from the resource it was built with; a copy made without one goes to
// the default resource, a move takes the string along.
class OptionalString {
 public:
  using allocator_type = std::pmr::polymorphic_allocator<>;

  OptionalString() noexcept = default;
  OptionalString(std::nullopt_t) noexcept {}
  OptionalString(const OptionalString& other) : OptionalString(other, allocator_type()) {}
  OptionalString(const OptionalString& other, const allocator_type& alloc) {
    if (other) emplace(*other, alloc);
  }
  OptionalString(OptionalString&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  // Taken over when other's string uses alloc, copied into alloc otherwise.
  OptionalString(OptionalString&& other, const allocator_type& alloc) {
    if (other && other.p_->get_allocator() == alloc) {
      p_ = std::exchange(other.p_, nullptr);
    } else if (other) {
      emplace(*other, alloc);
    }
  }
  OptionalString& operator=(const OptionalString& other) {
    if (this != &other) *this = OptionalString(other);
    return *this;
  }
  OptionalString& operator=(OptionalString&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  OptionalString& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  ~OptionalString() { reset(); }

  std::pmr::string& emplace(std::string_view text, const allocator_type& alloc = {}) {
    reset();
    p_ = allocator_type(alloc).new_object<std::pmr::string>(text);
    return *p_;
  }
  void reset() noexcept {
    if (!p_) return;
    allocator_type(p_->get_allocator()).delete_object(p_);
    p_ = nullptr;
  }

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  std::pmr::string& operator*() noexcept { return *p_; }
  const std::pmr::string& operator*() const noexcept { return *p_; }
  std::pmr::string* operator->() noexcept { return p_; }
  const std::pmr::string* operator->() const noexcept { return p_; }

  friend bool operator==(const OptionalString& a, const OptionalString& b) {
    return a && b ? *a == *b : !a && !b;
  }
  friend bool operator==(const OptionalString& a, std::nullopt_t) { return !a; }

 private:
  std::pmr::string* p_ = nullptr;
};

struct Inline;

// A list of inline nodes, each built from the list's resource.
using Inlines = std::pmr::vector<Inline>;

struct Inline {
  using allocator_type = std::pmr::polymorphic_allocator<>;

  // The tag values are fixed; consumers switch on them.
  enum class Kind : std::uint8_t {
    Text = 0,
    SoftBreak = 1,
    HardBreak = 2,
    Code = 3,
    Emphasis = 4,
    Strong = 5,
    StrongEmphasis = 6,
    Strikethrough = 7,
    Link = 8,
    Image = 9,
    Html = 10,
    Math = 11,
    DisplayMath = 12,
  };

  Kind kind = Kind::Text;
  // Text, Code, Html, Math and DisplayMath: the string; Link: the url;
  // Image: the src.
  std::pmr::string text;
  // Emphasis to Strikethrough and Link: the children; Image: the alt.
  Inlines children;
  // Link and Image only.
  OptionalString title;

  Inline() = default;
  explicit Inline(const allocator_type& alloc) : text(alloc), children(alloc) {}
  Inline(Kind kind, std::string_view text, const allocator_type& alloc = {})
      : kind(kind), text(text, alloc), children(alloc) {}
  // The children are taken over when they use alloc, copied into it
  // otherwise.
  Inline(Kind kind, std::string_view text, Inlines children, std::optional<std::string_view> title,
         const allocator_type& alloc = {})
      : kind(kind), text(text, alloc), children(alloc) {
    take_children(std::move(children));
    if (title) this->title.emplace(*title, alloc);
  }
  Inline(const Inline&) = default;
  Inline(Inline&&) noexcept = default;
  Inline(const Inline& other, const allocator_type& alloc)
      : kind(other.kind),
        text(other.text, alloc),
        children(other.children, alloc),
        title(other.title, alloc) {}
  Inline(Inline&& other, const allocator_type& alloc)
      : kind(other.kind),
        text(std::move(other.text), alloc),
        children(alloc),
        title(std::move(other.title), alloc) {
    take_children(std::move(other.children));
  }
  // Assigned nodes keep this node's resource: the other's strings and
  // children are taken over when they use it, copied into it otherwise.
  Inline& operator=(const Inline& other) {
    if (this != &other) *this = Inline(other, get_allocator());
    return *this;
  }
  Inline& operator=(Inline&& other) noexcept {
    if (this == &other) return *this;
    kind = other.kind;
    text = std::move(other.text);
    children = std::move(other.children);
    title = OptionalString(std::move(other.title), get_allocator());
    return *this;
  }

  allocator_type get_allocator() const { return children.get_allocator(); }

  static Inline make(Kind kind, std::string_view text = {}) { return Inline(kind, text); }
  // The node takes the children's resource.
  static Inline container(Kind kind, Inlines children) {
    const allocator_type alloc = children.get_allocator();
    return Inline(kind, {}, std::move(children), std::nullopt, alloc);
  }
  static Inline link(Kind kind, Inlines children, std::string_view url,
                     std::optional<std::string_view> title) {
    const allocator_type alloc = children.get_allocator();
    return Inline(kind, url, std::move(children), title, alloc);
  }
  bool operator==(const Inline&) const = default;

 private:
  // Takes the list over when it uses this node's resource (a parse moves
  // every node within its own: a swap of three pointers), rebuilds its nodes
  // in this node's resource otherwise. The same as constructing children
  // from the moved list with the resource, without the out-of-line
  // constructor that every node moved into a list would call.
  void take_children(Inlines&& list) {
    if (list.get_allocator() == children.get_allocator()) {
      children.swap(list);
    } else {
      children = std::move(list);
    }
  }
};

struct SpannedInline {
  Inline inline_;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const SpannedInline&) const = default;
};

// The nodes (and everything they own) come from resource.
std::vector<SpannedInline> parse_inlines(
    std::string_view text, std::pmr::memory_resource* resource = std::pmr::get_default_resource());
Inlines parse_inlines_without_spans(std::string_view text,
                                    std::pmr::memory_resource* resource = std::pmr::get_default_resource());
// One list per text, in order.
std::vector<Inlines> parse_inline_lists(
    std::vector<std::string> texts, std::pmr::memory_resource* resource = std::pmr::get_default_resource());

// The title of a link destination's remainder: trimmed, opened by '"', '\''
// or '(' and closed by the same quote or ')'; absent otherwise.
std::optional<std::string> parse_link_title(std::string_view text);

}  // namespace md_parser::inline_
