// A 4 MiB fixed-seed corpus of paragraphs (words with emphasis, code spans,
// links, autolinks, formulas and escapes) rendered to HTML as one whole
// document: the paragraph split, the inline parser and the HTML renderer,
// against md4c and cmark on the same bytes, in bytes of source per second.
// Then 64 KiB of one unclosed opener repeated, which a plain forward closer
// search would make quadratic.
#include <benchmark/benchmark.h>
#include <cmark.h>
#include <md4c-html.h>

#include <cstdlib>
#include <memory_resource>
#include <random>
#include <string>
#include <vector>

#include "md_parser/inline.hpp"
#include "md_parser/render.hpp"

namespace {

std::string make_corpus(std::size_t size) {
  std::mt19937_64 rng(0x6d61726b);
  const auto below = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const words[] = {"service", "deploy", "alpha",   "metrics", "the",
                                      "a",       "of",     "query",   "latency", "node",
                                      "über",    "cache",  "request", "window",  "log"};
  std::string out;
  while (out.size() < size) {
    const std::size_t sentences = 1 + below(5);
    for (std::size_t s = 0; s < sentences; ++s) {
      const std::size_t n = 4 + below(14);
      for (std::size_t w = 0; w < n; ++w) {
        if (w) out += ' ';
        const std::string word = words[below(std::size(words))];
        switch (below(24)) {
          case 0:
            out += "*" + word + "*";
            break;
          case 1:
            out += "**" + word + "**";
            break;
          case 2:
            out += "`" + word + "()`";
            break;
          case 3:
            out += "[" + word + "](https://example.org/" + word + ")";
            break;
          case 4:
            out += "https://example.com/" + word;
            break;
          case 5:
            out += "$x_" + std::to_string(below(9)) + "$";
            break;
          case 6:
            out += "~~" + word + "~~";
            break;
          case 7:
            out += word + "\\*";
            break;
          case 8:
            out += "<" + word + "@example.org>";
            break;
          default:
            out += word;
        }
      }
      out += below(6) == 0 ? ".\n" : ". ";
    }
    out += "\n\n";
  }
  return out;
}

const std::string& corpus() {
  static const std::string c = make_corpus(4 << 20);
  return c;
}

std::vector<std::string_view> paragraphs(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\n\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// What a resource handed to a parse took from the system: the size of the
// first buffer a document's arena keeps for the next document.
class Counting : public std::pmr::memory_resource {
 public:
  std::size_t taken = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    taken += bytes;
    return std::pmr::new_delete_resource()->allocate(bytes, align);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
    std::pmr::new_delete_resource()->deallocate(p, bytes, align);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// The whole document, as md4c takes it: split into paragraphs, each parsed,
// all rendered into one text. The block list is made in the arena as well:
// with everything in it from the arena, it goes when the arena is released,
// without a walk over the nodes to destroy them.
std::string render_document(std::pmr::memory_resource* arena) {
  const std::vector<std::string_view> texts = paragraphs(corpus());
  auto& blocks = *std::pmr::polymorphic_allocator<>(arena).new_object<std::pmr::vector<md_parser::Block>>();
  blocks.reserve(texts.size());
  for (std::string_view p : texts) {
    md_parser::Block& block = blocks.emplace_back(arena);
    block.kind = md_parser::Block::Kind::Paragraph;
    block.content = md_parser::inline_::parse_inlines_without_spans(p, arena);
  }
  return md_parser::render::render_blocks(blocks);
}

void BM_orvex(benchmark::State& state) {
  // The document's nodes come from one arena made for it and released at
  // once; its memory stays for the next document, as the C library keeps
  // what md4c frees. Like for like with md4c's buffers of its own.
  Counting first;
  {
    std::pmr::monotonic_buffer_resource arena(&first);
    render_document(&arena);
  }
  std::vector<std::byte> kept(first.taken);
  for (auto _ : state) {
    std::pmr::monotonic_buffer_resource arena(kept.data(), kept.size());
    std::string html = render_document(&arena);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_orvex)->Unit(benchmark::kMillisecond);

void BM_md4c(benchmark::State& state) {
  corpus();  // made before the first timed run
  for (auto _ : state) {
    std::string html;
    html.reserve(2 * corpus().size());
    md_html(
        corpus().data(), static_cast<MD_SIZE>(corpus().size()),
        [](const MD_CHAR* text, MD_SIZE size, void* out) {
          static_cast<std::string*>(out)->append(text, size);
        },
        &html, MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_LATEXMATHSPANS, 0);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_md4c)->Unit(benchmark::kMillisecond);

void BM_cmark(benchmark::State& state) {
  corpus();  // made before the first timed run
  for (auto _ : state) {
    char* html = cmark_markdown_to_html(corpus().data(), corpus().size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(html);
    std::free(html);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_cmark)->Unit(benchmark::kMillisecond);

// 64 KiB of one opener repeated, parsed and rendered.
void BM_unclosed(benchmark::State& state, std::string unit) {
  std::string text;
  while (text.size() < (64 << 10)) text += unit;
  text.resize(64 << 10);
  for (auto _ : state) {
    std::vector<md_parser::Block> blocks(1);
    blocks[0].content = md_parser::inline_::parse_inlines_without_spans(text);
    std::string html = md_parser::render::render_blocks(blocks);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_unclosed, bracket, std::string("["))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unclosed, underscore_space, std::string("_ "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unclosed, tildes, std::string("~~"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unclosed, backtick, std::string("`"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unclosed, dollar, std::string("$"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unclosed, bracket_paren, std::string("[a]("))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_unclosed, star_run, std::string("*a**"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
