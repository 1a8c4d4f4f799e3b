#pragma once
// The saved logins: "$HOME/.orvex/accounts.json", the accounts the user has
// signed in with and the label of the active one, and the login that proves
// an account against its server before saving it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/decode.hpp"
#include "orvexfe/api/http.hpp"

namespace orvexfe::accounts {

struct Account {
  std::string url;  // normalised by login
  std::string username;
  std::string password;  // kept in the clear: the file is private to its owner (mode 0600)

  static constexpr auto json_record() {
    return json::record("Account", json::required("url", &Account::url),
                        json::required("username", &Account::username),
                        json::required("password", &Account::password));
  }
  bool operator==(const Account&) const = default;
};

struct AccountsFile {
  std::vector<Account> accounts;
  std::optional<std::string> active;  // label of the active account

  static constexpr auto json_record() {
    return json::record("AccountsFile", json::required("accounts", &AccountsFile::accounts),
                        json::optional("active", &AccountsFile::active));
  }
  bool operator==(const AccountsFile&) const = default;
};

// "$HOME/.orvex/accounts.json", or "HOME is not set" when HOME is unset or not UTF-8.
std::expected<std::string, std::string> accounts_path();

// "{user}@{url}": what identifies an account, compared byte for byte.
std::string account_label(std::string_view username, std::string_view url);

// The first account whose label is `label`.
std::optional<Account> find_by_label(std::vector<Account> accounts, std::string_view label);

// The file's text as login writes it: two-space indentation, no final line feed.
std::string serialize(const AccountsFile& file);

// The file at `path` decoded; none when it is missing, unreadable, not UTF-8
// or not an accounts file.
std::optional<AccountsFile> read_accounts_file(const std::string& path);

// The active account of the file at the accounts path, if any. Never fails, never writes.
std::optional<Account> load_accounts();

// The server URL as login stores it: trimmed, scheme "http" or "https" in
// lower case ("https://" when none is given), no trailing "/". Fails with the
// text shown in the login form.
std::expected<std::string, std::string> normalize_url(std::string_view url);

// Checks the form, proves the credentials with one status request, then
// records the account (replacing the one with the same label) as the active
// one and returns it. Any failure is the text for the login form; the file is
// only written after the server accepted the credentials, and is replaced
// whole (temporary file, then rename) so that a failed write keeps the old one.
std::expected<Account, std::string> login(std::string url, std::string username, std::string password);
// The same with the HTTP agent's settings given.
std::expected<Account, std::string> login(std::string url, std::string username, std::string password,
                                          const api::http::AgentConfig& config);

// The file work of a login once the server accepted `account`: read the file at
// `path` (a broken one counts as empty), add or replace the account, make it
// active, and write the file back in place of the old one.
std::expected<void, std::string> save_account(const std::string& path, const Account& account);

}  // namespace orvexfe::accounts
