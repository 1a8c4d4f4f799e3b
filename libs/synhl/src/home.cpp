/*
 * Finds the grammar home folder and reads the grammar sources listed in its grammars.toml. The
 * folder comes from an optional process-wide override and the HOME variable; the manifest is read
 * and parsed anew on each lookup. Parse exceptions are caught in one helper, so callers see
 * expected values.
 */
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "files.hpp"
#include "manifest.hpp"
#include "synhl/grammar/home.hpp"

namespace synhl::grammar {

namespace {
// Guards home_override, which may be set while another thread asks for the folder.
std::mutex override_mutex;
// Only a view: the characters passed to set_home_override must stay alive as long as home_dir may
// be called.
std::optional<std::string_view> home_override;
}  // namespace

std::expected<std::filesystem::path, std::string> home_dir() {
  std::filesystem::path leaf = ".kiv";
  {
    const std::lock_guard lock(override_mutex);
    if (home_override) leaf = *home_override;
  }
  // An absolute override stands alone and needs no HOME; a relative one is put below it.
  if (leaf.is_absolute()) return leaf;
  const char* home = std::getenv("HOME");
  if (!home || !*home || *home != '/') return std::unexpected(std::string(kNoHomeText));
  return std::filesystem::path(home) / leaf;
}

void set_home_override(std::string_view name) {
  const std::lock_guard lock(override_mutex);
  // The first call wins and later ones are ignored.
  if (!home_override) home_override = name;
}

std::string library_file_name(std::string_view grammar) { return fmt::format("{}.so", grammar); }

namespace {

std::optional<std::string> string_of(const toml::table& t, std::string_view key) {
  if (const auto* v = t.get_as<std::string>(key)) return v->get();
  return std::nullopt;
}

// toml++ reports a bad document by throwing; the manifest reader turns that
// into a value here, and nothing leaves it.
std::expected<toml::table, std::string> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& at = e.source().begin;
    return std::unexpected(fmt::format("{} at line {} column {}", e.description(), at.line, at.column));
  }
}

}  // namespace

}  // namespace synhl::grammar

namespace synhl::detail {

std::expected<std::vector<std::string>, std::string> manifest_names(std::string_view text) {
  auto doc = grammar::parse_toml(text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  std::vector<std::string> names;
  if (const toml::array* grammars = doc->get_as<toml::array>("grammar")) {
    for (const toml::node& element : *grammars) {
      if (const toml::table* t = element.as_table()) {
        // Entries that are not tables or lack a string name are passed over without an error.
        if (auto name = grammar::string_of(*t, "name")) names.push_back(std::move(*name));
      }
    }
  }
  return names;
}

}  // namespace synhl::detail

namespace synhl::grammar {

std::expected<GrammarSource, GrammarError> read_manifest(std::string_view name) {
  const auto home = home_dir();
  // Failures to find, read or parse the manifest are all Git errors, told apart by their text;
  // NoManifestEntry means it was read but holds no usable source.
  if (!home) return std::unexpected(GrammarError{GrammarError::Git{home.error()}});
  auto text = detail::read_file(*home / "grammars.toml");
  if (text && !detail::valid_utf8(*text)) text = std::unexpected(std::string("invalid UTF-8"));
  if (!text) return std::unexpected(GrammarError{GrammarError::Git{"cannot read manifest: " + text.error()}});

  auto doc = parse_toml(*text);
  if (!doc) return std::unexpected(GrammarError{GrammarError::Git{"bad manifest: " + doc.error()}});

  const GrammarError none{GrammarError::NoManifestEntry{}};
  const toml::array* grammars = doc->get_as<toml::array>("grammar");
  if (!grammars) return std::unexpected(none);
  const toml::table* entry = nullptr;
  for (const toml::node& element : *grammars) {
    const toml::table* t = element.as_table();
    // The first entry of that name counts. A missing name is an empty optional, which never equals
    // a string.
    if (t && string_of(*t, "name") == name) {
      entry = t;
      break;
    }
  }
  if (!entry) return std::unexpected(none);
  const toml::table* source = entry->get_as<toml::table>("source");
  if (!source) return std::unexpected(none);

  GrammarSource out;
  out.subpath = string_of(*source, "subpath");
  // A path takes precedence when the source also has a git key.
  if (auto path = string_of(*source, "path")) {
    out.kind = GrammarSource::Kind::Path;
    // An absolute path replaces the home instead of being appended to it.
    out.path = *home / std::move(*path);  // a relative folder is below the home
    return out;
  }
  if (auto git = string_of(*source, "git")) {
    out.kind = GrammarSource::Kind::Git;
    out.git = std::move(*git);
    out.rev = string_of(*source, "rev");
    return out;
  }
  return std::unexpected(none);
}

}  // namespace synhl::grammar
