/*
 * Loads grammars on the calling thread and reports how they stand. finish_blocking_load shares the
 * registry with other loaders: a name in `pending` marks a grammar as taken, and the condition
 * variable wakes those that wait for it. The registry lock is dropped before a load or build
 * starts, so other threads can use the registry meanwhile. health_report checks each distinct
 * grammar together with its queries, and load_status copies the recorded stages out.
 */
#include "synhl/grammar/blocking.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "files.hpp"
#include "log.hpp"
#include "record_load.hpp"
#include "synhl/grammar/build.hpp"
#include "synhl/grammar/load.hpp"
#include "synhl/grammar/queries.hpp"
#include "synhl/grammar/registry.hpp"
#include "synhl/grammar/seed.hpp"
#include "synhl/lang.hpp"

namespace synhl::grammar {

bool finish_blocking_load(lang::Language language) {
  if (!lang::has_grammar(language)) return false;
  const std::string grammar(lang::grammar_name(language));
  {
    auto registry = lock_registry();
    // Another thread may be loading this grammar. The wait gives up the lock, and both sets are
    // checked again after each wakeup, so a spurious one does no harm. If the other load ended
    // without an entry in `loaded`, the loop ends and this thread tries the load itself.
    for (;;) {
      if (registry->loaded.contains(grammar)) return true;
      if (!registry->pending.contains(grammar)) break;
      load_condition().wait(registry.lock());
    }
    registry->pending.insert(grammar);
  }

  auto result = load_or_build(grammar);
  {
    auto registry = lock_registry();
    // Cleared after a failure as well as a success: a name left in `pending` would keep later
    // callers waiting for ever.
    registry->pending.erase(grammar);
    detail::record_load(*registry, grammar, result);
    if (!result) {
      detail::log_record(
          loglib::LogLevel::Warn, "finish_blocking_load", "grammar load failed",
          loglib::Object{{"error.to_string", result.error().to_string()}, {"grammar.to_string", grammar}});
    }
  }
  load_condition().notify_all();
  if (!result) return false;

  auto registry = lock_registry();
  if (registry->status) {
    chan::Sender<GrammarStatus> status = *registry->status;
    detail::send_loaded(status, grammar);
  }
  return true;
}

bool ensure_for_test(lang::Language language) {
  if (!lang::has_grammar(language)) return false;
  (void)seed_home();
  const std::string_view grammar = lang::grammar_name(language);
  auto loaded = load_grammar(grammar);
  if (loaded) return true;
  detail::log_record(
      loglib::LogLevel::Warn, "ensure_for_test", "grammar load failed (test)",
      loglib::Object{{"error.to_string", loaded.error().to_string()}, {"id.grammar_name", grammar}});
  return false;
}

std::vector<GrammarHealth> health_report() {
  (void)seed_home();
  std::vector<GrammarHealth> report;
  for (const std::string_view grammar : lang::distinct_grammars()) {
    GrammarHealth health;
    health.grammar = grammar;

    const TSLanguage* language = nullptr;
    {
      auto registry = lock_registry();
      if (const auto it = registry->loaded.find(std::string(grammar)); it != registry->loaded.end()) {
        language = it->second.language();
      }
    }
    // Declared outside the branches because `language` points into this library and the queries
    // below are compiled against it, so it has to live until the end of the iteration.
    std::optional<GrammarLibrary> own;  // loaded for this report only
    if (!language) {
      if (auto path = dll_path(grammar); !path) {
        health.abi = path.error().to_string();
      } else if (!detail::exists(*path)) {
        health.abi = GrammarError{GrammarError::NotBuilt{}}.to_string();
      } else if (auto library = load_dll(grammar, *path); !library) {
        health.abi = library.error().to_string();
      } else {
        own.emplace(std::move(*library));
        language = own->language();
      }
    }
    if (language) health.abi = ts::abi_version(language);

    const QuerySet queries = load_queries(grammar);
    // One index ties the query kind, its text and its slot in the report together. Without a
    // language or a text the slot keeps its default value.
    for (std::size_t i = 0; i < kQueryKinds.size(); ++i) {
      const auto& text = queries.at(i);
      if (!language || !text) continue;
      auto query = ts::Query::make(language, *text);
      health.queries[i] = query ? QueryCheck{QueryCheck::State::Compiled, query->pattern_count()}
                                : QueryCheck{QueryCheck::State::Failed, 0};
    }
    report.push_back(std::move(health));
  }
  return report;
}

std::vector<std::pair<std::string, std::uint8_t>> load_status() {
  auto registry = lock_registry();
  return {registry->stages.begin(), registry->stages.end()};
}

}  // namespace synhl::grammar
