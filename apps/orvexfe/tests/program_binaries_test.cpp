// The binaries tab of the service page in the real program under tmux,
// against the fake server: a file typed as a path uploads whole, and a
// binary is deleted through the question.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/client_terminal.hpp"
#include "test_support/tmux.hpp"

namespace orvexfe::testkit {
namespace {

struct BinariesInTerminal : ClientInTerminal {
  BinariesInTerminal() : ClientInTerminal("orvexfe-binaries", ORVEX_BIN_DIR "/orvexfe", 36) {}
};

// Every byte value, a few times over: a file no text handling passes unchanged.
std::string binary_content() {
  std::string out;
  for (int round = 0; round < 12; ++round)
    for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>((b * 7 + round) & 0xff));
  return out;
}

TEST(ProgramBinaries, UploadATypedPathAndDeleteABinaryThroughTheQuestion) {
  if (!tmux_test::tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  BinariesInTerminal t;
  t.server.set("GET /api/services/web/artifacts",
               R"({"success":true,"data":[)"
               R"({"id":"web:1.0:x86_64","sha256":"aa","release_id":"r1","target":"x86_64",)"
               R"("size":3,"executable_name":"web","uploaded_at":"2026-01-01T00:00:00"},)"
               R"({"id":"web:1.1:aarch64","sha256":"bb","release_id":"r2","target":"aarch64",)"
               R"("size":4,"executable_name":"web","uploaded_at":"2026-01-02T00:00:00"}]})");
  t.server.set("DELETE /api/services/web/artifacts/web%3A1.1%3Aaarch64", text_reply("artifact deleted"));
  const std::filesystem::path file = t.home.home() / "server.bin";
  const std::string content = binary_content();
  std::ofstream(file, std::ios::binary) << content;

  t.start({"--tui", "--url", t.server.server.url(), "--user", "a", "--pass", "b"});
  ASSERT_TRUE(t.click_card("Web")) << t.screen;
  ASSERT_TRUE(t.click("binaries")) << t.screen;
  ASSERT_TRUE(t.shows("aarch64")) << t.screen;

  // The upload: the path typed into its box, Enter sends it.
  ASSERT_TRUE(t.click("path")) << t.screen;
  ASSERT_TRUE(t.caret_on("path to a binary to upload")) << t.screen;
  ASSERT_TRUE(t.type(file.string())) << t.screen;
  ASSERT_TRUE(t.shows(file.string())) << t.screen;
  t.tmux.keys("Enter");
  ASSERT_TRUE(t.requested("POST", "/api/services/web/binary"));
  const auto requests = t.server.server.requests();
  const auto found = std::ranges::find(requests, "/api/services/web/binary", &RecordedRequest::target);
  ASSERT_NE(found, requests.end());
  const RecordedRequest& upload = *found;
  const std::string type = upload.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string boundary = type.substr(prefix.size());
  const std::string head =
      "--" + boundary + "\r\nContent-Disposition: form-data; name=\"binary\"; filename=\"server.bin\"\r\n";
  ASSERT_TRUE(upload.body.starts_with(head)) << upload.body.substr(0, 200);
  const std::size_t start = upload.body.find("\r\n\r\n");
  ASSERT_NE(start, std::string::npos);
  EXPECT_EQ(upload.body.substr(start + 4), content + "\r\n--" + boundary + "--\r\n");
  // Done: the box is empty again.
  ASSERT_TRUE(t.shows("path to a binary to upload")) << t.screen;

  // The deletion: the second binary's "delete", then "yes" under the question.
  ASSERT_TRUE(t.quiet_alerts()) << t.screen;
  ASSERT_TRUE(t.click_steady("delete", "aarch64")) << t.screen;
  // The question may scroll into view as "yes" takes the focus.
  ASSERT_TRUE(t.click_steady("yes", "delete binary 1.1?")) << t.screen;
  const std::string deleted = "/api/services/web/artifacts/web%3A1.1%3Aaarch64";
  ASSERT_TRUE(t.requested("DELETE", deleted));
  EXPECT_EQ(t.sent("DELETE"), std::vector<std::string>{deleted});
  EXPECT_TRUE(t.gone("delete binary 1.1?", ClientInTerminal::kPatience)) << t.screen;

  // The focus went back to the path box: the first Escape leaves it, the
  // next goes back (sent once the first is through: two Escapes read
  // together are Alt+Escape).
  ASSERT_TRUE(t.caret_on("path to a binary to upload")) << t.screen;
  t.tmux.keys("Escape");
  ASSERT_TRUE(t.caret_left("path to a binary to upload")) << t.screen;
  ASSERT_TRUE(t.back_to("DB")) << t.screen;
  EXPECT_TRUE(t.back_to("exit=0")) << t.screen;
}

}  // namespace
}  // namespace orvexfe::testkit
