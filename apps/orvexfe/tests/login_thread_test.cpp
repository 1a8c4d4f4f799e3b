// Login attempts on their own thread, and the list fields of the forms.

#include "orvexfe/pages/spawn_login.hpp"
#include "orvexfe/pages/split_list.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/recording_server.hpp"

namespace pages = orvexfe::pages;
using namespace std::chrono_literals;
using orvexfe::testkit::RecordingServer;
using orvexfe::testkit::reply;

TEST(LoginThread, ResultComesBackOnTheChannel) {
  char tmpl[] = "/tmp/orvexfe-login-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  ::setenv("HOME", tmpl, 1);
  RecordingServer server;
  server.on("GET", "/api/status", reply(200, R"({"services":[],"total":0,"running":0})"));

  // The user name arrives trimmed; URL and password as typed. The status
  // that tells where an unreadable accounts file went comes along.
  std::filesystem::create_directories(std::filesystem::path(tmpl) / ".orvex");
  std::ofstream(std::filesystem::path(tmpl) / ".orvex" / "accounts.json") << "{";
  auto rx = pages::login::spawn_login(" " + server.url() + "/ ", "\u00A0 admin\t", " pw ",
                                      orvexfe::testkit::direct());
  auto result = rx.recv_timeout(20s);
  ASSERT_TRUE(result);
  ASSERT_TRUE(*result) << result->error();
  EXPECT_EQ((*result)->account, (orvexfe::accounts::Account{server.url(), "admin", " pw "}));
  ASSERT_TRUE((*result)->status);
  EXPECT_TRUE((*result)->status->starts_with("accounts file cannot be decoded: ")) << *(*result)->status;
  EXPECT_EQ(rx.recv_timeout(5s).error(),
            chan::RecvError::Disconnected);  // one result, then the thread is gone

  // Failures are texts; a name of white space only is no name.
  rx = pages::login::spawn_login(server.url(), " \t ", "pw", orvexfe::testkit::direct());
  result = rx.recv_timeout(20s);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::unexpected(std::string("username is required")));
  EXPECT_EQ(server.request_count(), 1u);

  // A receiver dropped before the result arrives does not hold the thread up.
  { auto dropped = pages::login::spawn_login("", "admin", "pw", orvexfe::testkit::direct()); }
  std::this_thread::sleep_for(50ms);

  if (old_home != nullptr)
    ::setenv("HOME", saved_home.c_str(), 1);
  else
    ::unsetenv("HOME");
  std::filesystem::remove_all(tmpl);
}

TEST(SplitList, CommasAndSpaces) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" ,, , ", {}},
      {"a.example, b.example c", {"a.example", "b.example", "c"}},
      {"\tx\t,y\u00A0", {"x", "y"}},
      {"one", {"one"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pages::split_list(c.text), c.want) << c.text;
}
