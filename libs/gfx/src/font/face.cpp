/*
 * Loads an outline font from memory through FreeType, measures its glyphs and renders them to
 * 8-bit coverage. Loading checks the face, copies its metrics and flattens its Unicode character
 * map into pages that are only read afterwards. Measuring and rasterising borrow a FreeType
 * instance through with_face, which holds that instance's mutex for the whole call and opens
 * further instances when the existing ones are busy. The instances read the font bytes in place,
 * so the bytes must stay alive until the destructor has closed them.
 */
#include "font/face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_BITMAP_H

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <thread>

#include "font/num.hpp"

namespace gfx::font {

namespace {

// A null handle records that FreeType failed to start; load and open_instance test for it before
// any other use.
struct Library {
  FT_Library handle = nullptr;
  std::mutex mutex;  // around FT_Open_Face and FT_Done_Face
  Library() {
    if (FT_Init_FreeType(&handle) != 0) handle = nullptr;
  }
};

// Created once and never destroyed: faces outlive every static destructor.
Library& library() {
  static Library* lib = new Library;
  return *lib;
}

std::string error_text(FT_Error error) {
  // FreeType returns null here unless it was built with error strings, hence the texts below.
  if (const char* s = FT_Error_String(error)) return s;
  switch (error) {
    case FT_Err_Unknown_File_Format:
      return "unknown file format";
    case FT_Err_Invalid_File_Format:
      return "invalid file format";
    case FT_Err_Invalid_Argument:
      return "invalid argument";
    case FT_Err_Out_Of_Memory:
      return "out of memory";
    case FT_Err_Invalid_Table:
      return "broken table";
    case FT_Err_Invalid_Offset:
      return "broken offset within table";
    case FT_Err_Table_Missing:
      return "table missing";
    default:
      return fmt::format("FreeType error {:#04x}", error);
  }
}

std::atomic<std::uint64_t> g_rasterizations{0};

}  // namespace

void count_rasterization() noexcept { g_rasterizations.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t rasterizations() { return g_rasterizations.load(std::memory_order_relaxed); }

// Opens one more FreeType face over the same bytes, or returns null, in which case with_face makes
// do with the instances it has. The destructor closes the face once it is in the pool.
FT_FaceRec_* FaceData::open_instance() const {
  Library& lib = library();
  if (lib.handle == nullptr) return nullptr;
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = bytes_.data;
  args.memory_size = static_cast<FT_Long>(bytes_.size);
  FT_Face face = nullptr;
  std::lock_guard lock(lib.mutex);
  if (FT_Open_Face(lib.handle, &args, 0, &face) != 0) return nullptr;
  // The result can be ignored: character lookups go through pages_, not through this instance's
  // map.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  return face;
}

// Calls f with a face that no other thread is using and returns its result. Free instances are
// tried first without blocking, then the pool grows, and only then does the thread wait. f must
// not call with_face again, as it could end up waiting for the mutex it already holds.
template <class F>
auto FaceData::with_face(F&& f) const {
  // Pairs with the release store below: an instance counted here already has its face set.
  int n = instance_count_.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    std::unique_lock lock(instances_[i].mutex, std::try_to_lock);
    if (lock) return f(instances_[i].face);
  }
  if (n < max_instances) {
    std::unique_lock grow(grow_mutex_);
    // Another thread may have added an instance while this one waited for grow_mutex_, so the
    // count is read again.
    n = instance_count_.load(std::memory_order_acquire);
    if (n < max_instances) {
      if (FT_Face face = open_instance()) {
        Instance& in = instances_[n];
        // Locked before the count is published, so no other thread can take the new instance ahead
        // of this call.
        std::unique_lock lock(in.mutex);
        in.face = face;
        instance_count_.store(n + 1, std::memory_order_release);
        // Lets other threads grow the pool while f runs.
        grow.unlock();
        return f(face);
      }
    }
  }
  // Every instance is busy and the pool cannot grow: wait for one.
  Instance& in = instances_[std::hash<std::thread::id>{}(std::this_thread::get_id()) % n];
  // The thread id's hash chose the instance; n is at least 1, since load fills the first one.
  std::lock_guard lock(in.mutex);
  return f(in.face);
}

std::expected<std::unique_ptr<FaceData>, std::string> FaceData::load(FontBytes bytes) {
  Library& lib = library();
  if (lib.handle == nullptr) return std::unexpected("FreeType could not be initialised");
  if (bytes.data == nullptr || bytes.size == 0)
    return std::unexpected(error_text(FT_Err_Invalid_File_Format));
  std::unique_ptr<FaceData> fd(new FaceData);
  fd->bytes_ = std::move(bytes);

  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = fd->bytes_.data;
  args.memory_size = static_cast<FT_Long>(fd->bytes_.size);
  FT_Face face = nullptr;
  {
    std::lock_guard lock(lib.mutex);
    if (FT_Error e = FT_Open_Face(lib.handle, &args, 0, &face); e != 0) return std::unexpected(error_text(e));
  }
  // Stored before the checks that follow, so that on an early return the destructor closes the
  // face. The library mutex is already released by then, as the destructor takes it too.
  fd->instances_[0].face = face;
  fd->instance_count_.store(1, std::memory_order_release);
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return std::unexpected("not an outline font");

  fd->units_per_em_ = face->units_per_EM;
  fd->ascent_ = face->ascender;
  fd->descent_ = face->descender;
  const bool sfnt = FT_IS_SFNT(face);
  fd->has_hmetrics_ =
      sfnt ? FT_Get_Sfnt_Table(face, FT_SFNT_HHEA) != nullptr : (face->ascender != 0 || face->descender != 0);

  // 0x1100 page slots cover all of Unicode. A slot stays null until a character needs it, so a
  // font without a Unicode map yields glyph 0 throughout.
  fd->pages_.resize((0x10FFFF >> 8) + 1);
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    // Codes come in increasing order; a broken map that repeats itself, or
    // runs past Unicode (a format 12 group may claim billions), ends the walk.
    const auto glyphs = static_cast<FT_ULong>(std::max<FT_Long>(face->num_glyphs, 0));
    FT_UInt gi = 0;
    FT_ULong last = 0;
    bool first = true;
    for (FT_ULong c = FT_Get_First_Char(face, &gi); gi != 0; c = FT_Get_Next_Char(face, c, &gi)) {
      if (c > 0x10FFFF || (!first && c <= last)) break;
      first = false;
      last = c;
      // Pages hold 16-bit indices; a glyph number that does not fit, or that the face does not
      // have, leaves the character unmapped.
      if (gi > 0xFFFF || gi >= glyphs) continue;
      auto& page = fd->pages_[c >> 8];
      if (!page) page = std::make_unique<Page>(Page{});
      (*page)[c & 0xFF] = static_cast<std::uint16_t>(gi);
    }
  }
  return fd;
}

FaceData::~FaceData() {
  Library& lib = library();
  std::lock_guard lock(lib.mutex);
  for (int i = 0; i < instance_count_.load(); ++i) {
    if (instances_[i].face) FT_Done_Face(instances_[i].face);
  }
}

// U+0416 is entry 0x16 of page 0x04. Entries never filled in are 0, the same answer as for a
// missing page.
std::uint32_t FaceData::glyph_index(char32_t c) const noexcept {
  if (c > 0x10FFFF) return 0;
  const auto& page = pages_[c >> 8];
  return page ? (*page)[c & 0xFF] : 0;
}

std::int32_t FaceData::unscaled_advance(std::uint32_t glyph) const {
  return with_face([&](FT_Face face) -> std::int32_t {
    FT_Fixed adv = 0;
    // With FT_LOAD_NO_SCALE the advance comes back in font units, not in 16.16 pixels; a failure
    // counts as 0.
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &adv) != 0) return 0;
    return static_cast<std::int32_t>(adv);
  });
}

// Returns an empty raster if the glyph cannot be loaded. A blank, oversized or badly scaled glyph
// still gets its advance, but no coverage.
GlyphRaster FaceData::rasterize(std::uint32_t glyph, float k, float baseline) const {
  count_rasterization();
  return with_face([&](FT_Face face) {
    GlyphRaster r;
    // The outline is loaded in font units and scaled below, so the instance needs no size set and
    // keeps no state that matters between calls.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return r;
    FT_GlyphSlot slot = face->glyph;
    r.advance = static_cast<float>(slot->metrics.horiAdvance) * k;
    if (!std::isfinite(r.advance)) r.advance = 0;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0) return r;
    if (!(k > 0) || !std::isfinite(k)) return r;

    FT_Outline& outline = slot->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // Pixel bounds of the outline with the baseline `baseline` pixels below the top.
    const float whole = std::trunc(baseline);
    const float frac = baseline - whole;
    const float x0 = std::floor(static_cast<float>(box.xMin) * k);
    const float x1 = std::ceil(static_cast<float>(box.xMax) * k);
    // Rows count down from the top of the line. With baseline 12.25 and an outline from -2.5 to
    // 8.5 pixels, y0 is 12 + floor(-8.25) = 3 and y1 is 12 + ceil(2.75) = 15, so h is 12 and ymin
    // is -3.
    const float y0 = whole + std::floor(frac - static_cast<float>(box.yMax) * k);
    const float y1 = whole + std::ceil(frac - static_cast<float>(box.yMin) * k);
    const std::int64_t w = std::max<std::int64_t>(0, sat_cast<std::int64_t>(x1 - x0));
    const std::int64_t h = std::max<std::int64_t>(0, sat_cast<std::int64_t>(y1 - y0));
    r.xmin = sat_cast<std::int32_t>(std::round(x0));
    r.ymin = sat_cast<std::int32_t>(std::round(baseline - y1));
    constexpr std::int64_t max_side = 4096;  // far beyond any text size; bounds what a hostile face costs
    if (w == 0 || h == 0 || w > max_side || h > max_side) return r;

    // Into bitmap space (y up, origin at the bitmap's bottom-left), 26.6 fixed point.
    const double shift_x = -static_cast<double>(x0);
    // In the same example the shift is 2.75, which lifts the lowest point from -2.5 to 0.25 above
    // the bitmap's bottom.
    const double shift_y = static_cast<double>(y1) - baseline;
    // Points lie inside the box checked above, so the 26.6 values are small.
    const double k64 = static_cast<double>(k) * 64.0;
    // Adding 0.5 before the floor rounds to the nearest 1/64 pixel: 78.72 becomes 79.
    const double sx = shift_x * 64.0 + 0.5;
    const double sy = shift_y * 64.0 + 0.5;
    for (int i = 0; i < outline.n_points; ++i) {
      // Changes the glyph slot's outline in place, which is harmless because each call loads the
      // glyph afresh.
      FT_Vector& p = outline.points[i];
      p.x = static_cast<FT_Pos>(std::floor(static_cast<double>(p.x) * k64 + sx));
      p.y = static_cast<FT_Pos>(std::floor(static_cast<double>(p.y) * k64 + sy));
    }
    r.width = static_cast<std::uint64_t>(w);
    r.height = static_cast<std::uint64_t>(h);
    r.coverage.assign(static_cast<std::size_t>(w * h), 0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = static_cast<unsigned>(h);
    bitmap.width = static_cast<unsigned>(w);
    // A positive pitch makes the buffer's first row the top one, although the outline's y axis
    // points up.
    bitmap.pitch = static_cast<int>(w);
    bitmap.buffer = r.coverage.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(library().handle, &outline, &bitmap) != 0) {
      // Clears whatever a failed render left behind; the raster keeps its size but is blank.
      std::fill(r.coverage.begin(), r.coverage.end(), 0);
    }
    return r;
  });
}

}  // namespace gfx::font
