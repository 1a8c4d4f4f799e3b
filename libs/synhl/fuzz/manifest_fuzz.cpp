// The manifest reader over any bytes: no crash, and every failure is one of
// the reader's own errors.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_home.hpp"
#include "synhl/grammar/home.hpp"

using synhl::grammar::GrammarError;
using synhl::grammar::GrammarSource;

// Each input replaces the manifest in the temporary home, which is then read for four names, the
// empty one included. An abort is what marks an input as failing; a normal return means both
// outcomes kept their rules.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& home = synhl::fuzz::temp_home();
  synhl::fuzz::write_file(home / ".kiv" / "grammars.toml",
                          std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::string_view name : {"json", "rust", "", "a"}) {
    auto source = synhl::grammar::read_manifest(name);
    if (source) {
      // A source has one form: a path entry carries neither git address nor revision, and any
      // other kind carries no path.
      const bool ok = source->kind == GrammarSource::Kind::Path ? source->git.empty() && !source->rev
                                                                : source->path.empty();
      if (!ok) {
        std::fprintf(stderr, "manifest: mixed source forms\n");
        std::abort();
      }
      continue;
    }
    const GrammarError& e = source.error();
    const auto* git = e.get_if<GrammarError::Git>();
    // Accepted are a missing entry and a Git error with one of two message openings; `git` is null
    // for other errors, so it is tested first.
    const bool known = e.is<GrammarError::NoManifestEntry>() ||
                       (git && (git->message.starts_with("cannot read manifest: ") ||
                                git->message.starts_with("bad manifest: ")));
    if (!known) {
      std::fprintf(stderr, "manifest: unexpected error %s\n", e.to_string().c_str());
      std::abort();
    }
  }
  return 0;
}
