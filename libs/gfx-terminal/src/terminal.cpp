// The termios layer and the fatal-signal restore.

#include "gfx-terminal/terminal.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace gfx::tui {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// ---- Restore on a fatal signal ----
//
// One terminal at a time can be in raw mode; the handler reads these
// globals, so they are written before the flag is raised and only plain
// async-signal-safe calls are made there.

constexpr char kRestore[] =
    "\x1b[0m\x1b[?25h\x1b[?2004l\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1049l";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP, SIGINT, SIGQUIT};

std::atomic<bool> g_active{false};
int g_in = -1;
int g_out = -1;
termios g_saved{};
struct sigaction g_previous[std::size(kFatalSignals)];

// Writes the restore sequence and puts the saved settings back, once.
void restore_now() {
  if (!g_active.exchange(false)) return;
  const char* p = kRestore;
  size_t left = sizeof kRestore - 1;
  while (left > 0) {
    const ssize_t n = ::write(g_out, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::tcsetattr(g_in, TCSANOW, &g_saved);
}

void restore_from_signal(int sig) {
  restore_now();
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
  }
  ::raise(sig);
}

void arm_signal_restore(int in, int out, const termios& saved) {
  // exit() from anywhere while the terminal is raw gives it back too.
  static const bool at_exit = std::atexit(restore_now) == 0;
  (void)at_exit;
  g_in = in;
  g_out = out;
  g_saved = saved;
  struct sigaction sa {};
  sa.sa_handler = restore_from_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) ::sigaction(kFatalSignals[i], &sa, &g_previous[i]);
  g_active.store(true);
}

void disarm_signal_restore() {
  if (!g_active.exchange(false)) return;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &g_previous[i], nullptr);
}

// A lone ESC (or a sequence cut between two reads) is taken as the keys it
// holds when nothing more arrives within this time.
constexpr int kEscapeGraceMs = 15;

}  // namespace

Terminal::Terminal(int in_fd, int out_fd) : in_(in_fd), out_fd_(out_fd) {}

Terminal::~Terminal() {
  if (raw_) (void)disable_raw_mode();
}

Status Terminal::enable_raw_mode() {
  if (raw_) return {};
  termios t{};
  if (::tcgetattr(in_, &t) != 0) return std::unexpected(errno_text(errno));
  saved_ = t;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // Armed before the switch, so a signal in between finds the old settings.
  arm_signal_restore(in_, out_fd_, saved_);
  if (::tcsetattr(in_, TCSANOW, &t) != 0) {
    const int err = errno;
    disarm_signal_restore();
    return std::unexpected(errno_text(err));
  }
  raw_ = true;
  return {};
}

Status Terminal::disable_raw_mode() {
  if (!raw_) return {};
  raw_ = false;
  disarm_signal_restore();
  if (::tcsetattr(in_, TCSANOW, &saved_) != 0) return std::unexpected(errno_text(errno));
  return {};
}

Status Terminal::flush() {
  size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = ::write(out_fd_, out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{out_fd_, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    const int err = n < 0 ? errno : EIO;
    out_.erase(0, done);
    return std::unexpected(errno_text(err));
  }
  out_.clear();
  return {};
}

// Reads what is there (waiting up to wait_ms for the first byte) into the
// decoder.
Status Terminal::fill(int wait_ms) {
  pollfd p{in_, POLLIN, 0};
  const int r = ::poll(&p, 1, wait_ms);
  if (r < 0) {
    if (errno == EINTR || errno == EAGAIN) return {};
    return std::unexpected(errno_text(errno));
  }
  if (r == 0) return {};
  if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return {};
  char buf[16384];
  const ssize_t n = ::read(in_, buf, sizeof buf);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return std::unexpected(errno_text(errno));
  }
  if (n == 0) return std::unexpected(std::string("end of terminal input"));
  decoder_.feed(std::string_view(buf, static_cast<size_t>(n)));
  return {};
}

std::expected<bool, std::string> Terminal::poll(int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    while (auto e = decoder_.next(false)) ready_.push_back(std::move(*e));
    if (!ready_.empty()) return true;
    // Rounded up: a wait rounded down would end short of the deadline and
    // leave a run of polls that do not wait at all.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
    int wait = timeout_ms < 0 ? -1 : static_cast<int>(std::max<long long>(left, 0));
    const bool partial = decoder_.pending();
    if (partial) wait = kEscapeGraceMs;
    if (auto s = fill(wait); !s) return std::unexpected(s.error());
    while (auto e = decoder_.next(false)) ready_.push_back(std::move(*e));
    if (!ready_.empty()) return true;
    if (partial) {
      // Nothing completed the sequence in time: take it as it stands.
      pollfd p{in_, POLLIN, 0};
      if (::poll(&p, 1, 0) == 0) {
        while (auto e = decoder_.next(true)) ready_.push_back(std::move(*e));
        if (!ready_.empty()) return true;
      }
    }
    if (timeout_ms >= 0 && clock::now() >= deadline) return false;
  }
}

std::expected<TermEvent, std::string> Terminal::read() {
  while (ready_.empty()) {
    auto r = poll(-1);
    if (!r) return std::unexpected(r.error());
  }
  TermEvent e = std::move(ready_.front());
  ready_.pop_front();
  return e;
}

std::expected<TermSize, std::string> Terminal::size() const {
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 && ::ioctl(in_, TIOCGWINSZ, &ws) != 0) {
    return std::unexpected(errno_text(errno));
  }
  return TermSize{ws.ws_col, ws.ws_row};
}

}  // namespace gfx::tui
