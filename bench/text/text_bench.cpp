// ASCII text should cost about what a plain byte scan costs: the peer
// figure is a loop that only looks at every byte's top bit. Mixed text shows
// the decoder's own cost; lower-casing of ASCII is set beside ICU's full
// mapping of the same text.
#include <benchmark/benchmark.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include <cstdint>
#include <string>

#include "text/case.hpp"
#include "text/utf8.hpp"

namespace {

std::string ascii_text(std::size_t n) {
  std::string s;
  static constexpr std::string_view kLine = "GET /api/items/1234 200 Served In 12 ms by Worker-7; ";
  while (s.size() < n) s += kLine;
  s.resize(n);
  return s;
}

// One non-ASCII character (two to four bytes) in about every twelve.
std::string mixed_text(std::size_t n) {
  std::string s;
  static constexpr std::string_view kPieces[] = {
      "Gr\xC3\xBC\xC3\x9F"
      "e ",
      "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 ", "\xE6\x97\xA5\xE6\x9C\xAC ", "ok \xF0\x9F\x98\x80 ",
      "plain words "};
  for (std::size_t i = 0; s.size() < n; ++i) s += kPieces[i % std::size(kPieces)];
  s.resize(text::valid_prefix(s.substr(0, n)));
  return s;
}

void set_bytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}

// Peer: a plain loop over the bytes, true when all are ASCII.
void BM_PlainByteScan(benchmark::State& state) {
  const std::string s = ascii_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.data());
    bool ascii = true;
    for (const char c : s) ascii &= static_cast<unsigned char>(c) < 0x80;
    benchmark::DoNotOptimize(ascii);
  }
  set_bytes(state, s.size());
}
BENCHMARK(BM_PlainByteScan)->Arg(64)->Arg(4096)->Arg(1 << 20);

void validate_all(benchmark::State& state, const std::string& s) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.data());
    benchmark::DoNotOptimize(text::valid(s));
  }
  set_bytes(state, s.size());
}
void BM_ValidateAscii(benchmark::State& state) {
  validate_all(state, ascii_text(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ValidateAscii)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Decoding every scalar value one step at a time, ASCII included.
void decode_all(benchmark::State& state, const std::string& s) {
  for (auto _ : state) {
    std::uint32_t sum = 0;
    text::for_each(s, [&](char32_t c) { sum += c; });
    benchmark::DoNotOptimize(sum);
  }
  set_bytes(state, s.size());
}
void BM_DecodeAscii(benchmark::State& state) {
  decode_all(state, ascii_text(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_DecodeAscii)->Arg(4096)->Arg(1 << 20);
void BM_DecodeMixed(benchmark::State& state) {
  decode_all(state, mixed_text(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_DecodeMixed)->Arg(4096)->Arg(1 << 20);

void BM_RepairAscii(benchmark::State& state) {
  const std::string s = ascii_text(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(text::repair(s));
  set_bytes(state, s.size());
}
BENCHMARK(BM_RepairAscii)->Arg(4096)->Arg(1 << 20);

void BM_ValidateMixed(benchmark::State& state) {
  validate_all(state, mixed_text(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ValidateMixed)->Arg(4096)->Arg(1 << 20);

void lower_all(benchmark::State& state, const std::string& s) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    text::append_lower(out, s);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, s.size());
}
void BM_LowerAscii(benchmark::State& state) {
  lower_all(state, ascii_text(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_LowerAscii)->Arg(64)->Arg(4096);
void BM_LowerMixed(benchmark::State& state) {
  lower_all(state, mixed_text(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_LowerMixed)->Arg(4096);

// Peer: ICU's full lower-casing of the same texts.
void icu_lower(benchmark::State& state, const std::string& s) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(s.data(), static_cast<int32_t>(s.size())), sink,
                              nullptr, status);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state, s.size());
}
void BM_IcuLowerAscii(benchmark::State& state) {
  icu_lower(state, ascii_text(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_IcuLowerAscii)->Arg(64)->Arg(4096);
void BM_IcuLowerMixed(benchmark::State& state) {
  icu_lower(state, mixed_text(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_IcuLowerMixed)->Arg(4096);

}  // namespace
