#pragma once
// Fallback faces: the faces that draw characters which neither a font's own
// face nor the embedded monospace face has (symbols, emoji, other scripts).
// They come from font files handed over in memory, from the system font that
// fontconfig matches for the character (asked in-process, the answer the
// fc-match program would print), and from a fixed list of candidate files
// (the one named by GFX_FALLBACK_FONT first). Every character is searched once
// per process; found and not-found answers are both kept.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gfx/font/font.hpp"

namespace gfx::font::fallback {

inline constexpr std::size_t max_faces = 8;
inline constexpr std::size_t max_answers = 4096;
inline constexpr std::size_t max_file_bytes = 64u << 20;

// Names the system font file for a character, or none.
using Matcher = std::function<std::optional<std::string>(char32_t)>;

// The file of fontconfig's best match for the pattern ":charset=<hex of c>"
// after configuration and default substitution: what `fc-match -f %{file}`
// prints, asked in-process. None when fontconfig cannot be set up or the
// match names no file. The caller still checks the answer: a path that is
// not UTF-8, empty, or a LastResort face is not used.
std::optional<std::string> match_font_file(char32_t c);

struct Options {
  std::vector<std::string> candidates;  // font files to try, in order, each at most once
  Matcher matcher = match_font_file;    // empty: never asked
  bool debug = false;                   // "fallback: mapping ..." lines on standard error
};

// Options of the process-wide record: GFX_FALLBACK_FONT (when valid UTF-8),
// then the system fonts of the usual Debian font packages; GFX_DEBUG_FALLBACK.
Options default_options();

// One record of loaded fallback faces, candidate files and answers. The
// process uses one (instance()); tests build their own. All operations lock.
class FallbackFonts {
 public:
  explicit FallbackFonts(Options options);
  ~FallbackFonts();
  FallbackFonts(const FallbackFonts&) = delete;
  FallbackFonts& operator=(const FallbackFonts&) = delete;

  // The face that serves c, or none; the search runs once per character.
  std::optional<Face> face_for(char32_t c);

  // Appends a face parsed from a copy of `bytes` and forgets the not-found
  // answers. Errors: "fallback font parse", "at most 8 fallback fonts can be loaded".
  std::expected<void, std::string> register_font(std::span<const std::uint8_t> bytes);

  // Loads a font file by mapping it (once per canonical path); its index, or
  // none when it cannot be loaded or the record is full.
  std::optional<std::size_t> map_font_file(std::string_view path);

  std::size_t face_count() const;
  std::size_t answer_count() const;
  std::vector<std::string> source_names() const;
  std::vector<std::string> remaining_candidates() const;

 private:
  struct Entry;
  std::optional<std::size_t> map_locked(std::string_view path);
  std::optional<Face> serve_locked(char32_t c, std::size_t index);
  void answer_locked(char32_t c, bool found, std::size_t index);

  mutable std::mutex mutex_;
  Options options_;
  std::vector<std::unique_ptr<Entry>> faces_;
  std::size_t next_candidate_ = 0;
  struct Answer {
    bool found;
    std::uint8_t index;
  };
  std::unordered_map<char32_t, Answer> answers_;
};

// The process-wide record, created on first use with default_options().
FallbackFonts& instance();

std::optional<Face> fallback_face_for(char32_t c);
std::expected<void, std::string> register_fallback_font(std::span<const std::uint8_t> bytes);

// The glyph of c from a fallback face at a line height of `size` pixels:
// scale k = size / (ascent - descent), baseline ascent x k below the top.
GlyphRaster rasterize_fallback(Face face, char32_t c, float size);

}  // namespace gfx::font::fallback
