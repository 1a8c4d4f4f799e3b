#include "orvexfe/accounts/accounts.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "orvexfe/api/client.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace orvexfe::accounts {

namespace {

bool contains_white_space(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto d = text::decode_per_byte(s, i);
    if (text::is_white_space(d.cp)) return true;
    i += d.len;
  }
  return false;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view without_trailing_slashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

std::string system_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Creates `dir` (mode 0700) and its missing ancestors; an existing directory is left as it is.
std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
  }
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int err = errno;
    if (err != EEXIST || !std::filesystem::is_directory(dir, ec)) return std::unexpected(system_text(err));
  }
  return {};
}

// Replaces the file at `path` by `text`: a private temporary file in the same
// folder, written and flushed to disk, then renamed over the old file. On
// failure the old file stays as it was and the temporary file is removed.
std::expected<void, std::string> replace_file(const std::string& path, std::string_view text) {
  std::string tmp = path + ".tmp-XXXXXX";
  const int fd = ::mkstemp(tmp.data());  // mode 0600
  if (fd < 0) return std::unexpected(system_text(errno));
  const auto fail = [&](int err) -> std::expected<void, std::string> {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::unexpected(system_text(err));
  };
  ::fchmod(fd, 0600);
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(system_text(err));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(system_text(err));
  }
  // Make the rename itself durable; a failure here no longer loses anything.
  const std::string dir = std::filesystem::path(path).parent_path().string();
  if (const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> accounts_path() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || !text::valid(home)) return std::unexpected(std::string("HOME is not set"));
  return fmt::format("{}/.orvex/accounts.json", home);
}

std::string account_label(std::string_view username, std::string_view url) {
  return fmt::format("{}@{}", username, url);
}

std::optional<Account> find_by_label(std::vector<Account> accounts, std::string_view label) {
  for (auto& account : accounts)
    if (account_label(account.username, account.url) == label) return std::move(account);
  return std::nullopt;
}

std::string serialize(const AccountsFile& file) { return json::to_text(file, /*pretty=*/true); }

std::optional<AccountsFile> read_accounts_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string text = std::move(buf).str();
  if (!text::valid(text)) return std::nullopt;
  auto file = json::from_text<AccountsFile>(text);
  if (!file) return std::nullopt;
  return std::move(*file);
}

std::optional<Account> load_accounts() {
  const auto path = accounts_path();
  if (!path) return std::nullopt;
  auto file = read_accounts_file(*path);
  if (!file || !file->active) return std::nullopt;
  return find_by_label(std::move(file->accounts), *file->active);
}

std::expected<std::string, std::string> normalize_url(std::string_view typed) {
  const std::string_view url = text::trim(typed);
  if (url.empty()) return std::unexpected(std::string("server URL is required"));
  if (contains_white_space(url)) return std::unexpected(std::string("server URL cannot contain whitespace"));
  if (const auto sep = url.find("://"); sep != std::string_view::npos) {
    const std::string_view scheme = url.substr(0, sep);
    const bool https = ascii_iequals(scheme, "https");
    if (!https && !ascii_iequals(scheme, "http"))
      return std::unexpected(fmt::format("unsupported URL scheme '{}'", scheme));
    const std::string_view rest = without_trailing_slashes(url.substr(sep + 3));
    if (rest.empty()) return std::unexpected(std::string("server URL must include a host"));
    return fmt::format("{}://{}", https ? "https" : "http", rest);
  }
  const std::string_view rest = without_trailing_slashes(url);
  // Only slashes: there is no host to connect to.
  if (rest.empty()) return std::unexpected(std::string("server URL must include a host"));
  return fmt::format("https://{}", rest);
}

std::expected<void, std::string> save_account(const std::string& path, const Account& account) {
  AccountsFile file = read_accounts_file(path).value_or(AccountsFile{});
  const std::string label = account_label(account.username, account.url);
  bool replaced = false;
  for (auto& saved : file.accounts) {
    if (account_label(saved.username, saved.url) == label) {
      saved = account;
      replaced = true;
      break;
    }
  }
  if (!replaced) file.accounts.push_back(account);
  file.active = label;

  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (!dir.empty()) {
    if (auto made = make_private_dir(dir); !made)
      return std::unexpected(fmt::format("failed to create {}: {}", dir.string(), made.error()));
  }
  if (auto written = replace_file(path, serialize(file)); !written)
    return std::unexpected(fmt::format("failed to write accounts file: {}", written.error()));
  return {};
}

std::expected<Account, std::string> login(std::string url, std::string username, std::string password,
                                          const api::http::AgentConfig& config) {
  auto normalized = normalize_url(url);
  if (!normalized) return std::unexpected(std::move(normalized.error()));
  if (username.empty()) return std::unexpected(std::string("username is required"));
  if (password.empty()) return std::unexpected(std::string("password is required"));

  const api::Client client(*normalized, username, password, config);
  if (auto status = client.status(); !status) return std::unexpected(status.error().display());

  Account account{std::move(*normalized), std::move(username), std::move(password)};
  const auto path = accounts_path();
  if (!path) return std::unexpected(path.error());
  if (auto saved = save_account(*path, account); !saved) return std::unexpected(std::move(saved.error()));
  return account;
}

std::expected<Account, std::string> login(std::string url, std::string username, std::string password) {
  return login(std::move(url), std::move(username), std::move(password), api::http::AgentConfig{});
}

}  // namespace orvexfe::accounts
