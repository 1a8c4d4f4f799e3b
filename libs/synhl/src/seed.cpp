/*
 * Brings the user's folder up to date with the files built into the library, without overwriting
 * the user's own changes. init stores the status sender in the shared registry and then runs
 * seed_home, which creates the folders, merges the manifest and goes through the query files one
 * by one. A query file is replaced only when its hash shows that an earlier seed wrote it; the
 * proof is a hash record kept beside the queries, or the small table of known hashes. Errors
 * travel up as text and end the run at the first failure, and init only logs them.
 */
#include "synhl/grammar/seed.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "files.hpp"
#include "loglib/record.hpp"
#include "manifest.hpp"
#include "synhl/grammar/home.hpp"
#include "text/space.hpp"

namespace synhl::grammar {

namespace {

// Hashes of texts that earlier seeds wrote, by path below queries/.
struct KnownHashes {
  std::string_view path;
  std::array<std::string_view, 1> hashes;
};
// A path here must be spelled as in the seed table, and a hash as hash_hex prints it, since both
// are compared as plain strings.
constexpr std::array<KnownHashes, 2> kKnownHashes = {{
    {"css/highlights.scm", {"b1443ed8426c7331"}},
    {"ecma/highlights.scm", {"7fbf7c2e2955e829"}},
}};

using Result = std::expected<void, std::string>;

std::string error_text(const std::error_code& ec) { return ec.message(); }

// The file's text, or the system error's text; text that is not UTF-8 is an
// error.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  auto bytes = detail::read_file(path);
  if (bytes && !detail::valid_utf8(*bytes)) return std::unexpected(std::string("invalid UTF-8"));
  return bytes;
}

Result create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Only the error code counts: create_directories also returns false when the folder already
  // exists, which is fine here.
  if (ec) return std::unexpected(error_text(ec));
  return {};
}

// The name an entry text sets: on its first line that, trimmed, reads
// `name = "`, the text after the quote up to the next quote or the line's
// end.
std::optional<std::string_view> entry_name(std::string_view entry) {
  while (!entry.empty()) {
    const std::size_t nl = entry.find('\n');
    std::string_view line = entry.substr(0, nl);
    entry = nl == std::string_view::npos ? std::string_view{} : entry.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (!line.starts_with("name")) continue;
    line = text::trim_start(line.substr(4));
    // Asking for the equals sign right after the key rejects longer keys: `names = "x"` leaves `s
    // = "x"` and is passed over.
    if (!line.starts_with('=')) continue;
    line = text::trim_start(line.substr(1));
    if (!line.starts_with('"')) continue;
    line.remove_prefix(1);
    return line.substr(0, line.find('"'));
  }
  return std::nullopt;
}

// The seed manifest's entries, each as "[[grammar]]", a line feed and its
// lines, without the comments between entries.
std::vector<std::string> seed_entries() {
  // The line feed is part of the mark, so only a header at the start of a line counts, and the
  // first entry needs at least one line feed before it. Text ahead of the first mark is dropped.
  constexpr std::string_view kMark = "\n[[grammar]]";
  std::string_view rest = seed_manifest();
  std::vector<std::string> entries;
  std::size_t at = rest.find(kMark);
  while (at != std::string_view::npos) {
    rest.remove_prefix(at + kMark.size());
    at = rest.find(kMark);
    std::string_view piece = text::trim(rest.substr(0, at));
    // Cuts at the first line that starts with `#`. A comment line between two fields of one entry
    // would therefore drop the fields after it.
    piece = text::trim(piece.substr(0, piece.find("\n#")));
    entries.push_back(fmt::format("[[grammar]]\n{}", piece));
  }
  return entries;
}

// A new file gets the seed text whole, comments included. An existing one keeps its text unchanged
// and only gains entries whose names it lacks, so the user's entry wins over a seed entry of the
// same name. If it cannot be read or its names cannot be extracted, it stays untouched.
Result seed_manifest_file(const std::filesystem::path& file) {
  if (!detail::exists(file)) return detail::replace_file(file, seed_manifest());
  auto existing = read_text(file);
  if (!existing) return std::unexpected(std::move(existing.error()));
  auto names = detail::manifest_names(*existing);
  if (!names) return std::unexpected(std::move(names.error()));

  std::vector<std::string> taken;
  for (std::string& entry : seed_entries()) {
    const auto name = entry_name(entry);
    if (!name || std::find(names->begin(), names->end(), *name) != names->end()) continue;
    // Remembering the name keeps a second seed entry of the same name from being added too.
    names->emplace_back(*name);
    taken.push_back(std::move(entry));
  }
  if (taken.empty()) return {};
  // Either way one empty line separates old and new text: "a\n" gains one line feed, "a" gains
  // two.
  const std::string_view separator = existing->ends_with('\n') ? "\n" : "\n\n";
  return detail::replace_file(file, fmt::format("{}{}{}", *existing, separator, fmt::join(taken, "\n\n")));
}

Result seed_query_file(const std::filesystem::path& queries, const SeedQuery& seed) {
  const std::filesystem::path target = queries / seed.path;
  if (auto made = create_folders(target.parent_path()); !made) return made;
  // The text goes first and its hash second. If the second write fails, the next run finds the
  // text equal to the seed and just writes the record; in the other order, the old text would no
  // longer match its record and could pass for a user's edit.
  const auto replace = [&]() -> Result {
    if (auto written = detail::replace_file(target, seed.text); !written) return written;
    return write_seed_hash(queries, seed.path, seed.text);
  };
  // A query file the user deleted comes back on the next run.
  if (!detail::exists(target)) return replace();

  auto current = read_text(target);
  if (!current) return std::unexpected(std::move(current.error()));
  const std::string have = hash_hex(content_hash(*current));
  // An unreadable record is no error; the known hashes are then the only way to recognise an old
  // seed text.
  const auto recorded = detail::read_file(seed_hash_path(queries, seed.path));
  if (have == hash_hex(content_hash(seed.text))) {
    // A record that already holds exactly this hash is not written again:
    // every write is flushed to disk, and this is the common case of every
    // run after the first.
    if (recorded && *recorded == have) return {};
    return write_seed_hash(queries, seed.path, seed.text);
  }
  if (recorded) {
    const std::string_view last = text::trim(*recorded);
    if (!last.empty() && last == have) return replace();
  }
  const auto known = known_seed_hashes(seed.path);
  if (std::find(known.begin(), known.end(), have) != known.end()) return replace();
  return {};  // the user's edit
}

}  // namespace

std::span<const std::string_view> known_seed_hashes(std::string_view path) noexcept {
  for (const KnownHashes& k : kKnownHashes) {
    if (k.path == path) return k.hashes;
  }
  return {};
}

// 64-bit FNV-1a, with the multiplication wrapping modulo 2^64. Records on disk and kKnownHashes
// depend on it, so a change here would make unedited files look edited.
std::uint64_t content_hash(std::string_view bytes) noexcept {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Without the cast, a byte such as 0xC3 could be sign-extended where char is signed and flip
    // the upper 56 bits as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Zero-padded to 16 digits, so that equal hashes are equal strings: 0xab gives 00000000000000ab.
std::string hash_hex(std::uint64_t hash) { return fmt::format("{:016x}", hash); }

// Keeps the folders of `path`: css/highlights.scm is recorded in
// .seed-hashes/css/highlights.scm.hash, which is why write_seed_hash creates the parent folder
// first.
std::filesystem::path seed_hash_path(const std::filesystem::path& queries_dir, std::string_view path) {
  return queries_dir / ".seed-hashes" / fmt::format("{}.hash", path);
}

std::expected<void, std::string> write_seed_hash(const std::filesystem::path& queries_dir,
                                                 std::string_view path, std::string_view text) {
  const std::filesystem::path file = seed_hash_path(queries_dir, path);
  if (auto made = create_folders(file.parent_path()); !made) return made;
  return detail::replace_file(file, hash_hex(content_hash(text)));
}

std::expected<void, std::string> seed_home() {
  const auto found = home_dir();
  if (!found) return std::unexpected(found.error());
  const std::filesystem::path& home = *found;
  const std::filesystem::path queries = home / "queries";
  if (auto made = create_folders(home / "grammars"); !made) return made;
  if (auto made = create_folders(queries); !made) return made;
  if (auto merged = seed_manifest_file(home / "grammars.toml"); !merged) return merged;
  for (const SeedQuery& seed : seed_queries()) {
    if (auto done = seed_query_file(queries, seed); !done) return done;
  }
  return {};
}

void init(chan::Sender<GrammarStatus> status) {
  // Declared outside the block so that the previous sender outlives the lock.
  std::optional<chan::Sender<GrammarStatus>> earlier;
  {
    auto registry = lock_registry();
    earlier = std::exchange(registry->status, std::move(status));
  }
  earlier.reset();  // released outside the registry's lock
  if (auto seeded = seed_home(); !seeded) {
    LOGLIB_LOG_TEXT(loglib::LogLevel::Warn, "synhl::grammar", "failed to seed ~/.kiv", seeded.error());
  }
}

}  // namespace synhl::grammar
