#pragma once
// Text matching for lists that filter as the user types: an in-order
// character test, a relevance score, and the nearest candidate by words.
// All functions are pure and keep nothing after the call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace fuzzy {

// True when every character of `query`, lower-cased, occurs in the
// lower-cased `text` in the same order (not necessarily adjacent). The empty
// query matches every text. Allocates nothing and stops as soon as the query
// is used up.
bool matches(std::string_view query, std::string_view text) noexcept;

// Relevance of `text` for `query`, higher is better; none when the query's
// characters do not all occur in order. The empty query scores 0. A substring
// occurrence scores 10000 minus its byte position (0 past byte 10000);
// otherwise each query character adds 100 minus its byte gap from the previous
// one (nothing from a gap of 100 on).
std::optional<std::uint32_t> score(std::string_view text, std::string_view query);

// The candidate whose white-space separated words are nearest to the query's
// words (insertions, deletions and substitutions of whole words, compared
// byte for byte), with that distance; the earliest on a tie; none for an empty
// list.
std::optional<std::pair<std::string_view, std::size_t>> closest(std::string_view query,
                                                                std::span<const std::string_view> candidates);

}  // namespace fuzzy
