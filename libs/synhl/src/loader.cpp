/*
 * Starts grammar loads in background threads and tells callers which grammars are ready.
 * request_load decides under the registry lock whether a load is due and marks it pending; a
 * detached thread then loads, clears the mark, wakes waiters and sends a status. load_all and
 * rebuild_all instead load the distinct grammars one after another in the calling thread and
 * return a report.
 */
#include "synhl/grammar/loader.hpp"

#include <algorithm>
#include <system_error>

#include <chan/spawn.hpp>

#include "log.hpp"
#include "record_load.hpp"
#include "synhl/grammar/build.hpp"
#include "synhl/grammar/home.hpp"
#include "synhl/grammar/load.hpp"
#include "synhl/grammar/registry.hpp"
#include "synhl/grammar/seed.hpp"
#include "synhl/lang.hpp"

namespace synhl::grammar {

namespace {

void loader_body(chan::Sender<GrammarStatus> status, const std::string& grammar) {
  auto result = load_grammar(grammar);
  // The mark is cleared on success and failure alike, and before the status is sent, so a receiver
  // that reacts by requesting the grammar again is not turned away by the old mark.
  lock_registry()->pending.erase(grammar);
  load_condition().notify_all();
  if (result) {
    detail::send_loaded(status, grammar);
    return;
  }
  std::string error = result.error().to_string();
  detail::log_record(loglib::LogLevel::Warn, "{{closure}}", "grammar load failed",
                     loglib::Object{{"grammar", grammar}, {"error", error}});
  status.send(GrammarStatus{GrammarStatus::Failed{grammar, std::move(error)}});
}

}  // namespace

void request_load(lang::Language language) {
  if (!lang::has_grammar(language)) return;
  std::string grammar(lang::grammar_name(language));
  std::optional<chan::Sender<GrammarStatus>> status;
  {
    auto registry = lock_registry();
    // Without a status channel there is nobody to report to, and no load is started.
    if (!registry->status) return;
    if (registry->loaded.contains(grammar) || registry->pending.contains(grammar)) return;
    if (auto failed = registry->failed.find(grammar); failed != registry->failed.end()) {
      // A request too soon after a failure is dropped silently. The failure entry stays until a
      // later load succeeds or overwrites it with a new time.
      if (std::chrono::steady_clock::now() - failed->second < time_limits().retry_after_failure) return;
    }
    status = *registry->status;
    // Set under the same lock as the checks above, so two simultaneous requests cannot both start
    // a thread.
    registry->pending.insert(grammar);
  }
  chan::spawn_or_die("grammar-loader", [status = std::move(*status), grammar = std::move(grammar)]() mutable {
    loader_body(std::move(status), grammar);
  }).detach();
}

bool is_loaded(lang::Language language) {
  if (!lang::has_grammar(language)) return false;
  return lock_registry()->loaded.contains(std::string(lang::grammar_name(language)));
}

std::optional<ReadyGrammar> loaded_grammar(lang::Language language) {
  if (!lang::has_grammar(language)) return std::nullopt;
  const std::string grammar(lang::grammar_name(language));
  auto registry = lock_registry();
  const auto it = registry->loaded.find(grammar);
  if (it == registry->loaded.end()) return std::nullopt;
  ReadyGrammar ready{it->second.language(), {}};
  // Language and queries are taken under one lock and so belong to the same load. Without recorded
  // queries the set stays empty.
  if (const auto q = registry->queries.find(grammar); q != registry->queries.end()) ready.queries = q->second;
  return ready;
}

LoadReport load_all() {
  (void)seed_home();
  LoadReport report;
  for (const std::string_view grammar : lang::distinct_grammars()) {
    if (auto loaded = load_grammar(grammar)) {
      report.loaded.emplace_back(grammar);
    } else {
      report.failed.emplace_back(grammar, loaded.error().to_string());
    }
  }
  return report;
}

LoadReport rebuild_all() {
  {
    auto registry = lock_registry();
    // Libraries are retired, not closed, as their language pointers may still be in use. Emptying
    // the map afterwards is what makes load_grammar load each one again.
    for (auto& [name, library] : registry->loaded) registry->retired.push_back(std::move(library));
    registry->loaded.clear();
    registry->queries.clear();
  }
  if (const auto home = home_dir()) {
    std::error_code ec;
    // Removal errors are ignored, and the reload goes ahead with whatever is left.
    std::filesystem::remove_all(*home / "grammars", ec);
    std::filesystem::remove_all(*home / "build", ec);
  }
  (void)seed_home();
  return load_all();
}

}  // namespace synhl::grammar

namespace synhl::detail {

void send_loaded(chan::Sender<grammar::GrammarStatus>& status, std::string_view grammar) {
  // One grammar can serve several languages, so loading "javascript" sends two statuses, one for
  // JavaScript and one for TypeScript.
  for (const lang::LangSpec& record : lang::table()) {
    if (record.grammar == grammar)
      status.send(grammar::GrammarStatus{grammar::GrammarStatus::Loaded{record.language}});
  }
}

}  // namespace synhl::detail
