// Package download against a recording server: the file written and
// checked against the announced SHA-256, the download directory's clean-up,
// the file name kept inside it, and no file left behind on any failure.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

#include "orvexfe/api/client.hpp"
#include "support/admin_client.hpp"
#include "support/gzip_bomb.hpp"
#include "support/recording_server.hpp"

namespace api = orvexfe::api;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvexfe::testkit::client_of;
using orvexfe::testkit::RecordedRequest;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::Reply;
using orvexfe::testkit::reply;
using orvexfe::testkit::streamed;

namespace {

constexpr std::string_view kDownloadPath = "/api/packages/my%20pkg/download";
constexpr std::string_view kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string sha256_hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned i = 0; i < len; ++i) out += fmt::format("{:02x}", md[i]);
  return out;
}

Reply package(std::string body, std::string sha, std::optional<std::string> version = "1.2.0") {
  Reply r = reply(200, std::move(body), "application/octet-stream");
  if (!sha.empty()) r.headers.emplace_back("X-Orvex-Sha256", std::move(sha));
  if (version) r.headers.emplace_back("x-orvex-version", std::move(*version));
  return r;
}

struct TempDir {
  fs::path path = fs::temp_directory_path() / fmt::format("orvexfe-download-{}-{}", ::getpid(),
                                                          ::testing::UnitTest::GetInstance()->random_seed());
  TempDir() { fs::remove_all(path); }
  ~TempDir() { fs::remove_all(path); }
  // The download directory with an earlier download and a subdirectory in it.
  fs::path used() const {
    const fs::path dir = path / "downloads";
    fs::create_directories(dir / "keep");
    std::ofstream(dir / "my pkg-1.0.0") << "old";
    return dir;
  }
};

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.insert(it->path().filename().string());
  return out;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Download, WritesTheVerifiedFileInPlaceOfTheLastOne) {
  TempDir tmp;
  const fs::path dir = tmp.used();
  // Entries that a removal could block on (a pipe without a writer) or
  // follow (a link to a file elsewhere): they go, what a link names stays.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::ofstream(tmp.path / "elsewhere") << "kept";
  fs::create_symlink(tmp.path / "elsewhere", dir / "link");
  std::string body(300'000, '\0');  // several chunks
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 1000);
  std::string upper = sha256_hex(body);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));

  RecordingServer server;
  server.on("GET", std::string(kDownloadPath), package(body, upper));
  auto done = client_of(server).download_package("my pkg", "android arm64", dir.string());
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_EQ(*done, (api::PackageDownload{(dir / "my pkg-1.2.0").string(), "1.2.0", body.size()}));
  EXPECT_EQ(contents(done->path), body);
  EXPECT_EQ(entries(dir), (std::set<std::string>{"keep", "my pkg-1.2.0"}));
  EXPECT_EQ(contents(tmp.path / "elsewhere"), "kept");

  const auto sent = server.requests().at(0);
  EXPECT_EQ(sent.target, std::string(kDownloadPath) + "?target=android%20arm64");
  EXPECT_EQ(sent.header("Authorization"), "Basic YWRtaW46c2VjcmV0");

  // An empty body that announces the digest of no data; the directory is
  // made when missing.
  server.on("GET", std::string(kDownloadPath), package("", std::string(kEmptySha), ""));
  const fs::path fresh = tmp.path / "a" / "b";
  done = client_of(server).download_package("my pkg", "t", fresh.string());
  ASSERT_TRUE(done) << done.error().display();
  EXPECT_EQ(done->bytes, 0u);
  EXPECT_EQ(done->path, (fresh / "my pkg-").string());
  EXPECT_TRUE(fs::is_regular_file(done->path));
}

TEST(Download, SizeCap) {
  TempDir tmp;
  RecordingServer server;
  api::TransferOptions options;
  options.size_limit = 100'000;
  const std::string exact(100'000, 'a');
  server.on("GET", std::string(kDownloadPath), package(exact, sha256_hex(exact)));
  EXPECT_TRUE(client_of(server).download_package("my pkg", "t", tmp.path.string(), options));

  const std::string over(100'001, 'a');
  server.on("GET", std::string(kDownloadPath), package(over, sha256_hex(over)));
  const auto error = client_of(server).download_package("my pkg", "t", tmp.path.string(), options).error();
  EXPECT_TRUE(error.is<api::ApiError::Api>());
  EXPECT_EQ(error.display(), "download exceeds 100000 bytes");
  EXPECT_EQ(entries(tmp.path), std::set<std::string>{});
}

// The package is asked for uncompressed: from a server that heeds it, a
// body past the size limit fails with the download's own error. One that
// compresses it all the same, here to a gigabyte, is refused before
// anything is inflated or written, and the directory stays as it was.
TEST(Download, IsAskedForUncompressedAndACompressedOneIsRefused) {
  TempDir tmp;
  const fs::path dir = tmp.used();
  api::TransferOptions options;
  options.size_limit = 1 << 20;
  const std::string over(options.size_limit + 1, 'x');
  Reply compressed = package(orvexfe::testkit::gzip_bomb("", size_t{1} << 30, 'x'), sha256_hex(over));
  compressed.headers.emplace_back("Content-Encoding", "gzip");
  RecordingServer server;
  server.on("GET", std::string(kDownloadPath), [&](const RecordedRequest& r) {
    return r.header("Accept-Encoding") == "identity" ? package(over, sha256_hex(over)) : compressed;
  });
  const auto measured = [&](std::string_view want) {
    const bool reset = orvexfe::testkit::reset_peak();
    const size_t before = orvexfe::testkit::peak_resident();
    const auto done = client_of(server).download_package("my pkg", "t", dir.string(), options);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().display(), want);
    if (reset && before > 0) {
      EXPECT_LT(orvexfe::testkit::peak_rise(before), size_t{32} << 20) << "the body was inflated";
    }
  };

  measured("download exceeds 1048576 bytes");
  EXPECT_EQ(entries(dir), (std::set<std::string>{"keep"}));

  std::ofstream(dir / "my pkg-1.0.0") << "old";
  server.on("GET", std::string(kDownloadPath), compressed);
  measured("connection failed: reply compressed (gzip) though asked for uncompressed");
  EXPECT_EQ(entries(dir), (std::set<std::string>{"keep", "my pkg-1.0.0"}));
}

// Failures found in the reply's head leave the directory as it was.
TEST(Download, HeadFailuresTouchNothing) {
  const std::string sha = sha256_hex("x");
  struct Case {
    std::string name;
    Reply reply;
    std::string shown;
    std::string package = "my pkg";
  } cases[] = {
      {"no version", package("x", sha, std::nullopt), "bad response: download: missing x-orvex-version"},
      {"no digest", package("x", ""), "bad response: download: missing x-orvex-sha256"},
      {"unprintable digest", package("x", sha + "\x7f"), "bad response: download: missing x-orvex-sha256"},
      {"unprintable version", package("x", sha, "1.0\x01"),
       "bad response: download: missing x-orvex-version"},
      {"version leaves the folder", package("x", sha, "/../../etc/cron.d/x"),
       "bad response: download: package name or version is not a plain file name"},
      {"backslash", package("x", sha, "1\\..\\x"),
       "bad response: download: package name or version is not a plain file name"},
      {"package name with a slash", package("x", sha),
       "bad response: download: package name or version is not a plain file name", "../my pkg"},
      {"not found", reply(404, "no such package"), "/api/packages/my%20pkg/download?target=t: HTTP 404"},
      {"rejected", reply(401, ""), "401: credentials rejected — wrong user or password"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const fs::path dir = tmp.used();
    const fs::path missing = tmp.path / "never";
    RecordingServer server;
    server.otherwise([&](const auto&) { return c.reply; });
    const api::Client client = client_of(server);
    EXPECT_EQ(client.download_package(c.package, "t", dir.string()).error().display(), c.shown) << c.name;
    EXPECT_EQ(entries(dir), (std::set<std::string>{"keep", "my pkg-1.0.0"})) << c.name;
    EXPECT_FALSE(client.download_package(c.package, "t", missing.string())) << c.name;
    EXPECT_FALSE(fs::exists(missing)) << c.name;
  }
}

// Failures from the file's creation on remove it again.
TEST(Download, LaterFailuresLeaveNoFile) {
  TempDir tmp;
  RecordingServer server;
  const api::Client client = client_of(server);

  // A digest with anything besides the 64 digits does not match.
  const std::string body = "package bytes";
  server.on("GET", std::string(kDownloadPath), package(body, "sha256:" + sha256_hex(body)));
  fs::path dir = tmp.used();
  auto error = client.download_package("my pkg", "t", dir.string()).error();
  EXPECT_TRUE(error.is<api::ApiError::Api>());
  EXPECT_EQ(error.display(), "checksum mismatch: server said sha256:" + sha256_hex(body).substr(0, 5));
  EXPECT_EQ(entries(dir), std::set<std::string>{"keep"});  // the earlier download went too

  server.on("GET", std::string(kDownloadPath), package(body, "ABC"));
  EXPECT_EQ(client.download_package("my pkg", "t", dir.string()).error().display(),
            "checksum mismatch: server said ABC");

  // The file cannot be created: a directory has its name.
  server.on("GET", std::string(kDownloadPath), package(body, sha256_hex(body)));
  fs::create_directory(dir / "my pkg-1.2.0");
  EXPECT_EQ(client.download_package("my pkg", "t", dir.string()).error().display(),
            "connection failed: " + (dir / "my pkg-1.2.0").string() + ": Is a directory");

  // The directory cannot be made.
  std::ofstream(tmp.path / "file") << "x";
  EXPECT_EQ(client.download_package("my pkg", "t", (tmp.path / "file" / "sub").string()).error().display(),
            "connection failed: " + (tmp.path / "file" / "sub").string() + ": Not a directory");
}

// The file is written while the next bytes arrive: a write that fails part
// way (here at the process's file size limit) ends the download with the
// system's error and leaves no file.
TEST(Download, AFailedWritePartWayLeavesNoFile) {
  TempDir tmp;
  RecordingServer server;
  const api::Client client = client_of(server);
  std::string body(3 << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 >> 7);
  server.on("GET", std::string(kDownloadPath), package(body, sha256_hex(body)));
  const fs::path dir = tmp.used();

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto done = client.download_package("my pkg", "t", dir.string());
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().display(),
            "connection failed: " + (dir / "my pkg-1.2.0").string() + ": File too large");
  EXPECT_EQ(entries(dir), std::set<std::string>{"keep"});
}

TEST(Download, StallsAndStopsEndItWithoutAFile) {
  TempDir tmp;
  const std::string sha = sha256_hex("abcdef");
  const auto chunks = [&](std::chrono::milliseconds gap) {
    Reply r = streamed({"ab", "cd", "ef"}, gap);
    r.headers = {{"x-orvex-sha256", sha}, {"x-orvex-version", "2"}};
    return r;
  };

  // Longer in all than the agent's overall limit, but never stalled: fine.
  {
    RecordingServer server;
    server.on("GET", std::string(kDownloadPath), chunks(150ms));
    const api::Client client(server.url(), std::nullopt, std::nullopt, orvexfe::testkit::direct(100ms));
    api::TransferOptions options;
    options.stall_timeout = 5s;
    auto done = client.download_package("my pkg", "t", tmp.path.string(), options);
    ASSERT_TRUE(done) << done.error().display();
    EXPECT_EQ(contents(done->path), "abcdef");
    // The cases below start from an empty folder: a download that ends
    // before the reply's head keeps the previous file, one that ends after
    // it drops it, and which comes first is the machine's to decide. What
    // must hold either way is that nothing of the new file stays.
    fs::remove(done->path);
  }
  // Nothing moves for longer than the stall limit.
  {
    RecordingServer server;
    server.on("GET", std::string(kDownloadPath), chunks(3s));
    api::TransferOptions options;
    options.stall_timeout = 200ms;
    EXPECT_EQ(client_of(server).download_package("my pkg", "t", tmp.path.string(), options).error().display(),
              "connection failed: no data moved for 200 milliseconds");
    EXPECT_EQ(entries(tmp.path), std::set<std::string>{});
  }
  // The caller stops it halfway.
  {
    std::atomic<bool> stop{false};
    RecordingServer server;
    server.on("GET", std::string(kDownloadPath), [&](const auto&) {
      stop = true;
      return chunks(200ms);
    });
    api::TransferOptions options;
    options.stop = &stop;
    EXPECT_EQ(client_of(server).download_package("my pkg", "t", tmp.path.string(), options).error().display(),
              "connection failed: request stopped");
    EXPECT_EQ(entries(tmp.path), std::set<std::string>{});
  }
}

}  // namespace
