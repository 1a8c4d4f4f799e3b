#pragma once
// A visitor made of lambdas, one per alternative of a variant.

namespace command::detail {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace command::detail
