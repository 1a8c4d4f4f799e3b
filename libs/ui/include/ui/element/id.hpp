#pragma once
// Element ids. An explicit key is hashed with SipHash-1-3 (zero key) over a
// byte stream: each text as its UTF-8 bytes closed by 0xFF, each integer as
// 8 little-endian bytes, the parts of a tuple one after another.
//
// Rows whose data may repeat (two rows with one name) key by Repeats: the
// first row of an identity keeps the key its parts give, each later row of
// the same identity adds its repeat count n as an integer, so that every
// row has a key of its own and the usual, unrepeated row's key does not
// change.

#include <concepts>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "ui/hash.hpp"

namespace ui::element {

using ElementId = std::uint64_t;

inline void feed_key(hash::SipHasher13& h, std::string_view text) noexcept { h.write_str(text); }

template <class I>
  requires std::integral<I> && (!std::same_as<I, bool>) && (!std::same_as<I, char>)
inline void feed_key(hash::SipHasher13& h, I value) noexcept {
  h.write_u64(static_cast<std::uint64_t>(value));
}

template <class... T>
void feed_key(hash::SipHasher13& h, const std::tuple<T...>& parts) noexcept;

template <class A, class B>
void feed_key(hash::SipHasher13& h, const std::pair<A, B>& parts) noexcept {
  feed_key(h, parts.first);
  feed_key(h, parts.second);
}

template <class... T>
void feed_key(hash::SipHasher13& h, const std::tuple<T...>& parts) noexcept {
  std::apply([&h](const auto&... p) { (feed_key(h, p), ...); }, parts);
}

// The id of a key made of `parts` (a text, an integer, a tuple, or several
// of them in a row, which hash like one tuple).
template <class... K>
[[nodiscard]] ElementId key_id(const K&... parts) noexcept {
  hash::SipHasher13 h;
  (feed_key(h, parts), ...);
  return h.finish();
}

// The last part of a repeated row's key: nothing for the first row of an
// identity (n = 0), else n as an integer.
struct Repeat {
  std::uint64_t n = 0;
};

inline void feed_key(hash::SipHasher13& h, Repeat r) noexcept {
  if (r.n != 0) h.write_u64(r.n);
}

// Counts the rows of one build by identity: key(parts...) is the tuple of
// the parts and the Repeat of this row, n being how many rows with the same
// parts were keyed before it by this counter. The tuple refers to the
// parts: use it in the expression that keys the element.
class Repeats {
 public:
  template <class... K>
  std::tuple<const K&..., Repeat> key(const K&... parts) {
    return {parts..., Repeat{seen_[key_id(parts...)]++}};
  }

 private:
  std::unordered_map<ElementId, std::uint64_t> seen_;
};

}  // namespace ui::element
