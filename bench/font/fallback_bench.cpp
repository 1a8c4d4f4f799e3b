// Fallback lookup of characters no loaded face has: a fresh record per
// iteration (nothing loaded, no answers), then 100 new characters.
//
//   BM_FallbackNew100/scripts:1   letters of many scripts, symbols and emoji:
//                                 fontconfig names a file, it is mapped, later
//                                 characters are mostly served by loaded faces
//   BM_FallbackNew100/scripts:0   private-use characters no font has: every
//                                 one asks fontconfig, and the candidates
//                                 are tried once
//   BM_FontconfigMatch            one in-process question
//   BM_PeerFcMatchProgram         the same question by running fc-match
//
// Fontconfig loads its configuration on the first question of the process;
// that happens before the timed loops.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "gfx/font/fallback.hpp"

namespace fb = gfx::font::fallback;

namespace {

std::vector<char32_t> script_chars() {
  // Ten from each block: Hebrew, Arabic, Devanagari, Thai, Georgian,
  // arrows, dingbats, CJK, Hangul, emoji.
  const char32_t starts[] = {0x05D0, 0x0627, 0x0915, 0x0E01, 0x10D0, 0x2190, 0x2700, 0x4E00, 0xAC00, 0x1F600};
  std::vector<char32_t> out;
  for (const char32_t s : starts) {
    for (char32_t i = 0; i < 10; ++i) out.push_back(s + i);
  }
  return out;
}

std::vector<char32_t> nowhere_chars() {
  std::vector<char32_t> out;
  for (char32_t c = 0xF0100; c < 0xF0100 + 100; ++c) out.push_back(c);
  return out;
}

void BM_FallbackNew100(benchmark::State& state) {
  const std::vector<char32_t> chars = state.range(0) != 0 ? script_chars() : nowhere_chars();
  (void)fb::match_font_file(U'A');  // fontconfig's configuration, once per process
  std::size_t found = 0;
  for (auto _ : state) {
    fb::FallbackFonts fonts(fb::default_options());
    found = 0;
    for (const char32_t c : chars) found += fonts.face_for(c).has_value();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * chars.size()));
}
BENCHMARK(BM_FallbackNew100)->Arg(1)->Arg(0)->ArgName("scripts")->Unit(benchmark::kMillisecond);

void BM_FontconfigMatch(benchmark::State& state) {
  char32_t c = 0xF0100;
  for (auto _ : state) benchmark::DoNotOptimize(fb::match_font_file(c++));
}
BENCHMARK(BM_FontconfigMatch)->Unit(benchmark::kMicrosecond);

void BM_PeerFcMatchProgram(benchmark::State& state) {
  char32_t c = 0xF0100;
  for (auto _ : state) {
    const std::string command =
        fmt::format("fc-match -f '%{{file}}' ':charset={:x}' 2>/dev/null", static_cast<std::uint32_t>(c++));
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
      state.SkipWithError("cannot run fc-match");
      return;
    }
    char buf[512];
    while (std::fread(buf, 1, sizeof buf, p) > 0) {
    }
    ::pclose(p);
  }
}
BENCHMARK(BM_PeerFcMatchProgram)->Unit(benchmark::kMillisecond);

}  // namespace
