// render_html and to_unicode over a fixed-seed corpus of formulas of about
// 32, 256 and 4096 bytes (about 1 MiB of source per length), reported in
// bytes of source per second: equal figures across the lengths mean the
// cost is linear in the length. Parsing alone is the floor of both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "md_parser/math.hpp"

namespace {

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // One formula of at least `length` bytes: sums of up to 40 terms joined
  // into an equation chain, so the tree stays shallow at any length.
  std::string formula(std::size_t length) {
    std::string s = term(3);
    for (int terms = 1; s.size() < length; ++terms) {
      s += terms % 40 == 0 ? " = " : pick({" + ", " - ", " * "});
      s += term(3);
    }
    return s;
  }

 private:
  std::mt19937_64 rng_;

  std::size_t below(std::size_t n) { return rng_() % n; }
  std::string pick(std::initializer_list<const char*> options) {
    return options.begin()[below(options.size())];
  }

  std::string atom() {
    if (below(3) == 0) return pick({"1", "2", "10", "3.14", "0.5", "42"});
    return pick({"x", "y", "z", "n", "i", "k", "alpha", "beta", "theta", "pi", "infty", "x_1", "a_i", "f'"});
  }

  std::string term(int depth) {
    if (depth == 0) return atom();
    switch (below(9)) {
      case 0:
        return atom();
      case 1:
        return term(depth - 1) + pick({"^", "_", "/", " ^ ", "**"}) +
               pick({"2", "n", "i", "(k+1)", "alpha", "10"});
      case 2:
        return term(depth - 1) + pick({" <= ", " == ", " -> ", " in ", " pm ", " and ", " != "}) +
               term(depth - 1);
      case 3:
        return "(" + term(depth - 1) + pick({" + ", " - "}) + term(depth - 1) + ")";
      case 4:
        return pick({"sin", "sqrt", "abs", "vec", "f", "floor"}) + ("(" + term(depth - 1) + ")");
      case 5:
        return pick({"sum", "int", "prod"}) +
               ("(" + term(depth - 1) + ", " + atom() + ":=1, " + atom() + ")");
      case 6:
        return pick({"lim", "log", "binom", "root"}) +
               ("(" + atom() + pick({"->0", ""}) + ", " + term(depth - 1) + ")");
      case 7:
        return pick({"-", "not ", "!"}) + atom();
      default: {
        const bool braces = below(2) == 0;
        return (braces ? "{" : "[") + term(depth - 1) + ", " + term(depth - 1) + (braces ? "}" : "]");
      }
    }
  }
};

// About 1 MiB of formulas of the given length, every one of which parses.
const std::vector<std::string>& corpus(std::size_t length) {
  static std::vector<std::string> corpora[3];
  auto& c = corpora[length <= 32 ? 0 : length <= 256 ? 1 : 2];
  if (c.empty()) {
    Generator g(0x5eed0000 + length);
    for (std::size_t total = 0; total < (1u << 20);) {
      std::string f = g.formula(length);
      if (!md_parser::math::parse(f)) {
        std::fprintf(stderr, "corpus formula does not parse: %s\n", f.c_str());
        std::abort();
      }
      total += f.size();
      c.push_back(std::move(f));
    }
  }
  return c;
}

template <class F>
void run(benchmark::State& state, F&& f) {
  const auto& formulas = corpus(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0, out = 0;
  for (const auto& s : formulas) bytes += s.size();
  for (auto _ : state) {
    for (const auto& s : formulas) {
      auto r = f(s);
      if (!r) std::abort();
      out += r->size();
    }
  }
  benchmark::DoNotOptimize(out);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
  state.counters["formulas"] = static_cast<double>(formulas.size());
}

void BM_RenderHtml(benchmark::State& state) {
  run(state, [](const std::string& s) { return md_parser::math::render_html(s, false); });
}
BENCHMARK(BM_RenderHtml)->Arg(32)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_ToUnicode(benchmark::State& state) {
  run(state, [](const std::string& s) { return md_parser::math::to_unicode(s); });
}
BENCHMARK(BM_ToUnicode)->Arg(32)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

// The tree alone, without writing it.
void BM_Parse(benchmark::State& state) {
  run(state, [](const std::string& s) {
    auto tree = md_parser::math::parse(s);
    return tree ? std::optional<std::string>(std::string()) : std::nullopt;
  });
}
BENCHMARK(BM_Parse)->Arg(32)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
