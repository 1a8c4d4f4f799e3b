/*
 * Defines State's defaulted constructor, moves and destructor out of line.
 */
#include "ui/runtime/state.hpp"

namespace ui::runtime {

State::State() = default;
State::State(State&&) noexcept = default;
State& State::operator=(State&&) noexcept = default;
State::~State() = default;

}  // namespace ui::runtime
