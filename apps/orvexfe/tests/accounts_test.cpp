// The accounts file and login against a recording server, with HOME pointed
// at a private temporary folder.

#include "orvexfe/accounts/accounts.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "support/lock_holder.hpp"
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

// What lies under `root`, by path relative to it: a regular file's bytes,
// "<folder>", "<fifo>" or "<link {target}>" (links are not followed).
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const fs::path& root) {
  Snapshot out;
  std::vector<fs::path> folders{root};
  while (!folders.empty()) {
    const fs::path folder = folders.back();
    folders.pop_back();
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string key = entry.path().lexically_relative(root).string();
      switch (entry.symlink_status().type()) {
        case fs::file_type::regular:
          out[key] = read_file(entry.path());
          break;
        case fs::file_type::directory:
          out[key] = "<folder>";
          folders.push_back(entry.path());
          break;
        case fs::file_type::fifo:
          out[key] = "<fifo>";
          break;
        case fs::file_type::symlink:
          out[key] = "<link " + fs::read_symlink(entry.path()).string() + ">";
          break;
        default:
          out[key] = "<other>";
          break;
      }
    }
  }
  return out;
}

// The one entry of `dir` that is a kept-aside accounts file, or "".
std::string kept_name(const fs::path& dir) {
  static const std::regex kept(R"(.+\.broken-\d{8}T\d{6}Z)");
  std::string found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, kept)) {
      EXPECT_TRUE(found.empty()) << "kept twice: " << found << ", " << name;
      found = name;
    }
  }
  return found;
}

// Runs `body` in a child process as a user without privileges ("nobody",
// who is given HOME, when the test runs as root) and returns its text; the
// error says why the test cannot run so.
std::expected<std::string, std::string> run_unprivileged(const std::function<std::string()>& body) {
  std::optional<std::pair<uid_t, gid_t>> user;
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("nobody");
    if (pw == nullptr) return std::unexpected(std::string("no user 'nobody' to switch to"));
    user.emplace(pw->pw_uid, pw->pw_gid);
    const fs::path home = std::getenv("HOME");
    if (::lchown(home.c_str(), pw->pw_uid, pw->pw_gid) != 0)
      return std::unexpected(fmt::format("cannot give HOME to 'nobody': {}", std::strerror(errno)));
    for (const auto& entry : fs::recursive_directory_iterator(home))
      if (::lchown(entry.path().c_str(), pw->pw_uid, pw->pw_gid) != 0)
        return std::unexpected(fmt::format("cannot give HOME to 'nobody': {}", std::strerror(errno)));
  }
  int fds[2];
  if (::pipe(fds) != 0) return std::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(fmt::format("fork: {}", std::strerror(errno)));
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->second) != 0 || ::setuid(user->first) != 0))
      out = fmt::format(
          "\x01"
          "cannot switch to user 'nobody': {}",
          std::strerror(errno));
    else
      out = body();
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char chunk[4096];
  for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "the child process failed: " << status;
  if (out.starts_with('\x01')) return std::unexpected(out.substr(1));
  return out;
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

  // A file at the accounts path before a login; with `target`, the accounts
  // path is a relative link to that place under HOME, which holds the file.
  struct KeepCase {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string target;
    std::optional<accounts::Account> startup;  // what start-up picks
    std::optional<std::string> reason;         // set: the file is unusable and kept aside
  };

  Snapshot prepare(const KeepCase& c) {
    fs::create_directories(file().parent_path());
    if (c.target.empty()) {
      c.make(file());
    } else {
      fs::create_directories((home_ / c.target).parent_path());
      c.make(home_ / c.target);
      fs::create_symlink(fs::path("..") / c.target, file());
    }
    return snapshot(home_);
  }

  // After a login as "admin": the file the path leads to holds the saved
  // accounts plus admin, or admin alone beside the unusable file kept byte for
  // byte under its new name; links stay; nothing else changes.
  void check_left_behind(const KeepCase& c, const Snapshot& before,
                         const std::optional<std::string>& status) {
    const std::string target = c.target.empty() ? ".orvex/accounts.json" : c.target;
    const accounts::Account admin{server_.url(), "admin", "pw"};
    accounts::AccountsFile written{{admin}, "admin@" + server_.url()};
    Snapshot want = before;
    if (c.reason) {
      const std::string kept = kept_name((home_ / target).parent_path());
      ASSERT_FALSE(kept.empty());
      const std::string kept_key = (fs::path(target).parent_path() / kept).string();
      EXPECT_EQ(status,
                fmt::format("{}; the old file was kept as {}", *c.reason, (home_ / kept_key).string()));
      EXPECT_EQ(mode_of(home_ / kept_key), 0600u);
      want.clear();
      for (const auto& [key, value] : before) {
        if (key == target || key.starts_with(target + "/"))
          want[kept_key + key.substr(target.size())] = value;
        else
          want[key] = value;
      }
    } else {
      EXPECT_EQ(status, std::nullopt);
      written.accounts.insert(written.accounts.begin(), *c.startup);
    }
    want[target] = accounts::serialize(written);
    EXPECT_EQ(snapshot(home_), want);
    EXPECT_EQ(mode_of(home_ / target), 0600u);
    EXPECT_EQ(accounts::load_accounts(), admin);
  }

  // Start-up and a login with something that is not a regular file at
  // `target` under HOME, made by `make` and opened to others (what start-up
  // would make private), reached through a link at the accounts path unless
  // it is the accounts path: start-up passes it by, the login fails naming
  // it, and nothing under HOME changes, its type and mode included.
  void check_left_alone(const std::string& target, const std::function<void(const fs::path&)>& make) {
    const fs::path at = home_ / target;
    fs::create_directories(at.parent_path());
    fs::create_directories(file().parent_path());
    make(at);
    ASSERT_EQ(::chmod(at.c_str(), 0644), 0);
    if (at != file()) fs::create_symlink(fs::path("..") / target, file());
    struct stat before {};
    ASSERT_EQ(::lstat(at.c_str(), &before), 0);
    const Snapshot files = snapshot(home_);
    const auto unchanged = [&](std::string_view when) {
      SCOPED_TRACE(when);
      struct stat now {};
      ASSERT_EQ(::lstat(at.c_str(), &now), 0);
      EXPECT_EQ(now.st_mode, before.st_mode);  // type and permissions
      EXPECT_EQ(now.st_ino, before.st_ino);
      EXPECT_EQ(now.st_rdev, before.st_rdev);
      EXPECT_EQ(snapshot(home_), files);
    };

    EXPECT_EQ(accounts::start_up_accounts(file().string()), accounts::StartUpAccounts{});
    EXPECT_EQ(accounts::load_accounts(), std::nullopt);
    unchanged("after start-up");
    const auto result = login(server_.url(), "admin", "pw");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), fmt::format("accounts file {} is not a regular file",
                                          (at == file() ? at : fs::canonical(at)).string()));
    unchanged("after the login");
  }

  std::expected<accounts::SavedAccount, std::string> login(std::string url, std::string user,
                                                           std::string pass) {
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
  const auto saved = login(server_.url() + "//", "admin", "s3cret");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (accounts::SavedAccount{{server_.url(), "admin", "s3cret"}, std::nullopt}));
  const accounts::Account& account = saved->account;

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
  EXPECT_EQ(accounts::load_accounts(), account);

  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/api/status");
  EXPECT_EQ(requests[0].header("Authorization"), "Basic YWRtaW46czNjcmV0");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Accounts, StringsAreEscapedAndNamesKeptAsTyped) {
  const std::string password = "q\"b\\s\b\t\n\f\r\x01\x1fé€";
  const auto saved = login(server_.url(), " bob ", password);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->account.username, " bob ");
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
  // A link into a folder that does not exist: neither the lock file nor the
  // temporary file can be made beside the target, and the link stays as it was.
  fs::create_directories(file().parent_path());
  fs::create_symlink("../missing/accounts.json", file());
  auto result = login(server_.url(), "admin", "pw");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), fmt::format("failed to lock {}: No such file or directory",
                                        (home_ / "missing" / "accounts.json.lock").string()));
  EXPECT_EQ(snapshot(home_),
            (Snapshot{{".orvex", "<folder>"}, {".orvex/accounts.json", "<link ../missing/accounts.json>"}}));

  // A loop of links is refused before anything is written.
  fs::remove(file());
  fs::create_symlink("accounts.json", file());
  EXPECT_EQ(accounts::load_accounts(), std::nullopt);
  result = login(server_.url(), "admin", "pw");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), fmt::format("failed to write accounts file {}: Too many levels of symbolic links",
                                        file().string()));
  EXPECT_EQ(snapshot(home_),
            (Snapshot{{".orvex", "<folder>"}, {".orvex/accounts.json", "<link accounts.json>"}}));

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
  EXPECT_EQ(server_.request_count(), 4u);
}

TEST_F(Accounts, UnusableFilesAreKeptAside) {
  const accounts::Account saved_u{"https://a.example", "u", "p"};
  const std::string valid =
      R"({"accounts":[{"url":"https://a.example","username":"u","password":"p"}],"active":"u@https://a.example"})";
  const auto padded = [&](size_t size) { return valid + std::string(size - valid.size(), ' '); };
  const auto put = [&](std::string text) {
    return [text = std::move(text)](const fs::path& at) { write_file(at, text); };
  };
  const auto decode = [](std::string what) { return "accounts file cannot be decoded: " + what; };
  const std::vector<KeepCase> cases = {
      {"valid", put(valid), "", saved_u, std::nullopt},
      {"exactly 1 MiB", put(padded(accounts::kMaxAccountsFileBytes)), "", saved_u, std::nullopt},
      {"truncated", put(valid.substr(0, 40)), "", std::nullopt,
       decode("EOF while parsing a value at line 1 column 40")},
      {"byte-order mark", put("\xEF\xBB\xBF" + valid), "", std::nullopt,
       decode("expected value at line 1 column 1")},
      {"Latin-1 byte",
       put(R"({"accounts":[{"url":"https://a.example","username":"u","password":"p)"
           "\xE9"
           R"("}],"active":null})"),
       "", std::nullopt, "accounts file is not valid UTF-8"},
      {"missing key",
       put(R"({"accounts":[{"url":"https://a.example","username":"u"}],"active":"u@https://a.example"})"), "",
       std::nullopt, decode("missing field `password` at line 1 column 55")},
      {"duplicate key", put(R"({"accounts":[],"accounts":[],"active":null})"), "", std::nullopt,
       decode("duplicate field `accounts` at line 1 column 25")},
      {"trailing comma", put(R"({"accounts":[],"active":null,})"), "", std::nullopt,
       decode("trailing comma at line 1 column 30")},
      {"2 MiB", put(padded(2 * accounts::kMaxAccountsFileBytes)), "", std::nullopt,
       "accounts file is larger than 1 MiB"},
      {"link to a valid file", put(valid), "dotfiles/orvex.json", saved_u, std::nullopt},
      {"link to a broken file", put("{"), "dotfiles/orvex.json", std::nullopt,
       decode("EOF while parsing an object at line 1 column 1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot before = prepare(c);
    EXPECT_EQ(accounts::load_accounts(), c.startup);  // none: start-up shows the login page
    const auto result = login(server_.url(), "admin", "pw");
    ASSERT_TRUE(result) << result.error();
    check_left_behind(c, before, result->status);
    fs::remove_all(home_ / ".orvex");
    fs::remove_all(home_ / "dotfiles");
  }
}

TEST_F(Accounts, NonRegularTargetsAreLeftAlone) {
  const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
  const auto socket = [](const fs::path& at) {
    // A socket cannot be opened at all: what it is shows only without opening it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(at.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, at.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  };
  const struct {
    const char* name;
    std::string target;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"FIFO at the path", ".orvex/accounts.json", fifo},
      {"link to a FIFO", "dotfiles/fifo", fifo},
      {"link to a folder", "dotfiles/folder", [](const fs::path& at) { write_file(at / "keep", "x"); }},
      {"link to a socket", "dotfiles/socket", socket},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    check_left_alone(c.target, c.make);
    fs::remove_all(home_ / ".orvex");
    fs::remove_all(home_ / "dotfiles");
  }
}

// A copy of the zero device, made in the test's own folder when the test may.
TEST_F(Accounts, ADeviceNodeIsLeftAlone) {
  const fs::path node = home_ / "dotfiles" / "zero";
  fs::create_directories(node.parent_path());
  if (::mknod(node.c_str(), S_IFCHR | 0644, ::makedev(1, 5)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  check_left_alone("dotfiles/zero", [](const fs::path&) {});
}

// A save never writes more than is read back: one byte over 1 MiB fails and
// leaves the file as it was, byte for byte; exactly 1 MiB is written and read.
TEST_F(Accounts, ASaveOverTheReadLimitFailsAndKeepsTheFile) {
  const accounts::Account admin{"http://127.0.0.1:1", "admin", "pw"};
  const auto saved_before = [](std::size_t password) {
    return accounts::Account{"https://a.example", "u", std::string(password, 'x')};
  };
  const auto saved_size = [&](std::size_t password) {
    return accounts::serialize({{saved_before(password), admin}, "admin@" + admin.url}).size();
  };
  const std::size_t fits = accounts::kMaxAccountsFileBytes - saved_size(0);
  for (const std::size_t password : {fits, fits + 1}) {
    SCOPED_TRACE(password - fits);
    const std::string before = accounts::serialize({{saved_before(password)}, std::nullopt});
    write_file(file(), before);
    const auto saved = accounts::save_account(file().string(), admin);
    if (password == fits) {
      ASSERT_TRUE(saved) << saved.error();
      EXPECT_EQ(fs::file_size(file()), accounts::kMaxAccountsFileBytes);
      EXPECT_EQ(accounts::load_accounts(), admin);
    } else {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), fmt::format("failed to write accounts file {}: it would be larger than 1 MiB, "
                                           "the most that is read back",
                                           file().string()));
      EXPECT_EQ(snapshot(file().parent_path()), (Snapshot{{"accounts.json", before}}));
    }
  }
}

// As a user without privileges, whatever the mode of the user's own file
// (its owner cannot read the first two): start-up makes it 0600 and its
// account is used; a broken one that a login finds is set aside as 0600.
TEST_F(Accounts, TheUsersOwnFileIsMadePrivateWhateverItsMode) {
  const std::string valid =
      R"({"accounts":[{"url":"https://a.example","username":"u","password":"p"}],"active":"u@https://a.example"})";
  const auto mode_text = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? fmt::format("{:o}", st.st_mode & 07777) : std::string("none");
  };
  for (const unsigned mode : {0044u, 0004u, 0640u, 0600u}) {
    SCOPED_TRACE(fmt::format("mode {:o}", mode));
    write_file(file(), valid);
    fs::permissions(file(), static_cast<fs::perms>(mode));
    auto out = run_unprivileged([&] {
      const auto [active, notice] = accounts::start_up_accounts(file().string());
      return fmt::format("{} {} {}", notice.value_or("no notice"), mode_text(file()),
                         active ? active->username : "no account");
    });
    if (!out) GTEST_SKIP() << out.error();
    EXPECT_EQ(*out, "no notice 600 u");
    fs::remove_all(file().parent_path());

    write_file(file(), "{");
    fs::permissions(file(), static_cast<fs::perms>(mode));
    out = run_unprivileged([&] {
      const auto saved = accounts::save_account(file().string(), {server_.url(), "admin", "pw"});
      if (!saved) return "error " + saved.error();
      const std::string kept = kept_name(file().parent_path());
      return fmt::format("{} {}", kept.empty() ? "nothing kept" : "kept",
                         mode_text(file().parent_path() / kept));
    });
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, "kept 600");
    fs::remove_all(file().parent_path());
  }
}

// A file start-up cannot read, the user's own or not, is named for the login form.
TEST_F(Accounts, StartUpNamesAFileItCannotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file can only be made by root";
  // Outside HOME, which the unprivileged user is given.
  char tmpl[] = "/tmp/orvexfe-root-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path folder = tmpl;
  fs::permissions(folder, static_cast<fs::perms>(0755));
  const fs::path other = folder / "accounts.json";
  write_file(other, R"({"accounts":[],"active":null})");
  fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
  const auto out = run_unprivileged(
      [&] { return accounts::start_up_accounts(other.string()).notice.value_or("no notice"); });
  fs::remove_all(folder);
  if (!out) GTEST_SKIP() << out.error();
  EXPECT_EQ(*out, fmt::format("accounts file {} cannot be read: Permission denied", other.string()));
}

// A folder its owner cannot write to: the write fails and the old file stays.
TEST_F(Accounts, FailedWriteAsOwnerKeepsTheFile) {
  const std::string valid = R"({"accounts":[],"active":null})";
  write_file(file(), valid);
  fs::permissions(file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  const Snapshot before = snapshot(home_);
  const auto out = run_unprivileged([&] {
    const auto saved = accounts::save_account(file().string(), {server_.url(), "admin", "pw"});
    return saved ? std::string("saved") : saved.error();
  });
  if (!out) GTEST_SKIP() << out.error();
  EXPECT_EQ(*out, fmt::format("failed to lock {}.lock: Permission denied", file().string()));
  EXPECT_EQ(snapshot(home_), before);
  fs::permissions(file().parent_path(), fs::perms::owner_all);
}

// Two logins over broken files, most likely within one second: both old files stay.
TEST_F(Accounts, KeptFilesNeverReplaceEachOther) {
  for (const char* text : {"{1", "{2"}) {
    write_file(file(), text);
    const auto result = login(server_.url(), "admin", "pw");
    ASSERT_TRUE(result) << result.error();
    ASSERT_TRUE(result->status);
  }
  std::multiset<std::string> kept;
  for (const auto& [name, text] : snapshot(file().parent_path()))
    if (name.starts_with("accounts.json.broken-")) kept.insert(text);
  EXPECT_EQ(kept, (std::multiset<std::string>{"{1", "{2"}));
}

// Two processes saving at the same time on one home: every account of both
// ends in the file, and no lock file is left.
TEST_F(Accounts, ConcurrentLoginsFromTwoProcessesAllEndInTheFile) {
  constexpr int kRounds = 12;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (const char* who : {"a", "b"}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char byte;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      bool all = true;
      for (int i = 0; i < kRounds; ++i)
        all =
            accounts::save_account(file().string(), {"http://127.0.0.1:1", fmt::format("{}{}", who, i), "pw"})
                .has_value() &&
            all;
      ::_exit(all ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // both start at once
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const auto saved = accounts::read_accounts_file(file().string());
  ASSERT_TRUE(saved) << saved.error().reason;
  std::set<std::string> names;
  for (const auto& account : saved->accounts) names.insert(account.username);
  std::set<std::string> want;
  for (const char* who : {"a", "b"})
    for (int i = 0; i < kRounds; ++i) want.insert(fmt::format("{}{}", who, i));
  EXPECT_EQ(names, want);
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

// The lock of another process that does not let go, or a folder where the
// lock file goes: the save fails with a text that names the lock file, and the
// accounts file stays byte for byte. The wait for the lock ends after 10 s.
TEST_F(Accounts, ALockThatCannotBeTakenFailsTheSaveAndKeepsTheFile) {
  const std::string valid =
      R"({"accounts":[{"url":"https://a.example","username":"u","password":"p"}],"active":"u@https://a.example"})";
  write_file(file(), valid);
  const std::string lock = file().string() + ".lock";

  fs::create_directory(lock);
  auto result = login(server_.url(), "admin", "pw");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), fmt::format("failed to lock {}: Is a directory", lock));
  EXPECT_EQ(read_file(file()), valid);
  fs::remove(lock);

  {
    const orvexfe::testkit::LockHolder other(lock);
    ASSERT_TRUE(other.holding());
    result = login(server_.url(), "admin", "pw");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              fmt::format("another orvexfe is saving accounts: {} is still locked after 10 s", lock));
    EXPECT_EQ(read_file(file()), valid);
  }
  // Once the other process has let go, the next save goes through.
  result = login(server_.url(), "admin", "pw");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(accounts::load_accounts(), (accounts::Account{server_.url(), "admin", "pw"}));
}

// At start-up a file others may read or write is made private when it is the
// user's own; one of another user stays and the notice says why.
TEST_F(Accounts, StartUpMakesAnOpenFilePrivateOrSaysWhyNot) {
  const std::string valid = R"({"accounts":[],"active":null})";
  for (const unsigned mode : {0644u, 0602u, 0660u, 0600u, 0400u}) {
    write_file(file(), valid);
    fs::permissions(file(), static_cast<fs::perms>(mode));
    EXPECT_EQ(accounts::start_up_accounts(file().string()).notice, std::nullopt) << std::oct << mode;
    EXPECT_EQ(mode_of(file()), 0600u) << std::oct << mode;
    fs::remove(file());
  }
  EXPECT_EQ(accounts::start_up_accounts(file().string()), accounts::StartUpAccounts{});  // absent

  // Another user's file (the test runs as root, or the file is given to root).
  write_file(file(), valid);
  fs::permissions(file(), static_cast<fs::perms>(0644));
  const passwd* other = ::geteuid() == 0 ? ::getpwnam("nobody") : ::getpwuid(0);
  if (other == nullptr || ::chown(file().c_str(), other->pw_uid, other->pw_gid) != 0)
    GTEST_SKIP() << "cannot give the file to another user";
  EXPECT_EQ(
      accounts::start_up_accounts(file().string()).notice,
      fmt::format("accounts file {} is open to other users and could not be made private: it belongs to "
                  "another user",
                  file().string()));
  EXPECT_EQ(mode_of(file()), 0644u);
}

namespace {

// Exchanges two names in a folder, over and over without pause, until it is
// dropped: what another program renaming files there would do at its worst.
class NameSwapper {
 public:
  NameSwapper(fs::path a, fs::path b) : a_(std::move(a)), b_(std::move(b)) {
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed))
        if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
    });
  }
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;
  ~NameSwapper() { stop(); }
  // The number of swaps made so far.
  int swaps() const { return swaps_.load(std::memory_order_relaxed); }
  // Stops swapping; the number of swaps made.
  int stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return swaps();
  }

 private:
  fs::path a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<int> swaps_{0};
  std::thread thread_;
};

// The accounts path is swapped again and again with a link to a second
// accounts file elsewhere under HOME.
class AccountsSwapped : public Accounts {
 protected:
  const accounts::Account a_{"https://a.example", "a", "pa"};
  const accounts::Account b_{"https://b.example", "b", "pb"};
  const std::string text_a_ = accounts::serialize({{a_}, "a@https://a.example"});
  const std::string text_b_ = accounts::serialize({{b_}, "b@https://b.example"});

  fs::path swap() const { return file().parent_path() / "swap"; }
  fs::path other() const { return home_ / "other" / "accounts.json"; }
  static constexpr const char* kLink = "../other/accounts.json";

  // The file at the accounts path, the second file, both open to others,
  // and the link beside the accounts path.
  void lay_out() {
    fs::remove_all(home_ / ".orvex");
    fs::remove_all(home_ / "other");
    write_file(file(), text_a_);
    write_file(other(), text_b_);
    fs::permissions(file(), static_cast<fs::perms>(0644));
    fs::permissions(other(), static_cast<fs::perms>(0644));
    fs::create_symlink(kLink, swap());
  }
};

}  // namespace

// Start-up under the swaps: the account it uses comes from the file it made
// private, and neither file's content changes.
TEST_F(AccountsSwapped, StartUpUsesTheFileItMadePrivate) {
  lay_out();
  // Both files held by what they are, wherever their names go.
  const int held_a = ::open(file().c_str(), O_PATH | O_CLOEXEC);
  const int held_b = ::open(other().c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(held_a, 0);
  ASSERT_GE(held_b, 0);
  const auto by_fd = [](int held) { return fs::path(fmt::format("/proc/self/fd/{}", held)); };
  std::map<std::string, int> used;
  NameSwapper swapper(file(), swap());
  // A loaded machine may not run the swapper at first: the rounds go on
  // until it has swapped at least once while they ran.
  for (int round = 0; round < 300 || swapper.swaps() == 0; ++round) {
    ASSERT_EQ(::chmod(by_fd(held_a).c_str(), 0644), 0);
    ASSERT_EQ(::chmod(by_fd(held_b).c_str(), 0644), 0);
    const auto got = accounts::start_up_accounts(file().string());
    ASSERT_TRUE(got.active) << "round " << round;
    EXPECT_EQ(got.notice, std::nullopt);
    const bool from_a = *got.active == a_;
    ASSERT_TRUE(from_a || *got.active == b_);
    ++used[got.active->username];
    ASSERT_EQ(mode_of(by_fd(from_a ? held_a : held_b)), 0600u)
        << "round " << round << ": the account came from a file left open to others";
  }
  const int swaps = swapper.stop();
  EXPECT_EQ(read_file(by_fd(held_a)), text_a_);
  EXPECT_EQ(read_file(by_fd(held_b)), text_b_);
  ::close(held_a);
  ::close(held_b);
  RecordProperty("accounts_used", fmt::format("a {} b {} in {} swaps", used["a"], used["b"], swaps));
}

// Saves under the swaps: each replaces only the file it read, or fails
// saying the file was replaced; no file is lost, the link stays a link, and
// nothing is left beside them.
TEST_F(AccountsSwapped, ASaveReplacesOnlyTheFileItRead) {
  const accounts::Account admin{"http://127.0.0.1:1", "admin", "pw"};
  const std::string label = "admin@http://127.0.0.1:1";
  const std::string saved_a = accounts::serialize({{a_, admin}, label});
  const std::string saved_b = accounts::serialize({{b_, admin}, label});
  std::map<std::string, int> outcomes;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    lay_out();
    NameSwapper swapper(file(), swap());
    const auto saved = accounts::save_account(file().string(), admin);
    swapper.stop();

    // Whichever of the two names holds the link, the other holds the first file.
    const Snapshot now = snapshot(home_);
    const std::string link = fmt::format("<link {}>", kLink);
    ASSERT_EQ(now.size(), 5u) << ::testing::PrintToString(now);  // two folders, two names, the second file
    const bool swapped = now.at(".orvex/accounts.json") == link;
    const std::string first = now.at(swapped ? ".orvex/swap" : ".orvex/accounts.json");
    EXPECT_EQ(now.at(swapped ? ".orvex/accounts.json" : ".orvex/swap"), link);
    const std::string second = now.at("other/accounts.json");
    if (saved) {
      EXPECT_EQ(*saved, std::nullopt);
      const bool into_first = first == saved_a;
      EXPECT_TRUE(into_first ? second == text_b_ : first == text_a_ && second == saved_b);
      ++outcomes[into_first ? "saved into the first file" : "saved through the link"];
    } else {
      EXPECT_TRUE(
          saved.error().ends_with(": another program replaced it during the save; nothing was changed"))
          << saved.error();
      EXPECT_EQ(first, text_a_);
      EXPECT_EQ(second, text_b_);
      ++outcomes["refused"];
    }
  }
  RecordProperty("outcomes", ::testing::PrintToString(outcomes));
}
