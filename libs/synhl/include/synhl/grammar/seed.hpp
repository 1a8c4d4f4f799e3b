#pragma once
// Seeding the grammar home: the program carries a manifest naming every
// grammar it knows with its pinned source, and 57 query files; seeding writes
// them into the grammar home so a first run needs no set-up, and brings an
// existing home up to date without overwriting what the user changed.
//
// - Manifest: written byte for byte when grammars.toml does not exist; else
//   the seed entries whose names the file lacks are appended (nothing is
//   written when it has them all; entries are never removed or changed). A
//   file that is not TOML stops seeding with the parser's text before any
//   query file is touched.
// - Query files: a missing file gets the seed text; a file that holds the
//   seed text, the text an earlier seed wrote (by its recorded hash under
//   queries/.seed-hashes/), or a known earlier seed text is brought to the
//   seed text; any other file is the user's and stays as it is.
// - Every file is replaced through a temporary file in the same folder,
//   flushed and renamed, so a crash or a full disk never leaves a part.
// - The first system error stops seeding and is returned as its text; what
//   was written before stays.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <chan/channel.hpp>

#include "synhl/grammar/registry.hpp"

namespace synhl::grammar {

// One seed query file: its path below queries/ and its text.
struct SeedQuery {
  std::string_view path;
  std::string_view text;
};

// The seed manifest text.
std::string_view seed_manifest() noexcept;

// The 57 seed query files, in the order they are written.
std::span<const SeedQuery> seed_queries() noexcept;

// The content hashes of texts earlier seeds wrote to `path` (relative to
// queries/), as 16 hex digits; empty for most paths.
std::span<const std::string_view> known_seed_hashes(std::string_view path) noexcept;

// 64-bit FNV-1a of `bytes`.
std::uint64_t content_hash(std::string_view bytes) noexcept;

// A content hash as 16 zero-padded lowercase hex digits.
std::string hash_hex(std::uint64_t hash);

// queries_dir/.seed-hashes/<path>.hash
std::filesystem::path seed_hash_path(const std::filesystem::path& queries_dir, std::string_view path);

// Records the content hash of `text` as the seed last written to `path`,
// creating the hash file's folders; or the system error's text.
std::expected<void, std::string> write_seed_hash(const std::filesystem::path& queries_dir,
                                                 std::string_view path, std::string_view text);

// Seeds the grammar home (see above); success or the first error's text.
std::expected<void, std::string> seed_home();

// Gives the registry its status sender (replacing and releasing any earlier
// one; the lock is held only for the swap), then seeds the grammar home. A
// seeding failure is logged as the warn record "failed to seed ~/.kiv" and
// goes no further. May be called again: each call replaces and reseeds.
void init(chan::Sender<GrammarStatus> status);

}  // namespace synhl::grammar
