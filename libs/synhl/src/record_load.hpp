#pragma once
// The end of a load, as every loading path records it in the registry.

#include <expected>
#include <string_view>

#include "synhl/grammar/load.hpp"

namespace synhl::detail {

// With the registry held by the caller: removes the stage entry of `name`; a
// success enters `loaded` (a library it replaces goes to `retired`, never
// closed) and `queries`, and clears a remembered failure; a failure is
// remembered with the current time.
void record_load(grammar::GrammarRegistry& registry, std::string_view name,
                 std::expected<grammar::LoadedGrammar, grammar::GrammarError>& result);

}  // namespace synhl::detail
