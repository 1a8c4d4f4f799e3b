#include "orvexfe/accounts/accounts.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "json/decode.hpp"
#include "orvexfe/api/client.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace orvexfe::accounts {

constexpr auto Account::json_record() {
  return json::record("Account", json::required("url", &Account::url),
                      json::required("username", &Account::username),
                      json::required("password", &Account::password));
}

constexpr auto AccountsFile::json_record() {
  return json::record("AccountsFile", json::required("accounts", &AccountsFile::accounts),
                      json::optional("active", &AccountsFile::active));
}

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

// Which file a name stood for: its device and inode.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// What stands at `path` now, links not followed; none when nothing does.
std::optional<Identity> identity_at(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

// A private file beside `path`, written and flushed to disk.
struct TempFile {
  std::string name;
  Identity identity;
};

// Writes `text` to a new private file beside `path`. On failure nothing is left behind.
std::expected<TempFile, std::string> write_temp_beside(const std::string& path, std::string_view text) {
  TempFile tmp{path + ".tmp-XXXXXX", {}};
  const int fd = ::mkstemp(tmp.name.data());  // mode 0600
  if (fd < 0) return std::unexpected(system_text(errno));
  const auto fail = [&](int err) -> std::expected<TempFile, std::string> {
    ::close(fd);
    ::unlink(tmp.name.c_str());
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
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  tmp.identity = identity_of(st);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.name.c_str());
    return std::unexpected(system_text(err));
  }
  return tmp;
}

// Makes a rename in the folder of `path` durable; a failure here loses nothing.
void sync_folder_of(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  if (const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Renames the file at `from` to "{path}.broken-{UTC time}" (with "-2", "-3"...
// after it when that name is taken) and returns the new name. Nothing that is
// already there is ever replaced; a file system without the no-replace rename
// gives its error and the file stays where it was.
std::expected<std::string, std::string> keep_aside(const std::string& from, const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = fmt::format("{}.broken-{}", path, stamp);
  for (int n = 1;; ++n) {
    const std::string kept = n == 1 ? base : fmt::format("{}-{}", base, n);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) {
      sync_folder_of(path);
      return kept;
    }
    if (errno != EEXIST || n >= 1000) return std::unexpected(system_text(errno));
  }
}

// How putting the new file in place went.
struct Placed {
  bool changed = false;             // something other than what was read stood at the name: nothing moved
  std::optional<std::string> kept;  // where the old file went, when it was kept aside
};

// Puts the written file `tmp` at `target` in place of `read`, the file read
// there (none: nothing was there), which is then kept aside as broken when
// `keep` is set, else removed. Whatever else stands at the name by then (a
// file, a link, a folder) is never replaced: the result says so, with
// everything where it was and `tmp` gone. The names are exchanged in one
// step and the file that came out is checked; only on a file system without
// the exchange is the name checked before a plain rename. An error is the
// text for the login form: `tmp` is then gone, and the old file where the
// text says.
std::expected<Placed, std::string> put_in_place(const TempFile& tmp, const std::string& target,
                                                std::optional<Identity> read, bool keep) {
  const auto unsupported = [](int err) { return err == EINVAL || err == ENOSYS; };
  const auto drop_tmp = [&] { ::unlink(tmp.name.c_str()); };
  const auto failed = [&](int err) -> std::expected<Placed, std::string> {
    drop_tmp();
    return std::unexpected(fmt::format("failed to write accounts file {}: {}", target, system_text(err)));
  };
  const auto changed = [&] {
    drop_tmp();
    return Placed{.changed = true, .kept = std::nullopt};
  };
  const auto not_kept = [&](const std::string& why) {
    return fmt::format("failed to keep the unusable accounts file {}: {}", target, why);
  };

  if (!read) {
    if (::renameat2(AT_FDCWD, tmp.name.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
      return Placed{};
    if (errno == EEXIST) return changed();
    if (!unsupported(errno)) return failed(errno);
    // A second name for the file cannot be made where the name is taken, as the rename above.
    if (::link(tmp.name.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) return changed();
      return failed(errno);
    }
    drop_tmp();
    return Placed{};
  }

  if (::renameat2(AT_FDCWD, tmp.name.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
    const int err = errno;
    if (err == ENOENT) return changed();  // nothing at the name any more
    if (!unsupported(err)) return failed(err);
    if (identity_at(target) != read) return changed();
    Placed placed;
    if (keep) {
      auto kept = keep_aside(target, target);
      if (!kept) {
        drop_tmp();
        return std::unexpected(not_kept(kept.error()));
      }
      placed.kept = std::move(*kept);
    }
    if (::rename(tmp.name.c_str(), target.c_str()) != 0) {
      const int rename_err = errno;
      drop_tmp();
      std::string text = fmt::format("failed to write accounts file {}: {}", target, system_text(rename_err));
      if (placed.kept) text += fmt::format("; the old file was kept as {}", *placed.kept);
      return std::unexpected(std::move(text));
    }
    return placed;
  }
  // The new file stands at the name; what stood there is now at the temporary name.
  if (identity_at(tmp.name) == read) {
    Placed placed;
    if (!keep) {
      drop_tmp();
      return placed;
    }
    auto kept = keep_aside(tmp.name, target);
    if (!kept) return std::unexpected(fmt::format("{}; it is now {}", not_kept(kept.error()), tmp.name));
    placed.kept = std::move(*kept);
    return placed;
  }
  // Something else stood there: it goes back, by exchanging again until the
  // new file comes out. Another program that goes on renaming there may have
  // moved the new file to a name of its own meanwhile, and moves it back
  // later: it is waited for, up to about 100 ms. Once the new file comes
  // out, the names hold what they held, in an order that program could have
  // made.
  for (int tries = 0; tries < 100; ++tries) {
    if (::renameat2(AT_FDCWD, tmp.name.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) break;
    if (identity_at(tmp.name) == tmp.identity) return changed();
    ::poll(nullptr, 0, 1);
  }
  return std::unexpected(fmt::format(
      "failed to write accounts file {}: another program replaced it during the save; what stood there is "
      "now {}",
      target, tmp.name));
}

// Where a write to `path` lands: `path` itself, or the end of its chain of
// symbolic links (which need not exist yet).
std::expected<std::string, std::string> final_target(std::string path) {
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    // No longer a link: another program renamed something there since the look.
    if (ec == std::errc::invalid_argument) continue;
    if (ec) return std::unexpected(ec.message());
    const std::filesystem::path next = to.is_absolute() ? to : std::filesystem::path(path).parent_path() / to;
    // The folders on the way resolved, so that the path shown to the user is plain.
    const std::filesystem::path plain = std::filesystem::weakly_canonical(next, ec);
    path = (ec ? next : plain).string();
  }
  return std::unexpected(system_text(ELOOP));
}

// Holds the advisory lock that serialises the logins of all processes on one
// accounts file: an exclusive lock on "{file}.lock" beside it. The lock file
// is removed before the lock is let go, so a process that locked a file which
// is no longer at that name (removed by the holder before it) tries again.
// A lock another process holds is waited for up to kLockWait.
class AccountsLock {
 public:
  static std::expected<AccountsLock, std::string> take(const std::string& file) {
    AccountsLock lock;
    lock.path_ = file + ".lock";
    const auto failed = [&](int err) {
      return std::unexpected(fmt::format("failed to lock {}: {}", lock.path_, system_text(err)));
    };
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
      const int fd = ::open(lock.path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd < 0) return failed(errno);
      // The holder is asked again every 50 ms: a lock cannot be waited for with a time limit.
      for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
          ::close(fd);
          return failed(err);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
          ::close(fd);
          return std::unexpected(
              fmt::format("another orvexfe is saving accounts: {} is still locked after {} s", lock.path_,
                          kLockWait.count()));
        }
        ::poll(nullptr, 0, 50);
      }
      struct stat held {
      }, named{};
      if (::fstat(fd, &held) == 0 && ::lstat(lock.path_.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
        lock.fd_ = fd;
        return lock;
      }
      ::close(fd);
    }
  }
  AccountsLock(AccountsLock&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
  AccountsLock& operator=(AccountsLock&&) = delete;
  ~AccountsLock() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
  }

 private:
  AccountsLock() = default;
  std::string path_;
  int fd_ = -1;
};

// What is at a path, held by a descriptor that reads nothing, so that
// opening a FIFO or a device cannot block or act on it. What it is, its mode
// change and its reading go through that one descriptor (a regular file is
// opened for reading through /proc/self/fd, which reaches the very file the
// descriptor holds, and is checked to be it), never again through the path,
// which may lead elsewhere by then.
class OpenedFile {
 public:
  enum class Mode { AsItIs, MakePrivate };
  // `Follow` opens what the path's links lead to; `NoFollow` a link itself,
  // which is then not a regular file.
  enum class Links { Follow, NoFollow };

  // Nothing is there (the error is ENOENT or ENOTDIR), or nothing can be
  // learnt of it (the error says why). With `MakePrivate`, a regular file of
  // this user whose mode is not 0600 is first made so, whatever it was: one
  // its owner cannot read is then read.
  static std::expected<OpenedFile, int> open(const std::string& path, Mode mode = Mode::AsItIs,
                                             Links links = Links::Follow) {
    OpenedFile file;
    file.held_ = ::open(path.c_str(), O_PATH | O_CLOEXEC | (links == Links::NoFollow ? O_NOFOLLOW : 0));
    if (file.held_ < 0) return std::unexpected(errno);
    if (::fstat(file.held_, &file.st_) != 0) return std::unexpected(errno);
    if (!file.regular()) return file;
    const std::string self = fmt::format("/proc/self/fd/{}", file.held_);
    if (mode == Mode::MakePrivate && file.st_.st_uid == ::geteuid() && (file.st_.st_mode & 07777) != 0600) {
      if (::chmod(self.c_str(), 0600) != 0) file.chmod_error_ = errno;
      if (::fstat(file.held_, &file.st_) != 0) return std::unexpected(errno);
    }
    file.fd_ = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd_ < 0) {
      file.open_error_ = errno;
      return file;
    }
    // The descriptor read from is the file checked: only a /proc that is not
    // the kernel's could lead elsewhere.
    struct stat read_st {};
    if (::fstat(file.fd_, &read_st) != 0 || !file.same_file(read_st)) {
      file.open_error_ = ESTALE;
      ::close(std::exchange(file.fd_, -1));
    }
    return file;
  }
  OpenedFile(OpenedFile&& other) noexcept
      : held_(std::exchange(other.held_, -1)),
        fd_(std::exchange(other.fd_, -1)),
        open_error_(other.open_error_),
        chmod_error_(other.chmod_error_),
        st_(other.st_) {}
  OpenedFile& operator=(OpenedFile&&) = delete;
  ~OpenedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (held_ >= 0) ::close(held_);
  }

  bool regular() const { return S_ISREG(st_.st_mode); }
  const struct stat& status() const { return st_; }
  // Whether `other` describes the file held here.
  bool same_file(const struct stat& other) const {
    return other.st_dev == st_.st_dev && other.st_ino == st_.st_ino;
  }
  // A regular file open for reading; -1 when it is not, and `open_error` says why.
  int fd() const { return fd_; }
  int open_error() const { return open_error_; }
  // Why the mode could not be made 0600, when it was tried and failed.
  int chmod_error() const { return chmod_error_; }

 private:
  OpenedFile() = default;
  int held_ = -1;
  int fd_ = -1;
  int open_error_ = 0;
  int chmod_error_ = 0;
  struct stat st_ {};
};

std::string not_regular_text(const std::string& path) {
  return fmt::format("accounts file {} is not a regular file", path);
}

// The whole of a regular file of at most the limit.
std::expected<std::string, ReadFailure> read_limited(const OpenedFile& file) {
  const auto unreadable = [](int err) {
    return std::unexpected(
        ReadFailure{false, true, fmt::format("accounts file cannot be read: {}", system_text(err))});
  };
  const auto too_large = [] {
    return std::unexpected(ReadFailure{false, true, "accounts file is larger than 1 MiB"});
  };
  if (file.fd() < 0) return unreadable(file.open_error());
  const off_t size = file.status().st_size;
  if (size < 0 || static_cast<uint64_t>(size) > kMaxAccountsFileBytes) return too_large();
  // The size is checked again while reading, for a file that grows meanwhile.
  std::string text;
  text.reserve(static_cast<size_t>(size));
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::read(file.fd(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unreadable(errno);
    }
    if (n == 0) return text;
    if (text.size() + static_cast<size_t>(n) > kMaxAccountsFileBytes) return too_large();
    text.append(chunk, static_cast<size_t>(n));
  }
}

// The accounts in what was opened at `path`, or why there are none.
std::expected<AccountsFile, ReadFailure> decode_opened(const std::string& path,
                                                       const std::expected<OpenedFile, int>& file) {
  if (!file) {
    const int err = file.error();
    if (err == ENOENT || err == ENOTDIR)
      return std::unexpected(
          ReadFailure{true, false, fmt::format("accounts file cannot be read: {}", system_text(err))});
    // Not known to be a regular file, so nothing to set aside: named, as the login's error.
    return std::unexpected(ReadFailure{
        false, false, fmt::format("accounts file {} cannot be read: {}", path, system_text(err))});
  }
  if (!file->regular()) return std::unexpected(ReadFailure{false, false, not_regular_text(path)});
  auto text = read_limited(*file);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!text::valid(*text))
    return std::unexpected(ReadFailure{false, true, "accounts file is not valid UTF-8"});
  auto file_data = json::from_text<AccountsFile>(*text);
  if (!file_data)
    return std::unexpected(ReadFailure{
        false, true, fmt::format("accounts file cannot be decoded: {}", file_data.error().text())});
  return std::move(*file_data);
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

std::expected<AccountsFile, ReadFailure> read_accounts_file(const std::string& path) {
  return decode_opened(path, OpenedFile::open(path));
}

std::optional<Account> load_accounts() {
  const auto path = accounts_path();
  if (!path) return std::nullopt;
  auto file = read_accounts_file(*path);
  if (!file || !file->active) return std::nullopt;
  return find_by_label(std::move(file->accounts), *file->active);
}

StartUpAccounts start_up_accounts(const std::string& path) {
  // One open: the file made private is the file read.
  const auto file = OpenedFile::open(path, OpenedFile::Mode::MakePrivate);
  StartUpAccounts out;
  if (!file) {
    if (file.error() != ENOENT && file.error() != ENOTDIR)
      out.notice = fmt::format("accounts file {} cannot be read: {}", path, system_text(file.error()));
    return out;
  }
  if (!file->regular()) return out;
  if ((file->status().st_mode & 077) != 0)
    out.notice =
        fmt::format("accounts file {} is open to other users and could not be made private: {}", path,
                    file->status().st_uid != ::geteuid() ? std::string("it belongs to another user")
                                                         : system_text(file->chmod_error()));
  else if (file->fd() < 0)
    out.notice = fmt::format("accounts file {} cannot be read: {}", path, system_text(file->open_error()));
  auto decoded = decode_opened(path, file);
  if (decoded && decoded->active) out.active = find_by_label(std::move(decoded->accounts), *decoded->active);
  return out;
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

std::expected<std::optional<std::string>, std::string> save_account(const std::string& path,
                                                                    const Account& account) {
  // Another program may put something else at the name meanwhile: the save
  // then reads again once, and the second time it refuses.
  for (int attempt = 1;; ++attempt) {
    // Through a symbolic link the link's target is read and replaced; the link stays.
    const auto target = final_target(path);
    if (!target)
      return std::unexpected(fmt::format("failed to write accounts file {}: {}", path, target.error()));
    const auto replaced = [&] {
      return std::unexpected(
          fmt::format("failed to write accounts file {}: another program replaced it during the save; "
                      "nothing was changed",
                      *target));
    };

    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) {
      if (auto made = make_private_dir(dir); !made)
        return std::unexpected(fmt::format("failed to create {}: {}", dir.string(), made.error()));
    }
    // Anything but a regular file (or nothing) at the target is left alone:
    // refused before the lock file is made beside it, and again under the lock.
    const auto refused = [](const std::expected<AccountsFile, ReadFailure>& read) {
      return !read && !read.error().absent && !read.error().regular;
    };
    // The early look opens what is there without reading it: a regular file
    // is read once, under the lock.
    const auto early = OpenedFile::open(*target);
    const bool absent = !early && (early.error() == ENOENT || early.error() == ENOTDIR);
    if (!absent && !(early && early->regular()))
      return std::unexpected(decode_opened(*target, early).error().reason);
    // From the read to the rename no other login changes the file.
    const auto lock = AccountsLock::take(*target);
    if (!lock) return std::unexpected(lock.error());

    // The file is made private before anything else: a copy set aside below
    // is no more readable by others than the file that replaces it. A link
    // at the target now was put there since it was found.
    const auto opened = OpenedFile::open(*target, OpenedFile::Mode::MakePrivate, OpenedFile::Links::NoFollow);
    if (opened && S_ISLNK(opened->status().st_mode)) {
      if (attempt == 1) continue;
      return replaced();
    }
    auto read = decode_opened(*target, opened);
    if (refused(read)) return std::unexpected(std::move(read.error().reason));
    // A regular file that is unusable is kept aside below, never overwritten.
    std::optional<std::string> unusable;
    if (!read && read.error().regular) unusable = std::move(read.error().reason);
    AccountsFile file = read ? std::move(*read) : AccountsFile{};

    const std::string label = account_label(account.username, account.url);
    bool found = false;
    for (auto& saved : file.accounts) {
      if (account_label(saved.username, saved.url) == label) {
        saved = account;
        found = true;
        break;
      }
    }
    if (!found) file.accounts.push_back(account);
    file.active = label;

    const std::string contents = serialize(file);
    // What the reader would refuse is not written: the next start would lose every account.
    if (contents.size() > kMaxAccountsFileBytes)
      return std::unexpected(fmt::format(
          "failed to write accounts file {}: it would be larger than 1 MiB, the most that is read back",
          *target));
    const auto tmp = write_temp_beside(*target, contents);
    if (!tmp)
      return std::unexpected(fmt::format("failed to write accounts file {}: {}", *target, tmp.error()));

    const std::optional<Identity> was = opened ? std::optional(identity_of(opened->status())) : std::nullopt;
    const auto placed = put_in_place(*tmp, *target, was, unusable.has_value());
    if (!placed) return std::unexpected(placed.error());
    if (placed->changed) {
      if (attempt == 1) continue;
      return replaced();
    }
    sync_folder_of(*target);
    if (!placed->kept) return std::nullopt;
    return fmt::format("{}; the old file was kept as {}", *unusable, *placed->kept);
  }
}

std::expected<SavedAccount, std::string> login(std::string url, std::string username, std::string password,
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
  auto saved = save_account(*path, account);
  if (!saved) return std::unexpected(std::move(saved.error()));
  return SavedAccount{std::move(account), std::move(*saved)};
}

std::expected<SavedAccount, std::string> login(std::string url, std::string username, std::string password) {
  return login(std::move(url), std::move(username), std::move(password), api::http::AgentConfig{});
}

}  // namespace orvexfe::accounts
