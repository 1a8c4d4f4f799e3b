#include "synhl/grammar/registry.hpp"

#include <dlfcn.h>

#include <utility>

namespace synhl::grammar {

GrammarLibrary::GrammarLibrary(GrammarLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), language_(std::exchange(other.language_, nullptr)) {}

namespace {

// Closes a library; the verdicts on queries for its language go with it.
void close_library(void* handle, const TSLanguage* language) noexcept {
  if (!handle) return;
  ts::forget_trials(language);
  dlclose(handle);
}

}  // namespace

GrammarLibrary& GrammarLibrary::operator=(GrammarLibrary&& other) noexcept {
  if (this != &other) {
    close_library(handle_, language_);
    handle_ = std::exchange(other.handle_, nullptr);
    language_ = std::exchange(other.language_, nullptr);
  }
  return *this;
}

GrammarLibrary::~GrammarLibrary() { close_library(handle_, language_); }

namespace {

// Made on first use and deliberately never destroyed: loader threads are
// detached and may still take the lock while static objects go away.
struct Shared {
  std::mutex mutex;
  std::condition_variable condition;
  GrammarRegistry registry;
};

Shared& shared() {
  static Shared* const s = new Shared;
  return *s;
}

}  // namespace

LockedRegistry lock_registry() {
  Shared& s = shared();
  return LockedRegistry(std::unique_lock(s.mutex), s.registry);
}

std::condition_variable& load_condition() { return shared().condition; }

void notify(std::string_view grammar, std::uint8_t stage) {
  auto registry = lock_registry();
  registry->stages.insert_or_assign(std::string(grammar), stage);
}

}  // namespace synhl::grammar
