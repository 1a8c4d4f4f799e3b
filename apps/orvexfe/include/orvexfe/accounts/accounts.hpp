#pragma once
// The saved logins: "$HOME/.orvex/accounts.json", the accounts the user has
// signed in with and the label of the active one, and the login that proves
// an account against its server before saving it.
//
// Only a regular file of at most 1 MiB is read, and opening it never blocks
// (a FIFO there is refused, not waited on). What is there is opened once and
// then read or made private through that descriptor, never again by name.
// Anything but a regular file (a FIFO, a device, a folder, a socket) is never
// changed, renamed or replaced: start-up passes it by, and a login fails with
// "accounts file <path> is not a regular file". A regular file that cannot be
// read or decoded is never overwritten: a login first makes it private (mode
// 0600, when it is the user's), then renames it to "<name>.broken-<UTC time>"
// beside itself and says so in its status. A login
// never writes more than is read back: a file that would pass 1 MiB is not
// written, and the login fails with a text that says so. A symbolic link at
// the path is written through: its final target is replaced and the link
// stays. A save replaces only the file it read: when another program has
// put something else at the name by then (another file, a link, a folder),
// that stays, and the save reads again; the second time it fails with
// "failed to write accounts file <file>: another program replaced it during
// the save; nothing was changed". Logins of several processes at once take turns: each
// holds an advisory lock on "<file>.lock" beside the file from its read to its
// rename (the lock file goes when the login is done). A lock held elsewhere
// is waited for up to 10 seconds; then the login fails with "another orvexfe
// is saving accounts: <file>.lock is still locked after 10 s", and a lock
// file that cannot be made or locked (a folder in its place) with "failed to
// lock <file>.lock: <system text>"; the accounts file is not touched.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvexfe/api/http.hpp"

namespace orvexfe::accounts {

struct Account {
  std::string url;  // normalised by login
  std::string username;
  std::string password;  // kept in the clear: the file is private to its owner (mode 0600)

  static constexpr auto json_record();  // the member list, in accounts.cpp
  bool operator==(const Account&) const = default;
};

struct AccountsFile {
  std::vector<Account> accounts;
  std::optional<std::string> active;  // label of the active account

  static constexpr auto json_record();  // the member list, in accounts.cpp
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

// How long a login waits for the lock another process holds.
inline constexpr std::chrono::seconds kLockWait{10};

// The largest accounts file that is read.
inline constexpr size_t kMaxAccountsFileBytes = size_t{1} << 20;

// Why the file at the accounts path cannot be used.
struct ReadFailure {
  bool absent = false;   // nothing is there, so nothing needs keeping
  bool regular = false;  // a regular file is there: the only thing a login ever sets aside
  // For the user: "accounts file {path} is not a regular file", "accounts
  // file {path} cannot be read: {system text}" (when it is not even known
  // what is there), and of a regular file "accounts file is larger than 1
  // MiB", "accounts file cannot be read: {system text}", "accounts file is
  // not valid UTF-8", "accounts file cannot be decoded: {json error}".
  std::string reason;
  bool operator==(const ReadFailure&) const = default;
};

// The file at `path` (links followed) decoded, or why not.
std::expected<AccountsFile, ReadFailure> read_accounts_file(const std::string& path);

// The active account of the file at the accounts path, if any. Never fails, never writes.
std::optional<Account> load_accounts();

// What start-up takes from the accounts file.
struct StartUpAccounts {
  std::optional<Account> active;  // as `load_accounts` gives it
  // The text for a notice when the file cannot be used as a private file:
  // "accounts file {path} is open to other users and could not be made
  // private: {why}", where why is "it belongs to another user" or the
  // system's text, or "accounts file {path} cannot be read: {system text}".
  std::optional<std::string> notice;
  bool operator==(const StartUpAccounts&) const = default;
};

// Run at start-up on the accounts path. The file there (links followed) is
// opened once: a regular file that this user owns and whose mode is not 0600
// is made 0600 through that open, whatever its mode was (one its owner could
// not read included), and its active account is read through it too, so the
// account comes from the file whose mode was checked even when another
// program renames files at the path meanwhile. Anything but a regular file is
// left as it is and gives nothing; an absent file, or one that is private and
// readable, gives no notice. Never writes the file's content.
StartUpAccounts start_up_accounts(const std::string& path);

// The server URL as login stores it: trimmed, scheme "http" or "https" in
// lower case ("https://" when none is given), no trailing "/". Fails with the
// text shown in the login form.
std::expected<std::string, std::string> normalize_url(std::string_view url);

// What a successful login saved.
struct SavedAccount {
  Account account;
  // Set when the old file could not be used and was kept under another name:
  // "{reason}; the old file was kept as {path}".
  std::optional<std::string> status;
  bool operator==(const SavedAccount&) const = default;
};

// Checks the form, proves the credentials with one status request, then
// records the account (replacing the one with the same label) as the active
// one and returns it. Any failure is the text for the login form; the file is
// only written after the server accepted the credentials, and is replaced
// whole (temporary file, then rename) so that a failed write keeps the old one.
std::expected<SavedAccount, std::string> login(std::string url, std::string username, std::string password);
// The same with the HTTP agent's settings given.
std::expected<SavedAccount, std::string> login(std::string url, std::string username, std::string password,
                                               const api::http::AgentConfig& config);

// The file work of a login once the server accepted `account`: read the file at
// `path` (one that is absent counts as empty), add or replace the account, make
// it active, and write the file back in place of the one read, and of nothing
// else. A regular file that is there but unusable is renamed aside as the new
// one takes its place; the result is then the status text that says where it
// went. Anything else there fails the save untouched. Fails with the text for
// the login form, and then the old file is where it was (or, when only the
// last step failed, where the text says).
std::expected<std::optional<std::string>, std::string> save_account(const std::string& path,
                                                                    const Account& account);

}  // namespace orvexfe::accounts
