// Binary upload against a recording server: the multipart body byte for
// byte, the part's file name and type, the size cap checked before anything
// is sent, and the failures as the user sees them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "orvexfe/api/client.hpp"
#include "support/admin_client.hpp"
#include "support/recording_server.hpp"

namespace api = orvexfe::api;
namespace fs = std::filesystem;
using orvexfe::testkit::client_of;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::reply;

namespace {

// The envelope of a successful upload. The client is expected to unwrap it and hand back the inner
// `message`, so the tests compare with the bare text.
const std::string kActivated = R"({"success":true,"data":{"message":"release r7 activated"}})";

// A fresh directory under the system's temporary one, removed afterwards.
struct UploadDir {
  // The process id keeps test processes running side by side apart. Within one process the path is
  // the same each time, so a second live UploadDir would wipe the files of the first; each test
  // holds one.
  fs::path path = fs::temp_directory_path() / fmt::format("orvexfe-upload-{}-{}", ::getpid(),
                                                          ::testing::UnitTest::GetInstance()->random_seed());
  UploadDir() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~UploadDir() { fs::remove_all(path); }
  std::string file(const std::string& name, std::string_view content) const {
    const fs::path p = path / name;
    // The length comes from the view, so NUL bytes are written too. The temporary stream is
    // destroyed at the end of this statement, which flushes and closes the file before its path is
    // handed out.
    std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    return p.string();
  }
};

// The boundary the request announced.
std::string boundary_of(const orvexfe::testkit::RecordedRequest& r) {
  const std::string type = r.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a string.
  EXPECT_TRUE(type.starts_with(prefix)) << type;
  // The clamp keeps `substr` from throwing when the header is missing or shorter than the prefix;
  // the result is then an empty boundary.
  return type.substr(std::min(prefix.size(), type.size()));
}

TEST(Upload, SendsTheFileAsOneMultipartPart) {
  UploadDir dir;
  // The literal is split after \x7F because a hex escape swallows every hex digit that follows,
  // and the E would be one. The line break and two dashes imitate the start of a delimiter inside
  // the content.
  std::string content =
      "\x7F"
      "ELF\r\n--\0\xFF";
  // With the x's behind it this NUL sits inside the content, so a body handled as a C string would
  // come out cut short.
  content.push_back('\0');
  content += std::string(200'000, 'x');  // more than one read of the file
  const std::string path = dir.file("server.tar.GZ", content);
  RecordingServer server;
  // The service id has to travel as a single path segment: the space becomes %20 and the slash
  // %2F, as a bare slash would split the id in two.
  server.on("POST", "/api/services/web%20app%2F1/binary", reply(200, kActivated));

  const api::Client client = client_of(server);
  EXPECT_EQ(client.upload_binary("web app/1", path).value(), "release r7 activated");
  ASSERT_TRUE(client.upload_binary("web app/1", path));

  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 2u);
  const std::string boundary = boundary_of(sent[0]);
  // A fixed printable prefix followed by 32 hex digits. The next two checks split it there: the
  // prefix repeats between uploads and the whole does not.
  EXPECT_TRUE(std::regex_match(boundary, std::regex("[!-~]+[0-9a-f]{32}"))) << boundary;
  EXPECT_EQ(boundary.substr(0, boundary.size() - 32), boundary_of(sent[1]).substr(0, boundary.size() - 32));
  EXPECT_NE(boundary, boundary_of(sent[1]));  // random per upload

  // The upper-case extension still yields the gzip type, while the file name keeps its own
  // spelling.
  EXPECT_EQ(sent[0].body,
            "--" + boundary +
                "\r\n"
                "Content-Disposition: form-data; name=\"binary\"; filename=\"server.tar.GZ\"\r\n"
                "Content-Type: application/gzip\r\n"
                "\r\n" +
                content + "\r\n--" + boundary + "--\r\n");
  // The length covers the delimiters and part headers as well as the file's bytes.
  EXPECT_EQ(sent[0].header("Content-Length"), std::to_string(sent[0].body.size()));
  EXPECT_EQ(sent[0].header("Authorization"), "Basic YWRtaW46c2VjcmV0");
}

TEST(Upload, PartFileNameAndType) {
  UploadDir dir;
  RecordingServer server;
  server.on("POST", "/api/services/w/binary", reply(200, kActivated));
  const std::string path = dir.file("my \"quoted\"\r\nname", "abc");
  ASSERT_TRUE(client_of(server).upload_binary("w", path));
  const auto sent = server.requests().at(0);
  const std::string boundary = boundary_of(sent);
  // No extension: no Content-Type line. The name cannot end the quotes or the line.
  EXPECT_EQ(sent.body, "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"binary\"; "
                           "filename=\"my %22quoted%22%0D%0Aname\"\r\n\r\nabc\r\n--" +
                           boundary + "--\r\n");

  // Invalid UTF-8 becomes U+FFFD. In the third name FF gives one, C3 without its continuation
  // gives one, the bracket survives, and the cut-off pair E2 82 gives a single one. ED cannot be
  // followed by A0, so the surrogate's three bytes count one by one. A percent sign stays as it
  // is, so the escaping cannot be reversed.
  struct Case {
    std::string raw, sent;
  } names[] = {
      {"plain-name_1.bin", "plain-name_1.bin"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad\xFF\xC3(\xE2\x82", "bad\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD"},  // each invalid run once
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},              // a surrogate is invalid
      {"q\"\r\n", "q%22%0D%0A"},
      {"100%.txt", "100%.txt"},
  };
  for (const auto& c : names) EXPECT_EQ(api::multipart_file_name(c.raw), c.sent) << c.raw;

  // Just the last extension counts, in either case: a.tar.gz goes by gz. A leading dot starts a
  // name, not an extension, and an empty type means the part gets no Content-Type line.
  struct Type {
    std::string name, type;
  } types[] = {
      {"app.apk", "application/vnd.android.package-archive"},
      {"APP.APK", "application/vnd.android.package-archive"},
      {"a.tar.gz", "application/gzip"},
      {"module.wasm", "application/wasm"},
      {"notes.txt", "text/plain"},
      {"server", ""},
      {"server.unknownext", ""},
      {".bashrc", ""},
      {"trailing.", ""},
  };
  for (const auto& t : types) EXPECT_EQ(api::mime_type_for(t.name), t.type) << t.name;
}

TEST(Upload, SizeCapIsCheckedBeforeSending) {
  UploadDir dir;
  RecordingServer server;
  server.on("POST", "/api/services/w/binary", reply(200, kActivated));
  const api::Client client = client_of(server);

  // A sparse file one byte over the server's limit.
  const std::string big = (dir.path / "big.bin").string();
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Growing the file by `ftruncate` sets its size without writing half a gigabyte of data.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(api::kTransferLimit + 1)), 0);
    ::close(fd);
  }
  EXPECT_EQ(client.upload_binary("w", big).error().display(),
            "file too large: 524288001 bytes (server limit is 524288000)");
  // No request at all shows that the size is compared before the server is contacted.
  EXPECT_EQ(server.request_count(), 0u);

  // Exactly at the limit is sent.
  api::TransferOptions small;
  // The cap is inclusive: 5 bytes pass a limit of 5 and 6 do not. The final count of 1 belongs to
  // the five-byte file.
  small.size_limit = 5;
  EXPECT_TRUE(client.upload_binary("w", dir.file("five", "12345"), small));
  const auto over = client.upload_binary("w", dir.file("six", "123456"), small).error();
  EXPECT_TRUE(over.is<api::ApiError::Api>());
  EXPECT_EQ(over.display(), "file too large: 6 bytes (server limit is 5)");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST(Upload, Failures) {
  UploadDir dir;
  const std::string file = dir.file("app.bin", "data");
  const std::string missing = (dir.path / "nope" / "app.bin").string();
  // `shown` is the whole text the user reads and `requests` tells whether the failure came before
  // or after sending. Local file errors share the "connection failed" prefix but send nothing. In
  // the last case column 25 is the brace that closes the empty `data` object, where the missing
  // field is noticed.
  struct Case {
    std::string name;
    std::string path;
    orvexfe::testkit::Reply reply;
    std::string shown;
    size_t requests;
  } cases[] = {
      {"missing file", missing, reply(200, kActivated),
       "connection failed: " + missing + ": No such file or directory", 0},
      {"directory", dir.path.string(), reply(200, kActivated),
       "connection failed: " + dir.path.string() + ": Is a directory", 0},
      {"too large for the server", file, reply(413, "too large", "text/plain"), "upload binary: HTTP 413", 1},
      {"rejected", file, reply(401, ""), "401: credentials rejected — wrong user or password", 1},
      {"refused", file, reply(200, R"({"success":false,"error":"service is locked"})"), "service is locked",
       1},
      {"no message", file, reply(200, R"({"success":true,"data":{}})"),
       "bad response: missing field `message` at line 1 column 25", 1},
  };
  for (const auto& c : cases) {
    // A new server for each case, so the request count starts at zero.
    RecordingServer server;
    server.on("POST", "/api/services/w/binary", c.reply);
    EXPECT_EQ(client_of(server).upload_binary("w", c.path).error().display(), c.shown) << c.name;
    EXPECT_EQ(server.request_count(), c.requests) << c.name;
  }

  // Nothing listens: a transport failure.
  auto gone = std::make_unique<RecordingServer>();
  // The client has to be made while the server still exists, since its address comes from it.
  // Destroying the server afterwards leaves that address without a listener.
  const api::Client client = client_of(*gone);
  gone.reset();
  const auto error = client.upload_binary("w", file).error();
  EXPECT_TRUE(error.is<api::ApiError::ConnectionFailed>()) << error.display();
}

// A transfer is bounded by stalls, not by the agent's overall limit: a
// server that answers after longer than that limit is still heard.
TEST(Upload, OutlastsTheOverallTimeLimit) {
  UploadDir dir;
  RecordingServer server;
  server.on("POST", "/api/services/w/binary", [](const auto&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return reply(200, kActivated);
  });
  // The overall limit of 100 ms is a third of the handler's 300 ms delay, so the first upload
  // succeeds only if that limit is not applied to transfers.
  const api::Client client(server.url(), std::nullopt, std::nullopt,
                           orvexfe::testkit::direct(std::chrono::milliseconds(100)));
  auto done = client.upload_binary("w", dir.file("app", "x"));
  EXPECT_TRUE(done) << done.error().display();

  api::TransferOptions options;
  // With the stall limit also at 100 ms the same silent wait of 300 ms now counts as a stall and
  // ends the upload.
  options.stall_timeout = std::chrono::milliseconds(100);
  EXPECT_EQ(client.upload_binary("w", dir.file("app", "x"), options).error().display(),
            "connection failed: no data moved for 100 milliseconds");
}

}  // namespace
