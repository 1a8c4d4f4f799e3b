/*
 * Turns a grammar name into an opened and checked library with its queries, building the library
 * when it is absent, older than its local source, or unusable. load_grammar is the entry that also
 * keeps the shared registry up to date: it looks there first, lets load_or_build work without the
 * lock, then takes the lock again to record the outcome. load_dll does the actual opening, through
 * a hard link with a fresh name on each call. A library that replaces a loaded one does not close
 * it; the old one moves to a retired list.
 */
#include "synhl/grammar/load.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "files.hpp"
#include "log.hpp"
#include "record_load.hpp"
#include "synhl/grammar/build.hpp"
#include "synhl/grammar/home.hpp"

namespace synhl::grammar {

namespace fs = std::filesystem;

namespace {

// Failure is ignored, and a file that is already gone is no error either.
void remove_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The dynamic loader's last error text, naming `library` where it named the
// per-load link.
std::string loader_error(const fs::path& link, const fs::path& library) {
  // dlerror clears the pending message as it returns it, so this can be called only once per
  // failure, and before any other call into the dynamic loader.
  const char* raw = dlerror();
  std::string text = raw ? raw : "unknown error";
  const std::string from = link.string();
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), library.string());
    // Continues after the inserted text. If the library path itself contained the link path,
    // searching from the same place would find it again and never end.
    at += library.string().size();
  }
  return text;
}

// A fresh hard link to `library` under <its folder>/.load/, or the error text.
std::expected<fs::path, std::string> load_link(std::string_view name, const fs::path& library) {
  // Shared by all threads, so no two loads in this process pick the same link name. The dynamic
  // loader hands back the library it already has when given a path it knows, so a rebuilt library
  // opened under its old path could yield the old code.
  static std::atomic<unsigned> counter{0};
  const fs::path folder = library.parent_path() / ".load";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  for (int attempt = 0;; ++attempt) {
    fs::path link = folder / fmt::format("{}-{}.so", name, counter.fetch_add(1));
    if (::link(library.c_str(), link.c_str()) == 0) return link;
    // Saved at once, as the formatting below may make calls that change errno.
    const int err = errno;
    // A name left over from, or in use by, another process gives EEXIST and the next number is
    // tried, up to 1001 attempts in total. Other errors, such as a file system without hard links,
    // end the loop immediately.
    if (err != EEXIST || attempt == 1000) {
      return std::unexpected(
          fmt::format("{}: {}", library.string(), std::error_code(err, std::system_category()).message()));
    }
  }
}

std::string incompatible_text(const TSLanguage* language) {
  return fmt::format("Incompatible language version {}. Expected minimum {}, maximum {}",
                     ts::abi_version(language), GrammarError::kMinAbi, GrammarError::kMaxAbi);
}

// The staleness test of a path source whose library exists.
bool stale(std::string_view name, const fs::path& library) {
  const auto source = read_manifest(name);
  // Only a grammar built from a local path can be stale; one with another kind of source, or with
  // no readable manifest entry, keeps its library.
  if (!source || source->kind != GrammarSource::Kind::Path) return false;
  std::error_code ec;
  const fs::path root = fs::absolute(source->path, ec);
  // A path or time that cannot be read counts as not stale, so the existing library stays in use.
  if (ec) return false;
  const fs::path src = (source->subpath ? root / *source->subpath : root) / "src";
  const auto built = fs::last_write_time(library, ec);
  if (ec) return false;
  for (const char* file : {"parser.c", "scanner.c", "scanner.cc"}) {
    const auto changed = fs::last_write_time(src / file, ec);
    // The scanner files are optional, and a missing one sets the error code and is passed over. A
    // source with exactly the library's time counts as unchanged.
    if (!ec && changed > built) return true;
  }
  return false;
}

// Stage loading, then `load_dll`.
std::expected<GrammarLibrary, GrammarError> announce_and_load(std::string_view name,
                                                              const fs::path& library) {
  notify(name, kStageLoading);
  return load_dll(name, library);
}

// `validate_queries` over the grammar's query texts, leaving out each text the
// compiler refuses (with a warn record): no rebuild of the grammar cures that.
std::expected<void, GrammarError> validate_all_but_refused(std::string_view name, const TSLanguage* language,
                                                           QuerySet& queries) {
  std::vector<GrammarError> refused;
  // Refused queries end up in the list and are only logged; the returned value carries the errors
  // that are worth a rebuild.
  auto valid = validate_queries(language, queries, refused);
  for (const GrammarError& error : refused) {
    detail::log_record(loglib::LogLevel::Warn, "load_or_build", "loading grammar without refused query",
                       loglib::Object{{"error.to_string", error.to_string()}, {"grammar", name}});
  }
  return valid;
}

// Rebuild after a failed validation: the first library stays open until the
// caller is done with it; the first error of the second attempt is returned.
std::expected<LoadedGrammar, GrammarError> rebuild_and_validate(std::string_view name,
                                                                const fs::path& library) {
  // This removes only the directory entry. The first library is still mapped, and its file
  // contents live on until it is unmapped.
  remove_file(library);
  if (auto built = build_grammar(name); !built) return std::unexpected(std::move(built.error()));
  auto second = announce_and_load(name, library);
  if (!second) return std::unexpected(std::move(second.error()));
  // The new library passes through the same checks as the first, but a failure here is final, so a
  // grammar whose queries stay invalid cannot cause endless rebuilding.
  if (auto checked = check_language(second->language()); !checked)
    return std::unexpected(std::move(checked.error()));
  QuerySet queries = load_queries(name);
  if (auto valid = validate_all_but_refused(name, second->language(), queries); !valid)
    return std::unexpected(std::move(valid.error()));
  return LoadedGrammar{std::move(*second), std::move(queries)};
}

}  // namespace

// Opens the library and fetches its language. Until the GrammarLibrary takes over the handle at
// the end, each failing branch after dlopen has to close it by hand.
std::expected<GrammarLibrary, GrammarError> load_dll(std::string_view name, const fs::path& library) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(library, ec);
  if (ec) return std::unexpected(GrammarError{GrammarError::Dlopen{ec.message()}});
  auto link = load_link(name, absolute);
  if (!link) return std::unexpected(GrammarError{GrammarError::Dlopen{std::move(link.error())}});
  // RTLD_NOW resolves all functions at once, so a missing one fails here instead of in the middle
  // of a parse. RTLD_LOCAL keeps the symbols of one grammar from being used to resolve those of
  // another.
  void* handle = dlopen(link->c_str(), RTLD_NOW | RTLD_LOCAL);
  // The message is fetched before the link is removed and before another dl call can replace it.
  // The link is needed only while opening, so it goes away on success and failure alike.
  std::string open_error = handle ? std::string() : loader_error(*link, absolute);
  remove_file(*link);
  if (!handle) return std::unexpected(GrammarError{GrammarError::Dlopen{std::move(open_error)}});

  const std::string symbol = fmt::format("tree_sitter_{}", name);
  // Discards any older message, so that the text read after a failed dlsym belongs to that call.
  dlerror();
  void* entry = dlsym(handle, symbol.c_str());
  if (!entry) {
    std::string text = loader_error(*link, absolute);
    dlclose(handle);
    return std::unexpected(GrammarError{GrammarError::MissingSymbol{std::move(text)}});
  }
  const auto language_fn = reinterpret_cast<const TSLanguage* (*)()>(entry);
  // From here on the pointer refers to data inside the library, so it must not be used after the
  // handle is closed.
  const TSLanguage* language = language_fn();
  if (!language) {
    dlclose(handle);
    return std::unexpected(GrammarError{GrammarError::MissingSymbol{symbol + " returned no language"}});
  }
  const std::uint32_t version = ts::abi_version(language);
  // Both limits are inclusive. The check comes before any parser is given the language.
  if (version < GrammarError::kMinAbi || version > GrammarError::kMaxAbi) {
    dlclose(handle);
    return std::unexpected(GrammarError{GrammarError::AbiVersion{version}});
  }
  return GrammarLibrary(handle, language);
}

// Tries the language on a throwaway parser, since set_language refuses a version the linked
// tree-sitter runtime cannot run.
std::expected<void, GrammarError> check_language(const TSLanguage* language) {
  auto parser = ts::Parser::make();
  if (!parser) return std::unexpected(GrammarError{GrammarError::ParserInit{"cannot create a parser"}});
  if (!parser->set_language(language)) {
    return std::unexpected(GrammarError{GrammarError::ParserInit{incompatible_text(language)}});
  }
  return {};
}

// Goes through staleness, existence, loading, parser check and query check in that order. A stale
// library that also fails to load and then fails query validation is built three times in one
// call, which is the upper limit.
std::expected<LoadedGrammar, GrammarError> load_or_build(std::string_view name) {
  const auto path = dll_path(name);
  if (!path) return std::unexpected(path.error());
  const fs::path& library = *path;

  if (detail::exists(library) && stale(name, library)) {
    detail::log_record(loglib::LogLevel::Info, "load_or_build", "rebuilding stale local grammar", name);
    remove_file(library);
    if (auto built = build_grammar(name); !built) return std::unexpected(std::move(built.error()));
  }

  // Asked after the stale rebuild, so a library rebuilt there counts as existing and gets another
  // build if it fails to load.
  const bool existed = detail::exists(library);
  if (!existed) {
    if (auto built = build_grammar(name); !built) return std::unexpected(std::move(built.error()));
  }
  auto first = announce_and_load(name, library);
  // Only a library that was already on disk is rebuilt after a load error. One built a moment ago
  // because it was missing would most likely fail the same way, so its error is returned.
  if (!first && existed) {
    detail::log_record(loglib::LogLevel::Warn, "load_or_build", "rebuilding grammar after load error",
                       loglib::Object{{"error.to_string", first.error().to_string()}, {"grammar", name}});
    remove_file(library);
    if (auto built = build_grammar(name); !built) return std::unexpected(std::move(built.error()));
    first = announce_and_load(name, library);
  }
  if (!first) return std::unexpected(std::move(first.error()));

  // A parser failure is returned without a rebuild, unlike load and query errors.
  if (auto checked = check_language(first->language()); !checked)
    return std::unexpected(std::move(checked.error()));
  QuerySet queries = load_queries(name);
  auto valid = validate_all_but_refused(name, first->language(), queries);
  if (valid) return LoadedGrammar{std::move(*first), std::move(queries)};
  detail::log_record(loglib::LogLevel::Warn, "load_or_build",
                     "rebuilding grammar after query validation error",
                     loglib::Object{{"error.to_string", valid.error().to_string()}, {"grammar", name}});
  return rebuild_and_validate(name, library);  // `first` is closed after it
}

std::expected<void, GrammarError> load_grammar(std::string_view name) {
  {
    auto registry = lock_registry();
    // The lock ends with this block, because a build may take long and other threads need the
    // registry meanwhile. Two threads can therefore both get past this check and load the same
    // grammar; record_load copes with the second result.
    if (registry->loaded.contains(std::string(name))) return {};
  }
  auto result = load_or_build(name);
  auto registry = lock_registry();
  // Must run before the error is moved out below, since it looks at the result; on success it
  // moves the library and queries out of it.
  detail::record_load(*registry, name, result);
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

// Nothing is returned if the parser cannot be created or refuses the language; only the refusal is
// logged.
std::optional<ts::Parser> make_parser(std::string_view name, const TSLanguage* language) {
  auto parser = ts::Parser::make();
  if (!parser) return std::nullopt;
  if (!parser->set_language(language)) {
    detail::log_record(loglib::LogLevel::Warn, "make_parser", "failed to initialize tree-sitter parser",
                       loglib::Object{{"error.to_string", incompatible_text(language)}, {"name", name}});
    return std::nullopt;
  }
  return parser;
}

}  // namespace synhl::grammar

namespace synhl::detail {

// The caller holds the registry lock. A success is moved out of `result`, while an error is left
// in place for the caller to return. A failure does not touch a library that was loaded earlier
// under the same name.
void record_load(grammar::GrammarRegistry& registry, std::string_view name,
                 std::expected<grammar::LoadedGrammar, grammar::GrammarError>& result) {
  const std::string key(name);
  registry.stages.erase(key);
  if (!result) {
    // request_load measures its retry delay from this time, so each new failure starts the delay
    // again.
    registry.failed.insert_or_assign(key, std::chrono::steady_clock::now());
    return;
  }
  registry.failed.erase(key);
  if (auto it = registry.loaded.find(key); it != registry.loaded.end()) {
    // The old library is kept rather than destroyed, because language pointers already handed out
    // by loaded_grammar may still point into it.
    registry.retired.push_back(std::move(it->second));
    it->second = std::move(result->library);
  } else {
    registry.loaded.emplace(key, std::move(result->library));
  }
  registry.queries.insert_or_assign(key, std::move(result->queries));
}

}  // namespace synhl::detail
