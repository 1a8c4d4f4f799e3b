// 200 MiB up and down over loopback, through the API client and through the
// curl command-line tool, against one in-process server; the download also
// beside SHA-256 of the same bytes in memory, which it has to compute. Wall time is the
// benchmark's time; "cpu_ms" is the client's own CPU time per transfer (the
// calling thread for the API client, the child process for curl).

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "orvexfe/api/client.hpp"

// Moves the same kSize bytes between an HTTP server in this process and two clients, the API
// client called directly and curl as a child process, with hashing alone as a lower bound. One
// Fixture owns the payload, its digest, the upload file and the server thread, and each benchmark
// reaches it through fixture(). The benchmarks sum CPU milliseconds over their iterations and pass
// the sum to finish(), which reports it per transfer. The server runs on other threads, so its
// work enters neither the calling thread's clock nor the child's usage.
extern char** environ;

namespace api = orvexfe::api;
namespace fs = std::filesystem;

namespace {

// 209,715,200 bytes. It must stay a multiple of 8, because the fill loop in Fixture writes whole
// 8-byte words up to the end of body.
constexpr size_t kSize = 200u << 20;

struct Fixture {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string body;
  std::string sha;
  // The process id keeps two runs at the same time apart. upload_file is built from dir, so dir
  // has to be declared first.
  fs::path dir = fs::temp_directory_path() / fmt::format("orvexfe-bench-transfer-{}", ::getpid());
  fs::path upload_file = dir / "service.bin";

  Fixture() : body(kSize, '\0') {
    // A xorshift generator: the seed must not be zero, since zero would only produce zeros. The
    // fixed seed gives the same payload in each run.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < body.size(); i += 8) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::memcpy(body.data() + i, &x, 8);
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(body.data(), body.size(), md, &len, EVP_sha256(), nullptr);
    for (unsigned i = 0; i < len; ++i) sha += fmt::format("{:02x}", md[i]);
    fs::create_directories(dir / "down");
    // The temporary stream closes at the end of this statement, so the file is complete before an
    // upload reads it.
    std::ofstream(upload_file, std::ios::binary)
        .write(body.data(), static_cast<std::streamsize>(body.size()));

    // The upload's body is read and dropped as it comes, multipart or not.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      // The Post handler reads with a single raw-byte callback. Relabelling a multipart body keeps
      // httplib from parsing it into parts, so boundaries and part headers simply count as bytes.
      auto& headers = const_cast<httplib::Request&>(req).headers;
      if (auto it = headers.find("Content-Type"); it != headers.end() && it->second.starts_with("multipart/"))
        it->second = "application/octet-stream";
      // Lets normal routing go on to the handlers below.
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post("/api/services/web/binary",
                [](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& reader) {
                  size_t n = 0;
                  reader([&](const char*, size_t len) {
                    n += len;
                    return true;
                  });
                  res.set_content(n == 0 ? R"({"success":false,"error":"empty"})"
                                         : R"({"success":true,"data":{"message":"activated"}})",
                                  "application/json");
                });
    server.Get("/api/packages/app/download", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("x-orvex-sha256", sha);
      res.set_header("x-orvex-version", "1.0.0");
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // Called again with a new offset until the whole body is sent: at
                                 // most 1 MiB a call, so 200 calls or more. It reads straight from
                                 // body, which must not change while the server runs.
                                 return sink.write(body.data() + offset, std::min<size_t>(length, 1 << 20));
                               });
    });
    port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind() blocks until stop(), hence the thread. Routes and port are set before it
    // starts, and the wait below keeps the constructor from returning before the server runs.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes the listening call return; without it join() would wait forever. The thread uses
  // this object, so it must end before the members go.
  ~Fixture() {
    server.stop();
    thread.join();
    fs::remove_all(dir);
  }
  std::string url() const { return fmt::format("http://127.0.0.1:{}", port); }
};

// Built by the first caller. The benchmarks call it before their timed loops, so filling and
// hashing the payload is not measured.
Fixture& fixture() {
  static Fixture f;
  return f;
}

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs the curl tool; its CPU time (user + system) in milliseconds, or -1.
double run_curl(std::vector<std::string> args) {
  args.insert(args.begin(), CURL_TOOL);
  std::vector<char*> argv;
  // The pointers refer to the strings inside args, so the loop needs a reference and args must not
  // change before the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, CURL_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child alone, so earlier runs do not add up. Death by a signal or
  // a non-zero exit code gives -1.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

api::Client client() {
  api::http::AgentConfig config;
  config.proxy = {};
  return api::Client(fixture().url(), "admin", "secret", config);
}

// cpu_ms is the sum over all iterations, and kAvgIterations divides it: 1,000 ms over 5 transfers
// shows as 200.
void finish(benchmark::State& state, double cpu_ms) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  state.counters["cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
}

void BM_ClientDownload(benchmark::State& state) {
  const api::Client c = client();
  const std::string dir = (fixture().dir / "down").string();
  double cpu = 0;
  for (auto _ : state) {
    const double start = thread_cpu_ms();
    auto done = c.download_package("app", "android-arm64", dir);
    cpu += thread_cpu_ms() - start;
    // A transfer without an error but of the wrong size also counts as failed. done is tested
    // first because a failed result holds no value.
    if (!done || done->bytes != kSize) state.SkipWithError(done ? "short" : done.error().display().c_str());
  }
  finish(state, cpu);
}

// The floor of a verified download: SHA-256 of the same bytes in memory.
void BM_Sha256Alone(benchmark::State& state) {
  const std::string& body = fixture().body;
  double cpu = 0;
  for (auto _ : state) {
    const double start = thread_cpu_ms();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(body.data(), body.size(), md, &len, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(md);
    cpu += thread_cpu_ms() - start;
  }
  finish(state, cpu);
}

void BM_CurlToolDownload(benchmark::State& state) {
  const std::string out = (fixture().dir / "down" / "app-1.0.0").string();
  const std::string url = fixture().url() + "/api/packages/app/download?target=android-arm64";
  double cpu = 0;
  for (auto _ : state) {
    // With -f curl exits non-zero on an HTTP error status, which run_curl turns into -1.
    const double used = run_curl({"-s", "-f", "-u", "admin:secret", "-o", out, url});
    if (used < 0) state.SkipWithError("curl failed");
    cpu += used;
  }
  finish(state, cpu);
}

void BM_ClientUpload(benchmark::State& state) {
  const api::Client c = client();
  const std::string file = fixture().upload_file.string();
  double cpu = 0;
  for (auto _ : state) {
    const double start = thread_cpu_ms();
    auto done = c.upload_binary("web", file);
    cpu += thread_cpu_ms() - start;
    if (!done) state.SkipWithError(done.error().display().c_str());
  }
  finish(state, cpu);
}

void BM_CurlToolUpload(benchmark::State& state) {
  // The @ makes curl send the file's contents as a multipart form part, the case the pre-routing
  // handler relabels.
  const std::string form = "binary=@" + fixture().upload_file.string();
  const std::string url = fixture().url() + "/api/services/web/binary";
  double cpu = 0;
  for (auto _ : state) {
    const double used = run_curl({"-s", "-f", "-u", "admin:secret", "-o", "/dev/null", "-F", form, url});
    if (used < 0) state.SkipWithError("curl failed");
    cpu += used;
  }
  finish(state, cpu);
}

}  // namespace

// Real time is used because much of the work happens on server threads or in a child, which the
// benchmark's own CPU clock would miss.
BENCHMARK(BM_ClientDownload)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256Alone)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlToolDownload)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientUpload)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlToolUpload)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
