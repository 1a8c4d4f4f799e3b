// Text measuring and glyph rasterisation of the font layer, beside a plain
// byte scan, a direct utf8proc width loop and FreeType's own render path.
//
//   bench_font                      all of it
//   bench_font --benchmark_filter=FirstFrame
//
// The first-frame benchmark runs this program again as a child per
// iteration, so that every run starts without a parsed face or a glyph.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gfx/font/font.hpp"
#include "gfx/font/mono.hpp"
#include "gfx/font/prop.hpp"

// Text benchmarks run over one generated corpus and report bytes per second; glyph benchmarks walk
// the printable ASCII set and report glyphs per second. Font state lasts as long as the process,
// so the warm variants fill it before their timed loop and count rasterisations from that point
// on. A first frame cannot be repeated in such a process, so its benchmark spawns this executable
// with an extra environment variable. The child sees that variable during static initialisation,
// times its work, prints one number into a pipe and exits before main; the parent reports the
// number as manual time.
extern char** environ;

namespace font = gfx::font;

namespace {

// Shared by the registered font and the FreeType peer, so both draw outlines from the same file.
const char* const sans_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<std::uint8_t> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // Stream-buffer iterators copy raw bytes; formatted extraction would skip whitespace bytes and
  // corrupt the font. A file that cannot be opened yields an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

font::FontId sans() {
  // The file is read and registered on the first call only; later calls return the same id, so
  // widths and glyphs asked for under it in one benchmark concern the same font in the next.
  static const font::FontId id = *font::register_font(read_file(sans_path));
  return id;
}

// About 1 MB of log-like text: ASCII words and numbers, one word in ten from
// Latin-1, Greek, Cyrillic, CJK or emoji.
const std::string& mixed_text() {
  static const std::string text = [] {
    const char* ascii[] = {"service", "restart",  "GET",     "/api/v1/status", "200",   "ok",
                           "worker",  "12.5ms",   "error:",  "connection",     "reset", "by",
                           "peer",    "pid=4182", "release", "v0.3.0"};
    const char* other[] = {"caf\u00E9",
                           "na\u00EFve",
                           "\u00FCber",
                           "\u03B1\u03B2\u03B3",
                           "\u0434\u0430\u043D\u043D\u044B\u0435",
                           "\u65E5\u672C\u8A9E",
                           "\u6570\u636E",
                           "\U0001F600",
                           "\u2714",
                           "\u2192"};
    // The fixed seed and the plain modulo, rather than a library distribution, give the same text
    // in every run, which keeps throughputs comparable.
    std::mt19937 rng(7);
    std::string s;
    // The size is tested only between lines, so the text ends on a whole line slightly past
    // 1,048,576 bytes. Throughput is therefore computed from t.size().
    while (s.size() < (1u << 20)) {
      for (int i = 0; i < 12; ++i) {
        s += rng() % 10 == 0 ? other[rng() % std::size(other)] : ascii[rng() % std::size(ascii)];
        s += ' ';
      }
      s += '\n';
    }
    return s;
  }();
  return text;
}

void BM_ByteScan(benchmark::State& state) {
  const std::string& t = mixed_text();
  for (auto _ : state) benchmark::DoNotOptimize(std::count(t.begin(), t.end(), '\n'));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ByteScan);

void BM_ByteSum(benchmark::State& state) {
  const std::string& t = mixed_text();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    // Reading as unsigned char keeps UTF-8 bytes above 0x7F positive; a signed char would be
    // sign-extended before the addition.
    for (unsigned char b : t) sum += b;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ByteSum);

// Peer: the direct loop, one utf8proc decode and width look-up per character.
void BM_PeerUtf8procWidth(benchmark::State& state) {
  const std::string& t = mixed_text();
  for (auto _ : state) {
    std::uint64_t total = 0;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(t.data());
    utf8proc_ssize_t i = 0, n = static_cast<utf8proc_ssize_t>(t.size());
    while (i < n) {
      utf8proc_int32_t c;
      const utf8proc_ssize_t k = utf8proc_iterate(p + i, n - i, &c);
      // A malformed sequence gives a negative length. Skipping one byte and counting one cell
      // guarantees progress, where adding the negative length would move backwards.
      if (k <= 0) {
        ++i;
        ++total;
        continue;
      }
      i += k;
      total += c < 0xA0 ? 1 : std::max(1, utf8proc_charwidth(c));
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_PeerUtf8procWidth);

void BM_StrCellWidth(benchmark::State& state) {
  const std::string& t = mixed_text();
  for (auto _ : state) benchmark::DoNotOptimize(font::str_cell_width(t));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_StrCellWidth);

void BM_TextWidthProportional(benchmark::State& state) {
  const std::string& t = mixed_text();
  const font::FontId f = state.range(0) ? sans() : font::FontId{17};
  benchmark::DoNotOptimize(font::text_width(t, f));  // warm the advance cache
  for (auto _ : state) benchmark::DoNotOptimize(font::text_width(t, f));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_TextWidthProportional)->Arg(1)->ArgName("registered");

void BM_CharOffsetsProportional(benchmark::State& state) {
  const std::string& t = mixed_text();
  // This untimed call also takes the cost of registering the font if no earlier benchmark has done
  // so.
  benchmark::DoNotOptimize(font::char_offsets(t, sans()));
  for (auto _ : state) benchmark::DoNotOptimize(font::char_offsets(t, sans()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_CharOffsetsProportional);

// ---- Rasterising the printable ASCII set ----

void BM_CellGlyphsCold(benchmark::State& state) {
  const auto ascii = font::ascii_set();
  const auto s = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    for (char32_t c : ascii) benchmark::DoNotOptimize(font::cell_glyph(c, s));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ascii.size()));
}
BENCHMARK(BM_CellGlyphsCold)->Arg(4)->Arg(12)->ArgName("zoom");

void BM_CellGlyphsWarm(benchmark::State& state) {
  const auto ascii = font::ascii_set();
  const auto s = static_cast<std::uint32_t>(state.range(0));
  for (char32_t c : ascii) (void)font::mono_glyph(c, s);
  // Taken after the warm-up, so the counter shows only what the timed loop rasterises, summed over
  // the run rather than per iteration. Zero means every look-up was served from stored glyphs.
  const auto before = font::rasterizations();
  for (auto _ : state) {
    for (char32_t c : ascii) benchmark::DoNotOptimize(font::mono_glyph_styled(c, s, 0, 0));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ascii.size()));
  state.counters["rasterised"] = static_cast<double>(font::rasterizations() - before);
}
BENCHMARK(BM_CellGlyphsWarm)->Arg(4)->Arg(12)->ArgName("zoom");

// A new band thread per frame: its own cache starts empty and fills from the
// shared level, rasterising nothing.
void BM_CellGlyphsNewThread(benchmark::State& state) {
  const auto ascii = font::ascii_set();
  for (char32_t c : ascii) (void)font::mono_glyph(c, 4);
  const auto before = font::rasterizations();
  for (auto _ : state) {
    // Creating and joining the thread is part of the timed iteration. The join also finishes its
    // look-ups before the counter is read below.
    std::thread([&] {
      for (char32_t c : ascii) benchmark::DoNotOptimize(font::mono_glyph(c, 4));
    }).join();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ascii.size()));
  state.counters["rasterised"] = static_cast<double>(font::rasterizations() - before);
}
BENCHMARK(BM_CellGlyphsNewThread);

void BM_PropGlyphsCold(benchmark::State& state) {
  const auto ascii = font::ascii_set();
  const auto key = static_cast<std::uint16_t>(state.range(0));
  for (auto _ : state) {
    for (char32_t c : ascii)
      benchmark::DoNotOptimize(font::prop::rasterize_prop_glyph({c, sans(), 4, 0, 0, 0, key}));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ascii.size()));
}
BENCHMARK(BM_PropGlyphsCold)->Arg(8)->Arg(24)->ArgName("size_key");

void BM_PropGlyphsWarm(benchmark::State& state) {
  const auto ascii = font::ascii_set();
  const auto key = static_cast<std::uint16_t>(state.range(0));
  for (char32_t c : ascii) (void)font::prop::prop_glyph({c, sans(), 4, 0, 0, 0, key});
  const auto before = font::rasterizations();
  for (auto _ : state) {
    for (char32_t c : ascii) benchmark::DoNotOptimize(font::prop::prop_glyph({c, sans(), 4, 0, 0, 0, key}));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ascii.size()));
  state.counters["rasterised"] = static_cast<double>(font::rasterizations() - before);
}
BENCHMARK(BM_PropGlyphsWarm)->Arg(8)->Arg(24)->ArgName("size_key");

// Peer: FreeType's own path, pixel size set on the face and FT_LOAD_RENDER.
void BM_PeerFreeTypeRender(benchmark::State& state) {
  FT_Library lib;
  FT_Init_FreeType(&lib);
  FT_Face face;
  FT_New_Face(lib, sans_path, 0, &face);
  const auto ascii = font::ascii_set();
  const auto key = static_cast<std::uint16_t>(state.range(0));
  // The same em size as the proportional glyphs: line height 4s x key / 8.
  const double line = 16.0 * key / 8;
  // FreeType's descender is normally negative, so the subtraction gives the full ascent plus
  // descent in font units. Dividing by it turns a line height into an em size: key 8 asks for a
  // 16-pixel line, key 24 for 48.
  const double em = line * face->units_per_EM / (face->ascender - face->descender);
  // The size is in 1/64 points, hence the factor 64, and at 72 dpi a point is a pixel. This keeps
  // a fractional em that a whole pixel size would round. Width 0 means the same as the height.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(em * 64), 72, 72);
  for (auto _ : state) {
    for (char32_t c : ascii) {
      // Each load overwrites the face's single glyph slot, so the bitmap is valid only until the
      // next character. Nothing is kept, and every pass renders again.
      FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ascii.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_PeerFreeTypeRender)->Arg(8)->Arg(24)->ArgName("size_key");

// ---- The prewarm and the first frame ----

// Child mode: a start-up of `delay_ms` (window and renderer creation), then
// the font work of a first frame: the ASCII cell glyphs at zoom step 5 and
// the measuring of a screen of text. Prints that time in microseconds.
void first_frame_child(bool prewarm, int delay_ms) {
  std::string screen;
  for (int row = 0; row < 60; ++row) screen += "GET /api/v1/status 200 ok worker 12.5ms release v0.3.0\n";
  const auto t0 = std::chrono::steady_clock::now();
  if (prewarm) font::spawn_prewarm(5);
  // The deadline counts from t0, before the prewarm was started, so both modes begin measuring at
  // the same moment and the time spent starting it is not added to the delay.
  std::this_thread::sleep_until(t0 + std::chrono::milliseconds(delay_ms));
  const auto t1 = std::chrono::steady_clock::now();
  for (char32_t c : font::ascii_set()) benchmark::DoNotOptimize(font::mono_glyph(c, 5));
  benchmark::DoNotOptimize(font::str_cell_width(screen));
  benchmark::DoNotOptimize(font::text_width(screen, 17));
  const std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - t1;
  std::printf("%.1f\n", d.count());
  // Stdout is a pipe here and therefore buffered, and _Exit does not flush it; without this the
  // parent would read nothing.
  std::fflush(stdout);
  // Leaves without running static destructors or exit handlers, some of whose objects may not even
  // be constructed yet.
  std::_Exit(0);
}

// The initialiser runs before main, so a child never starts the benchmarks or spawns children of
// its own. Only the first letter matters: "prewarm" prewarms, "cold" does not. Without the
// variable the program carries on normally.
[[maybe_unused]] const bool child_mode = [] {
  if (const char* m = std::getenv("ORVEX_FIRST_FRAME")) first_frame_child(m[0] == 'p', 40);
  return false;
}();

void BM_FirstFrame(benchmark::State& state) {
  char self[4096];
  // readlink writes no terminator, so one byte is held back for it.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return state.SkipWithError("no /proc/self/exe");
  self[n] = '\0';
  const std::string env_var = std::string("ORVEX_FIRST_FRAME=") + (state.range(0) ? "prewarm" : "cold");
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  // The vector holds pointers, not copies, so env_var must outlive the loop. The variable cannot
  // already be in the list, since a process that has it exits before reaching this function.
  env.push_back(const_cast<char*>(env_var.c_str()));
  env.push_back(nullptr);
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) return state.SkipWithError("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    char* argv[] = {self, nullptr};
    pid_t pid;
    posix_spawn(&pid, self, &fa, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    char buf[64] = {};
    // One read is enough for the single short line the child flushes. The parent's write end is
    // closed by now, so a child that dies silently gives 0 instead of blocking. The zeroed buffer
    // keeps the text terminated for atof.
    const ssize_t k = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    // The status is not examined; waiting reaps the child so that no zombies pile up across
    // iterations.
    int status;
    ::waitpid(pid, &status, 0);
    if (k <= 0) return state.SkipWithError("child printed nothing");
    // The child prints microseconds and the library expects seconds: "1234.5" becomes 0.0012345.
    // Process start and the 40 ms delay stay out of the result.
    state.SetIterationTime(std::atof(buf) / 1e6);
  }
}
// The count is fixed because the library would otherwise choose it from the short reported times,
// while each iteration really takes at least 40 ms.
BENCHMARK(BM_FirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("prewarm")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
