// Wrapping long text: one word without spaces and one log line of words, of
// 64 KiB, 256 KiB and 1 MiB, in cells (font 0) and in a proportional face
// (DejaVu Sans), about 120 cells wide. Every iteration wraps at another width, so
// each one is a miss of the wrapped-text cache: the key's hash over the
// text and the whole wrap. Linear time shows as a constant bytes/s.
//
//   BM_WrapWord/<bytes>/<face>      a word of "é" and letters, no space
//   BM_WrapLogLine/<bytes>/<face>   log words separated by single spaces
//   BM_WrapSteady/<bytes>/<face>    the same log line, same width: a hit

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/font/font.hpp"
#include "ui/layout/text.hpp"

namespace {

namespace text = ui::layout::text;

text::FontId sans() {
  static const text::FontId id = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    auto r = gfx::font::register_font(bytes);
    return r ? *r : text::FontId{0};
  }();
  return id;
}

text::FontId font_of(const benchmark::State& state) { return state.range(1) != 0 ? sans() : text::FontId{0}; }

std::string word_of(std::size_t bytes) {
  std::string s;
  while (s.size() + 7 <= bytes) s += "orv\u00e9xe";  // 7 bytes, 6 characters
  s.resize(bytes, 'x');
  return s;
}

std::string log_line_of(std::size_t bytes) {
  const char* const words[] = {"2026-12-14T12:00:00Z",
                               "INFO",
                               "worker",
                               "restarted",
                               "upstream",
                               "request",
                               "id=8f3a",
                               "latency=12ms",
                               "status=200",
                               "path=/api/services/web"};
  std::string s;
  for (std::size_t i = 0; s.size() < bytes; ++i) {
    if (!s.empty()) s += ' ';
    s += words[(i * 7) % std::size(words)];
  }
  s.resize(bytes);
  return s;
}

void wrap_misses(benchmark::State& state, const std::string& s) {
  const text::FontId font = font_of(state);
  if (state.range(1) != 0 && font == 0) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  std::size_t lines = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const float width =
        120.0f + static_cast<float>(++n % 100000) * 1e-4f;  // another key, about the same lines
    lines = text::wrap(s, width, font)->size();
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_WrapWord(benchmark::State& state) {
  wrap_misses(state, word_of(static_cast<std::size_t>(state.range(0))));
}
void BM_WrapLogLine(benchmark::State& state) {
  wrap_misses(state, log_line_of(static_cast<std::size_t>(state.range(0))));
}

void BM_WrapSteady(benchmark::State& state) {
  const std::string s = log_line_of(static_cast<std::size_t>(state.range(0)));
  const text::FontId font = font_of(state);
  for (auto _ : state) benchmark::DoNotOptimize(text::wrap(s, 120, font)->size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t face : {0, 1}) {
    for (const std::int64_t kib : {64, 256, 1024}) b->Args({kib << 10, face});
  }
  b->ArgNames({"bytes", "face"})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_WrapWord)->Apply(sizes);
BENCHMARK(BM_WrapLogLine)->Apply(sizes);
BENCHMARK(BM_WrapSteady)->Apply(sizes);
