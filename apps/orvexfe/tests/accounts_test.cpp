// The accounts file and login against a recording server, with HOME pointed
// at a private temporary folder.

#include "orvexfe/accounts/accounts.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "support/recording_server.hpp"

namespace accounts = orvexfe::accounts;
namespace fs = std::filesystem;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::reply;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 0777;
}

class Accounts : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvexfe-accounts-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    if (const char* old = std::getenv("HOME")) old_home_ = old;
    ::setenv("HOME", home_.c_str(), 1);
    server_.on("GET", "/api/status", reply(200, R"({"services":[],"total":0,"running":0})"));
  }
  void TearDown() override {
    if (old_home_)
      ::setenv("HOME", old_home_->c_str(), 1);
    else
      ::unsetenv("HOME");
    fs::remove_all(home_);
  }

  fs::path file() const { return home_ / ".orvex" / "accounts.json"; }

  std::expected<accounts::Account, std::string> login(std::string url, std::string user, std::string pass) {
    return accounts::login(std::move(url), std::move(user), std::move(pass), orvexfe::testkit::direct());
  }
  // The server's URL without its scheme, as a user might type it.
  std::string host() const { return server_.url().substr(std::string_view("http://").size()); }

  fs::path home_;
  std::optional<std::string> old_home_;
  RecordingServer server_;
};

}  // namespace

TEST(AccountsUrl, Normalisation) {
  struct Case {
    std::string typed;
    std::expected<std::string, std::string> want;
  };
  const auto err = [](std::string s) { return std::unexpected(std::move(s)); };
  const std::vector<Case> cases = {
      {"example.com/", "https://example.com"},
      {"https://example.com", "https://example.com"},
      {"  \u3000HTTP://Host.Example:8080/Base/Path//\t", "http://Host.Example:8080/Base/Path"},
      {"HtTpS://h", "https://h"},
      {"h/a://b", err("unsupported URL scheme 'h/a'")},
      {"ftp://h", err("unsupported URL scheme 'ftp'")},
      {"https://", err("server URL must include a host")},
      {"http:////", err("server URL must include a host")},
      {"///", err("server URL must include a host")},
      {"", err("server URL is required")},
      {" \t\u00A0", err("server URL is required")},
      {"exa mple.com", err("server URL cannot contain whitespace")},
      {"example.com\u2003x", err("server URL cannot contain whitespace")},
  };
  for (const auto& c : cases) EXPECT_EQ(accounts::normalize_url(c.typed), c.want) << c.typed;
  // Host case is kept, so these are two accounts.
  EXPECT_NE(accounts::account_label("u", *accounts::normalize_url("Example.com")),
            accounts::account_label("u", *accounts::normalize_url("example.com")));
}

TEST_F(Accounts, FirstLoginWritesTheFileExactly) {
  EXPECT_EQ(accounts::load_accounts(), std::nullopt);
  const auto account = login(server_.url() + "//", "admin", "s3cret");
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(*account, (accounts::Account{server_.url(), "admin", "s3cret"}));

  const std::string label = "admin@" + server_.url();
  // Two-space indentation, ": " after keys, no line feed after the last brace.
  EXPECT_EQ(read_file(file()), fmt::format(R"({{
  "accounts": [
    {{
      "url": "{}",
      "username": "admin",
      "password": "s3cret"
    }}
  ],
  "active": "{}"
}})",
                                           server_.url(), label));
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(mode_of(file().parent_path()), 0700u);
  EXPECT_EQ(accounts::load_accounts(), account.value());

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/status");
  EXPECT_EQ(requests[0].header("Authorization"), "Basic YWRtaW46czNjcmV0");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Accounts, StringsAreEscapedAndNamesKeptAsTyped) {
  const std::string password = "q\"b\\s\b\t\n\f\r\x01\x1fé€";
  const auto account = login(server_.url(), " bob ", password);
  ASSERT_TRUE(account) << account.error();
  EXPECT_EQ(account->username, " bob ");
  const std::string text = read_file(file());
  EXPECT_NE(text.find(R"("username": " bob ",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("password": "q\"b\\s\b\t\n\f\r\u0001\u001fé€")"), std::string::npos) << text;
  EXPECT_EQ(accounts::load_accounts()->password, password);
}

TEST_F(Accounts, SameLabelReplacesInPlaceOtherUserAppends) {
  // Typed without a scheme and with the scheme: the same normalised URL.
  write_file(file(),
             R"({"accounts":[{"url":"https://other.example","username":"x","password":"p"}],"active":null})");
  ASSERT_TRUE(login(server_.url(), "admin", "one"));
  ASSERT_TRUE(login(server_.url(), "ops", "two"));
  ASSERT_TRUE(login(server_.url() + "/", "admin", "three"));

  auto saved = accounts::read_accounts_file(file().string());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->accounts, (std::vector<accounts::Account>{{"https://other.example", "x", "p"},
                                                             {server_.url(), "admin", "three"},
                                                             {server_.url(), "ops", "two"}}));
  EXPECT_EQ(saved->active, "admin@" + server_.url());
}

TEST_F(Accounts, WhatLoadsAtStartUp) {
  const std::string one = R"({"url":"https://a.example","username":"u","password":"p"})";
  struct Case {
    std::string text;
    bool active;
  };
  const std::vector<Case> cases = {
      {R"({"accounts":[)" + one + R"(],"active":"u@https://a.example"})", true},
      {R"([[)" + one + R"(],"u@https://a.example"])", true},  // array form
      {R"({"accounts":[)" + one + R"(],"active":"u@https://A.example"})", false},
      {R"({"accounts":[)" + one + R"(]})", false},
      {R"({"active":"u@https://a.example"})", false},
      {R"({"accounts":[)" + one + R"(],"active":"u@https://a.example"})" + "x", false},
      {R"({"accounts":[)" + one, false},
      {R"({"accounts":[)" + one + R"(],"active":"u@https://a.example","active":null})", false},
      {"{\"accounts\":[],\"active\":\"\xFF\"}", false},
  };
  for (const auto& c : cases) {
    write_file(file(), c.text);
    const auto loaded = accounts::load_accounts();
    EXPECT_EQ(loaded.has_value(), c.active) << c.text;
    if (loaded) {
      EXPECT_EQ(*loaded, (accounts::Account{"https://a.example", "u", "p"}));
    }
  }
  ::unsetenv("HOME");
  EXPECT_EQ(accounts::load_accounts(), std::nullopt);
}

TEST_F(Accounts, BrokenFileIsReplacedAndStaleActiveIsReset) {
  write_file(file(), R"({"accounts":[{"url":"https://a.example","username":"u")");
  ASSERT_TRUE(login(server_.url(), "admin", "pw"));
  auto saved = accounts::read_accounts_file(file().string());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->accounts.size(), 1u);

  write_file(file(),
             R"({"accounts":[{"url":"https://a.example","username":"u","password":"p"}],"active":"gone"})");
  ASSERT_TRUE(login(server_.url(), "admin", "pw"));
  saved = accounts::read_accounts_file(file().string());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->accounts.size(), 2u);
  EXPECT_EQ(saved->active, "admin@" + server_.url());
}

TEST_F(Accounts, FailedLoginLeavesTheFileAlone) {
  const std::string before = R"({"accounts":[],"active":null} )";
  write_file(file(), before);
  RecordingServer rejecting;
  rejecting.on("GET", "/api/status", reply(401, ""));
  RecordingServer failing;
  failing.on("GET", "/api/status", reply(500, ""));
  std::string closed_url;
  {
    RecordingServer gone;
    closed_url = gone.url();
  }
  struct Case {
    std::string url, user, pass, error;
  };
  const std::vector<Case> cases = {
      {rejecting.url(), "admin", "bad", "401: credentials rejected — wrong user or password"},
      {failing.url(), "admin", "pw", "/api/status: HTTP 500"},
      {"", "", "", "server URL is required"},
      {server_.url(), "", "pw", "username is required"},
      {server_.url(), "admin", "", "password is required"},
      {"gopher://x", "admin", "pw", "unsupported URL scheme 'gopher'"},
  };
  for (const auto& c : cases) {
    const auto result = login(c.url, c.user, c.pass);
    ASSERT_FALSE(result) << c.url;
    EXPECT_EQ(result.error(), c.error);
  }
  const auto refused = login(closed_url, "admin", "pw");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("connection failed: ")) << refused.error();

  EXPECT_EQ(read_file(file()), before);
  EXPECT_EQ(server_.request_count(), 0u);  // form checks come before the request
}

TEST_F(Accounts, FailedWritesKeepTheOldFile) {
  // The file's place is taken by a folder: the rename fails, the folder stays, nothing is left behind.
  fs::create_directories(file() / "keep");
  auto result = login(server_.url(), "admin", "pw");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("failed to write accounts file: ")) << result.error();
  EXPECT_TRUE(fs::is_directory(file() / "keep"));
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);

  // The folder's place is taken by a file.
  fs::remove_all(home_ / ".orvex");
  write_file(home_ / ".orvex", "");
  result = login(server_.url(), "admin", "pw");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), fmt::format("failed to create {}: File exists", (home_ / ".orvex").string()));

  // Without HOME a working login is still refused, after the server was asked.
  ::unsetenv("HOME");
  result = login(server_.url(), "admin", "pw");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "HOME is not set");
  EXPECT_EQ(server_.request_count(), 3u);
}
