#include "orvexfe/app/msg.hpp"

#include <array>
#include <utility>

namespace orvexfe::app {

namespace {

template <std::size_t I>
Msg::Kind take(void* payload) {
  using T = std::variant_alternative_t<I, Msg::Kind>;
  return Msg::Kind(std::in_place_index<I>, std::move(*static_cast<T*>(payload)));
}

// One builder per kind, by position.
constexpr auto kTake = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<Msg::Kind (*)(void*), sizeof...(I)>{&take<I>...};
}(std::make_index_sequence<std::variant_size_v<Msg::Kind>>());

}  // namespace

Msg::Msg(std::size_t index, void* payload) : kind(kTake[index](payload)) {}
Msg::Msg(const Msg&) = default;
Msg::Msg(Msg&&) noexcept = default;
Msg& Msg::operator=(const Msg&) = default;
Msg& Msg::operator=(Msg&&) noexcept = default;
Msg::~Msg() = default;

}  // namespace orvexfe::app
