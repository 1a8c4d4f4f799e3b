#pragma once
// Test helpers for syntax states: the npm test grammars entered into the
// process-wide registry as loaded, with queries the test writes.

#include <optional>
#include <string>
#include <utility>

#include <chan/channel.hpp>

#include "support.hpp"
#include "synhl/grammar/loader.hpp"
#include "synhl/grammar/registry.hpp"

namespace synhl_test {

// Enters grammar `name` as loaded with `queries`, as a finished load would.
inline void put_grammar(const std::string& name, const TSLanguage* language,
                        synhl::grammar::QuerySet queries) {
  auto r = synhl::grammar::lock_registry();
  if (auto it = r->loaded.find(name); it != r->loaded.end()) {
    r->retired.push_back(std::move(it->second));
    r->loaded.erase(it);
  }
  r->loaded.emplace(name, synhl::grammar::GrammarLibrary(nullptr, language));
  r->queries[name] = std::move(queries);
}

inline synhl::grammar::QuerySet highlights(std::string text) {
  synhl::grammar::QuerySet q;
  q.highlights = std::move(text);
  return q;
}

// A temporary HOME without grammar home, an empty registry and a status
// channel, so that a requested load starts, fails at once and reports.
class RegistryTest : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    reset_registry();
    auto [tx, rx] = chan::unbounded<synhl::grammar::GrammarStatus>();
    synhl::grammar::lock_registry()->status = std::move(tx);
    status_.emplace(std::move(rx));
  }
  void TearDown() override {
    wait_idle();
    reset_registry();
    TempHome::TearDown();
  }

  // How many loads were started since the last call: each fails (and is
  // recorded, before it stops being pending), then logs and reports; this
  // waits for the reports, so no log line of a load comes later.
  int loads_reported() {
    wait_idle();
    int n = 0;
    {
      auto r = synhl::grammar::lock_registry();
      n = static_cast<int>(r->failed.size());
      r->failed.clear();
    }
    for (int i = 0; i < n; ++i) EXPECT_TRUE(status_->recv_timeout(std::chrono::seconds(60)));
    return n;
  }

  std::optional<chan::Receiver<synhl::grammar::GrammarStatus>> status_;
};

}  // namespace synhl_test
