#pragma once
// The grammar registry: the one process-wide record of the grammars that are
// loaded, the ones whose background load is running and the stage each
// running load has reached, with the status channel that loads report on.
//
// The registry and its load condition are made on first use and never
// destroyed: detached loader threads may still use them while the program
// ends. One lock guards the whole registry; it is held only for map and set
// operations, never while a grammar is fetched, built or loaded, and no other
// lock is taken under it. The load condition is waited on with that lock.
// Keys are grammar names, so languages that share a grammar share an entry.
// A library that was in `loaded` is never closed: one that a later load
// replaces goes to `retired`, because languages, parsers and trees made from
// it may still be in use.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include <chan/channel.hpp>

#include "synhl/grammar/queries.hpp"
#include "synhl/ts.hpp"

namespace synhl::lang {
// The language enumeration of the language table (synhl/lang.hpp).
enum class Language : std::uint8_t;
}  // namespace synhl::lang

namespace synhl::grammar {

// A loaded grammar library and the language it yields. Owns the library:
// destroying a holder frees it, and its language and everything made from it
// (parsers, queries, trees) must not be used afterwards. Movable only.
class GrammarLibrary {
 public:
  // Takes over `handle` (from dlopen; null for none) and the language that
  // points into it.
  GrammarLibrary(void* handle, const TSLanguage* language) noexcept : handle_(handle), language_(language) {}
  GrammarLibrary(GrammarLibrary&& other) noexcept;
  GrammarLibrary& operator=(GrammarLibrary&& other) noexcept;
  GrammarLibrary(const GrammarLibrary&) = delete;
  GrammarLibrary& operator=(const GrammarLibrary&) = delete;
  ~GrammarLibrary();

  const TSLanguage* language() const noexcept { return language_; }

 private:
  void* handle_;
  const TSLanguage* language_;
};

// A message on the status channel: a language whose grammar has just been
// loaded, or a grammar whose load failed with the error's display text.
struct GrammarStatus {
  struct Loaded {
    lang::Language language;
  };
  struct Failed {
    std::string grammar;
    std::string error;
  };
  std::variant<Loaded, Failed> value;
};

// The stages a running load goes through, as recorded by `notify`.
inline constexpr std::uint8_t kStageFetching = 0;
inline constexpr std::uint8_t kStageBuilding = 1;
inline constexpr std::uint8_t kStageLoading = 2;

struct GrammarRegistry {
  // The sending end given by `init`; absent before it, replaced by each call.
  std::optional<chan::Sender<GrammarStatus>> status;
  // Libraries loaded before a rebuild of every grammar; kept open for the
  // rest of the process so that what was made from them stays valid.
  std::vector<GrammarLibrary> retired;
  std::unordered_map<std::string, GrammarLibrary> loaded;
  std::unordered_map<std::string, QuerySet> queries;  // entered with `loaded`
  std::unordered_set<std::string> pending;            // background loads running
  std::unordered_map<std::string, std::uint8_t> stages;
  // When each grammar's last load failed (left when one succeeds): a
  // background load of it is not started again for a while.
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> failed;
};

// The registry held under its lock; the lock goes with the value.
class LockedRegistry {
 public:
  GrammarRegistry* operator->() const noexcept { return registry_; }
  GrammarRegistry& operator*() const noexcept { return *registry_; }
  // The held lock, for waiting on `load_condition`.
  std::unique_lock<std::mutex>& lock() noexcept { return lock_; }

 private:
  friend LockedRegistry lock_registry();
  LockedRegistry(std::unique_lock<std::mutex> lock, GrammarRegistry& registry) noexcept
      : lock_(std::move(lock)), registry_(&registry) {}

  std::unique_lock<std::mutex> lock_;
  GrammarRegistry* registry_;
};

// Takes the registry's lock (made on first use) and returns the registry.
LockedRegistry lock_registry();

// The load condition: woken whenever a background load ends; wait on it with
// the lock of `lock_registry`.
std::condition_variable& load_condition();

// Records `stage` as the stage of the running load of `grammar`, replacing
// the one recorded before.
void notify(std::string_view grammar, std::uint8_t stage);

}  // namespace synhl::grammar
