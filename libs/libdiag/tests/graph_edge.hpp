#pragma once
// A graph edge written the short way, as the parser's and the edge router's
// tests expect one.

#include <optional>
#include <string>
#include <utility>

#include "libdiag/model.hpp"

inline libdiag::GraphEdge edge(std::string from, std::string to,
                               libdiag::Arrow arrow = libdiag::Arrow::Forward,
                               std::optional<std::string> label = std::nullopt) {
  return libdiag::GraphEdge{std::move(from), std::move(to), std::move(label), arrow};
}
