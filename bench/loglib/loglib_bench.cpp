// Records per second through the JSON-lines logger and through spdlog's
// asynchronous logger, each writing the same fields to a file. One iteration
// emits a batch of records and waits until the writer thread has written all
// of them, so the figures are end-to-end throughput.
#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <stdlib.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "loglib/loglib.hpp"

namespace {

constexpr int kBatch = 20000;

// A folder for the log files, removed at exit.
struct BenchDir {
  std::string path;
  BenchDir() {
    char tmpl[] = "/tmp/loglib-bench-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& bench_dir() {
  static BenchDir dir;
  return dir.path;
}

// The logger is set up once per process: daily files, rotated at 64 MiB and
// pruned to 256 MiB, so long runs do not fill the disk.
void init_loglib() {
  static const bool ok = [] {
    loglib::LogConfig config;
    config.max_file_bytes = 64 << 20;
    config.retention_days = 1;
    config.max_total_bytes = 256 << 20;
    return loglib::init(config.with_dir(bench_dir() + "/loglib")).has_value();
  }();
  if (!ok) std::abort();
}

void emit_loglib(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    const std::int64_t bytes = std::int64_t{i} * 64;
    const int lines = i;
    LOGLIB_INFO("bench::loglib", "record written", bytes, lines);
  }
}

void emit_spdlog(spdlog::logger& logger, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    const std::int64_t bytes = std::int64_t{i} * 64;
    const int lines = i;
    logger.info(R"("module":"{}","function":"{}","message":"{}","payload":{{"bytes":{},"lines":{}}})",
                "bench::loglib", __func__, "record written", bytes, lines);
  }
}

// spdlog's async logger over a fresh file; destroying it drains its queue.
struct SpdlogAsync {
  std::shared_ptr<spdlog::details::thread_pool> pool;
  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> sink;
  std::shared_ptr<spdlog::async_logger> logger;

  SpdlogAsync() {
    pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
    sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(bench_dir() + "/spdlog.jsonl", true);
    logger =
        std::make_shared<spdlog::async_logger>("bench", sink, pool, spdlog::async_overflow_policy::block);
    logger->set_pattern(R"({"timestamp":%E%e,"level":"%l","thread":"%t",%v})");
  }
  void drain() {
    logger.reset();
    pool.reset();  // joins the worker after it has taken everything queued
    sink->flush();
  }
};

void BM_loglib_file(benchmark::State& state) {
  init_loglib();
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (threads == 1) {
      emit_loglib(0, kBatch);
    } else {
      std::vector<std::thread> producers;
      for (int t = 0; t < threads; ++t)
        producers.emplace_back(emit_loglib, t * (kBatch / threads), kBatch / threads);
      for (auto& p : producers) p.join();
    }
    loglib::flush();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_loglib_file)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_spdlog_async_file(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    SpdlogAsync s;
    if (threads == 1) {
      emit_spdlog(*s.logger, 0, kBatch);
    } else {
      std::vector<std::thread> producers;
      for (int t = 0; t < threads; ++t) {
        producers.emplace_back(emit_spdlog, std::ref(*s.logger), t * (kBatch / threads), kBatch / threads);
      }
      for (auto& p : producers) p.join();
    }
    s.drain();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_spdlog_async_file)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A record below the minimum level.
void BM_loglib_disabled(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    LOGLIB_DEBUG("bench::loglib", "dropped", i);
    benchmark::DoNotOptimize(++i);
  }
}
BENCHMARK(BM_loglib_disabled);

void BM_spdlog_disabled(benchmark::State& state) {
  SpdlogAsync s;
  int i = 0;
  for (auto _ : state) {
    s.logger->debug("dropped {}", i);
    benchmark::DoNotOptimize(++i);
  }
  s.drain();
}
BENCHMARK(BM_spdlog_disabled);

// Formatting one record alone, without the writer.
void BM_loglib_format(benchmark::State& state) {
  const std::string thread = loglib::thread_label();
  std::string line;
  std::int64_t i = 0;
  for (auto _ : state) {
    line.clear();
    loglib::Object payload;
    payload.insert("lines", i);
    payload.insert("bytes", i * 64);
    loglib::append_entry(line, 1700000000000 + i, loglib::LogLevel::Info, thread, "bench::loglib", "format",
                         "record written", payload);
    benchmark::DoNotOptimize(line.data());
    ++i;
  }
}
BENCHMARK(BM_loglib_format);

}  // namespace
