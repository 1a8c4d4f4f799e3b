/*
 * Finds a face that has a glyph for a given character and loads font files only as they are
 * needed. face_for consults the stored answers, the loaded faces, the matcher and the candidate
 * list, in that order, and stores the outcome while there is room, misses included. Faces are only
 * ever appended, so stored indices and the face pointers handed out stay valid as long as the
 * FallbackFonts object. Methods ending in _locked expect the caller to hold mutex_.
 */
#include "gfx/font/fallback.hpp"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "font/face.hpp"
#include "text/utf8.hpp"

namespace gfx::font::fallback {

namespace {

bool is_last_resort(std::string_view path) {
  // Only the file name without its extension counts, in any ASCII case, so LastResort.otf matches
  // in whatever directory it lies.
  const std::string stem = std::filesystem::path(std::string(path)).stem().string();
  constexpr std::string_view name = "lastresort";
  if (stem.size() != name.size()) return false;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    char ch = stem[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != name[i]) return false;
  }
  return true;
}

// A matcher's answer worth loading: a UTF-8 path that does not name the
// LastResort face (a face of placeholder boxes that would claim everything).
bool usable_match(std::string_view path) {
  return !path.empty() && text::valid(path) && !is_last_resort(path);
}

// A read-only mapping of a whole file, released with the last reference.
std::shared_ptr<const void> map_file(const std::string& path, std::size_t& size_out) {
  struct stat st {};
  // Regular files only: opening a FIFO for reading, for one, could block.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) > max_file_bytes) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const auto size = static_cast<std::size_t>(st.st_size);
  // The mapping stays valid after the descriptor is closed, so the descriptor can go at once,
  // whether or not mmap succeeded.
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return nullptr;
  size_out = size;
  // munmap needs the length, so the deleter carries it along.
  return std::shared_ptr<const void>(p, [size](const void* q) { ::munmap(const_cast<void*>(q), size); });
}

}  // namespace

// The source is a file's path, resolved where possible, by which map_locked recognises a file it
// has already loaded; registered fonts get a fixed label instead.
struct FallbackFonts::Entry {
  std::string source;
  std::unique_ptr<FaceData> face;
};

Options default_options() {
  Options o;
  // The environment's font goes first, ahead of the built-in paths, because candidates are tried
  // in order.
  if (const char* v = std::getenv("GFX_FALLBACK_FONT"); v != nullptr && text::valid(v))
    o.candidates.emplace_back(v);
  for (const char* path : {
           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
           "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
           "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf",
           "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
           "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
       }) {
    o.candidates.emplace_back(path);
  }
  const char* debug = std::getenv("GFX_DEBUG_FALLBACK");
  // Being set is enough: a value of 0 turns the messages on as well.
  o.debug = debug != nullptr && text::valid(debug);
  return o;
}

FallbackFonts::FallbackFonts(Options options) : options_(std::move(options)) {}
FallbackFonts::~FallbackFonts() = default;

FallbackFonts& instance() {
  static FallbackFonts* record = new FallbackFonts(default_options());  // faces live for the process
  return *record;
}

std::optional<Face> fallback_face_for(char32_t c) { return instance().face_for(c); }

std::expected<void, std::string> register_fallback_font(std::span<const std::uint8_t> bytes) {
  return instance().register_font(bytes);
}

// Answers from the face at index if it has the character, and stores that answer; glyph 0 means
// that it has not.
std::optional<Face> FallbackFonts::serve_locked(char32_t c, std::size_t index) {
  if (faces_[index]->face->glyph_index(c) == 0) return std::nullopt;
  answer_locked(c, true, index);
  return Face{faces_[index]->face.get(), FaceKind::Fallback};
}

void FallbackFonts::answer_locked(char32_t c, bool found, std::size_t index) {
  // Once the table is full, new answers are dropped. The index is kept in 8 bits, so max_faces
  // must not exceed 256.
  if (answers_.size() < max_answers) answers_[c] = Answer{found, static_cast<std::uint8_t>(index)};
}

std::optional<Face> FallbackFonts::face_for(char32_t c) {
  std::lock_guard lock(mutex_);
  if (auto it = answers_.find(c); it != answers_.end()) {
    if (!it->second.found) return std::nullopt;
    return Face{faces_[it->second.index]->face.get(), FaceKind::Fallback};
  }
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (auto f = serve_locked(c, i)) return f;
  }
  // With the table full a miss could not be stored, and each repeat would search the system again,
  // so only faces already loaded are used from here on.
  if (answers_.size() >= max_answers) return std::nullopt;

  if (options_.matcher) {
    // The matcher's file is a suggestion: its face must still prove to have the glyph. If it does
    // not, it stays loaded and is asked about later characters.
    if (auto path = options_.matcher(c); path && usable_match(*path)) {
      if (auto index = map_locked(*path)) {
        if (auto f = serve_locked(c, *index)) return f;
      }
    }
  }
  while (next_candidate_ < options_.candidates.size()) {
    // The position moves on before the file is tried, so each candidate is opened at most once,
    // even if it fails. One that loads without having this character is found among faces_ next
    // time.
    const std::string path = options_.candidates[next_candidate_++];
    if (auto index = map_locked(path)) {
      if (auto f = serve_locked(c, *index)) return f;
    }
  }
  answer_locked(c, false, 0);
  return std::nullopt;
}

std::expected<void, std::string> FallbackFonts::register_font(std::span<const std::uint8_t> bytes) {
  // The caller's bytes are copied and the face shares ownership of the copy, so the span need not
  // outlive the call. Parsing happens before the lock is taken and does not hold up lookups.
  auto copy = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  auto face = FaceData::load(FontBytes{copy->data(), copy->size(), copy});
  // The line height must be positive, because rasterize_fallback divides by it.
  if (!face || (*face)->ascent() - (*face)->descent() <= 0)
    return std::unexpected(std::string("fallback font parse"));
  std::lock_guard lock(mutex_);
  if (faces_.size() >= max_faces)
    return std::unexpected(fmt::format("at most {} fallback fonts can be loaded", max_faces));
  faces_.push_back(std::make_unique<Entry>(Entry{"<registered>", std::move(*face)}));
  // Stored misses may be wrong now that there is a new face, so they are forgotten; found answers
  // still hold.
  std::erase_if(answers_, [](const auto& kv) { return !kv.second.found; });
  return {};
}

std::optional<std::size_t> FallbackFonts::map_font_file(std::string_view path) {
  std::lock_guard lock(mutex_);
  return map_locked(path);
}

// Returns the index of the file's face, loading it if needed, or nothing if it cannot be used or
// the table of faces is full.
std::optional<std::size_t> FallbackFonts::map_locked(std::string_view path_text) {
  std::string key(path_text);
  // Resolving links lets two paths to one file share a face. If that fails, the path is used as
  // given; realpath allocates its result, hence the free.
  if (char* real = ::realpath(key.c_str(), nullptr)) {
    if (text::valid(real)) key = real;
    std::free(real);
  }
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (faces_[i]->source == key) return i;
  }
  if (faces_.size() >= max_faces) return std::nullopt;
  std::size_t size = 0;
  auto mapping = map_file(key, size);
  if (!mapping) return std::nullopt;
  if (options_.debug) std::fprintf(stderr, "fallback: mapping %s (%zu MB)\n", key.c_str(), size / 1048576);
  // The face keeps the mapping alive as its owner; if loading fails, the last reference goes and
  // the file is unmapped.
  auto face = FaceData::load(FontBytes{static_cast<const std::uint8_t*>(mapping.get()), size, mapping});
  if (!face || (*face)->ascent() - (*face)->descent() <= 0) return std::nullopt;
  faces_.push_back(std::make_unique<Entry>(Entry{std::move(key), std::move(*face)}));
  return faces_.size() - 1;
}

std::size_t FallbackFonts::face_count() const {
  std::lock_guard lock(mutex_);
  return faces_.size();
}

std::size_t FallbackFonts::answer_count() const {
  std::lock_guard lock(mutex_);
  return answers_.size();
}

std::vector<std::string> FallbackFonts::source_names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : faces_) out.push_back(e->source);
  return out;
}

std::vector<std::string> FallbackFonts::remaining_candidates() const {
  std::lock_guard lock(mutex_);
  // Candidates before next_candidate_ have been tried already, whether or not they loaded.
  return {options_.candidates.begin() + static_cast<std::ptrdiff_t>(next_candidate_),
          options_.candidates.end()};
}

GlyphRaster rasterize_fallback(Face face, char32_t c, float size) {
  if (face.data == nullptr) return {};
  const FaceData& d = *face.data;
  // Size is the full line height: with ascent 900, descent -100 and size 20, k is 0.02 and the
  // baseline lies 18 pixels below the top.
  const float k = size / static_cast<float>(d.ascent() - d.descent());
  return d.rasterize(d.glyph_index(c), k, static_cast<float>(d.ascent()) * k);
}

std::optional<std::string> match_font_file(char32_t c) {
  // The pattern fc-match builds from its argument, then its two
  // substitutions and the best match, on the current configuration
  // (loaded on first use; fontconfig locks its own state).
  const std::string name = fmt::format(":charset={:x}", static_cast<std::uint32_t>(c));
  // For U+4E2D the text parsed is ":charset=4e2d". The pattern belongs to this function, so it is
  // destroyed below even when no match is found.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern == nullptr) return std::nullopt;
  std::optional<std::string> file;
  if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The best match need not contain the character, which is why face_for checks the glyph
    // itself.
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr) {
        // The string belongs to match, so it is copied before match is destroyed.
        file.emplace(reinterpret_cast<const char*>(path));
      }
      FcPatternDestroy(match);
    }
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace gfx::font::fallback
