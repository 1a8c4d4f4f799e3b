// Replays a fuzz target without libFuzzer: every file of the corpus folders
// given on the command line, then fixed-seed random and mutated inputs. A
// long corpus entry (a stress input) is replayed whole once; its mutations
// work on its first 1 KiB, so that the replay's time stays that of small
// inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], ec)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  for (const auto& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());

  std::mt19937_64 rng(0x0f7e5eed);
  std::vector<uint8_t> buf;
  for (int round = 0; round < 20000; ++round) {
    if (!corpus.empty() && round % 2 == 0) {
      const auto& entry = corpus[rng() % corpus.size()];
      buf.assign(entry.begin(),
                 entry.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(entry.size(), 1024)));
      const int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        const uint64_t r = rng();
        const size_t pos = buf.empty() ? 0 : r % (buf.size() + 1);
        switch ((r >> 32) % 4) {
          case 0:
            buf.insert(buf.begin() + pos, static_cast<uint8_t>(r >> 40));
            break;
          case 1:
            if (pos < buf.size()) buf.erase(buf.begin() + pos);
            break;
          case 2:
            if (pos < buf.size()) buf[pos] = static_cast<uint8_t>(r >> 40);
            break;
          default:
            if (pos < buf.size()) buf.insert(buf.begin() + pos, buf[pos]);
            break;
        }
      }
    } else {
      buf.resize(rng() % 256);
      for (auto& b : buf) b = static_cast<uint8_t>(rng());
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
  }
  std::printf("replayed %zu corpus inputs and 20000 generated inputs\n", corpus.size());
  return 0;
}
