#pragma once
// What every loading path shares: the end of a load as the registry records
// it and the status messages of a loaded grammar.

#include <expected>
#include <string_view>

#include "synhl/grammar/load.hpp"
#include "synhl/grammar/registry.hpp"

namespace synhl::detail {

// With the registry held by the caller: removes the stage entry of `name`; a
// success enters `loaded` (a library it replaces goes to `retired`, never
// closed) and `queries`, and clears a remembered failure; a failure is
// remembered with the current time.
void record_load(grammar::GrammarRegistry& registry, std::string_view name,
                 std::expected<grammar::LoadedGrammar, grammar::GrammarError>& result);

// Sends `Loaded` for every language of `grammar`, in table order.
void send_loaded(chan::Sender<grammar::GrammarStatus>& status, std::string_view grammar);

}  // namespace synhl::detail
