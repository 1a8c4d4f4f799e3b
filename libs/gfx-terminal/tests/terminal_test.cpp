// The termios layer and the loop over a pseudo-terminal.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "gfx-terminal/loop.hpp"

namespace {

using namespace gfx::tui;
using gfx::input::InputEvent;

// A pseudo-terminal pair: the program side (slave) and the test's side
// (master), which sees what the program writes and types what it reads.
struct Pty {
  // A value of -1 marks an end as not open. The destructor skips it, so a test that closes an end
  // itself must store -1 here.
  int master = -1;
  int slave = -1;
  Pty(unsigned short cols = 20, unsigned short rows = 5) {
    // winsize takes rows before columns, the reverse of the constructor's parameters; the last two
    // fields are pixel sizes.
    winsize ws{rows, cols, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) std::abort();
  }
  ~Pty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Types `bytes` and waits until the program side can read them all: the
  // kernel passes them on in its own time.
  void type_through(std::string_view bytes) const {
    // Bytes queued earlier are counted too, so the wait is for old plus new. The slave should be
    // in raw mode: with line editing on, FIONREAD does not count a line until it is ended.
    int queued = 0;
    ASSERT_EQ(::ioctl(slave, FIONREAD, &queued), 0);
    type(bytes);
    const int want = queued + int(bytes.size());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::ioctl(slave, FIONREAD, &queued) == 0 && queued < want) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << queued << " of " << want << " bytes came";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(queued, want);
  }
  // Everything the program wrote so far.
  std::string screen_bytes() const {
    std::string out;
    char buf[4096];
    for (;;) {
      // Output counts as complete after 50 ms of silence. While the slave is still open there is
      // no end of file to wait for.
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) break;
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
};

TEST(Terminal, RawModeIsSwitchedOnAndBackExactly) {
  Pty pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  {
    // The inner scope destroys the Terminal before the settings are read again, so its destructor,
    // too, must leave them as they were.
    Terminal term(pty.slave, pty.slave);
    ASSERT_TRUE(term.enable_raw_mode());
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.slave, &raw), 0);
    // With these flags on, the kernel would hold input until a line ends, echo it and turn Ctrl+C
    // into a signal. ICRNL would make Enter arrive as a newline, and IXON would swallow Ctrl+S and
    // Ctrl+Q.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    ASSERT_TRUE(term.disable_raw_mode());
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(Terminal, NotATerminalFailsWithTheSystemText) {
  // A pipe has valid descriptors but no terminal settings, so setting up fails with ENOTTY, whose
  // system text is expected below.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Terminal term(fds[0], fds[1]);
  const auto s = set_up(term);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Inappropriate ioctl for device");
  EXPECT_FALSE(term.raw());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Terminal, PollsReadsAndSizes) {
  Pty pty(33, 7);
  Terminal term(pty.slave, pty.slave);
  ASSERT_TRUE(term.enable_raw_mode());
  EXPECT_EQ(term.size(), (TermSize{33, 7}));
  EXPECT_EQ(term.poll(0), false);
  // Eight bytes holding three events: Ctrl+Up (six bytes), x, and an ESC that could still start a
  // sequence.
  pty.type_through("\x1b[1;5Ax\x1b");
  EXPECT_EQ(term.poll(200), true);
  EXPECT_EQ(term.read(), TermEvent(key(KeyCode::Up, {.ctrl = true})));
  // No poll comes between these two reads: one successful poll may leave several events to be
  // read.
  EXPECT_EQ(term.read(), TermEvent(char_key(U'x')));
  // A lone ESC becomes the Escape key once nothing follows it.
  EXPECT_EQ(term.poll(200), true);
  EXPECT_EQ(term.read(), TermEvent(key(KeyCode::Esc)));
  // The size changes from the master side to 40 columns and 9 rows; size() must report it without
  // any event being read first.
  winsize ws{9, 40, 0, 0};
  ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &ws), 0);
  EXPECT_EQ(term.size(), (TermSize{40, 9}));
}

TEST(Terminal, CollectsBatchesAndStopsAtTheQuitKey) {
  Pty pty;
  Terminal term(pty.slave, pty.slave);
  ASSERT_TRUE(term.enable_raw_mode());
  pty.type_through(std::string(100, 'z'));
  std::vector<InputEvent> events;
  EXPECT_EQ(collect_events(term, events), true);
  // One call stops at max_frame_events + 1 events and leaves the rest for the next call. The two
  // sizes add up to the 100 keys typed, so none is lost or doubled.
  EXPECT_EQ(events.size(), max_frame_events + 1);
  events.clear();
  EXPECT_EQ(collect_events(term, events), true);
  EXPECT_EQ(events.size(), 100 - max_frame_events - 1);

  events.clear();
  // The literal is split because "\x03cd" would be read as one long hex escape. The bytes are a,
  // b, Ctrl+X, Ctrl+C, c, d.
  pty.type_through(
      "ab\x18\x03"
      "cd");
  // The quit key also discards what the same call had gathered before it (a, b and Ctrl+X), while
  // c and d stay readable for the next call.
  EXPECT_EQ(collect_events(term, events), false) << "Ctrl+C ends the loop";
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(collect_events(term, events), true);
  EXPECT_EQ(events.size(), 2u);
}

struct QuitAtOnce {
  int frames = 0;
  gfx::SharedScene frame(const gfx::input::FrameInput& in) {
    ++frames;
    EXPECT_FALSE(in.waker);
    EXPECT_FALSE(in.cell_px);
    EXPECT_FALSE(in.frame_timing);
    EXPECT_TRUE(in.focused);
    // The viewport is measured in cells and matches the default size of Pty.
    EXPECT_EQ(in.viewport, (gfx::input::Extent{20, 5}));
    // A null scene is how an application asks run() to end.
    return nullptr;
  }
};

TEST(Terminal, RunSetsUpAndRestoresAroundAnAppThatQuitsAtOnce) {
  Pty pty;
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
  Terminal term(pty.slave, pty.slave);
  QuitAtOnce app;
  EXPECT_TRUE(run(term, app));
  EXPECT_EQ(app.frames, 1);
  const std::string setup = std::string(seq::enter_alternate_screen) + std::string(seq::enable_mouse) +
                            std::string(seq::enable_paste) + std::string(seq::hide_cursor);
  // After the attribute reset, the modes are undone in the reverse order of the setup, so the
  // alternate screen, entered first, is left last.
  const std::string back = std::string(seq::reset_attributes) + std::string(seq::show_cursor) +
                           std::string(seq::disable_paste) + std::string(seq::disable_mouse) +
                           std::string(seq::leave_alternate_screen);
  EXPECT_EQ(pty.screen_bytes(), setup + back) << "nothing presented";
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

struct Throws {
  gfx::SharedScene frame(const gfx::input::FrameInput&) { throw std::runtime_error("boom"); }
};

TEST(Terminal, RestoresWhenTheApplicationThrows) {
  Pty pty;
  Terminal term(pty.slave, pty.slave);
  Throws app;
  EXPECT_THROW((void)run(term, app), std::runtime_error);
  // The Terminal is still alive here, so it was run() that restored the screen during unwinding
  // and not the Terminal's destructor.
  EXPECT_FALSE(term.raw());
  EXPECT_NE(pty.screen_bytes().find(seq::leave_alternate_screen), std::string::npos);
}

TEST(Terminal, ClosedInputEndsTheLoopWithAnError) {
  auto pty = std::make_unique<Pty>();
  Terminal term(pty->slave, pty->slave);
  ASSERT_TRUE(term.enable_raw_mode());
  ::close(pty->master);
  // Keeps ~Pty from closing the number again, when it might already belong to another descriptor.
  pty->master = -1;
  const auto r = term.poll(100);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().empty());
}

TEST(Terminal, FatalSignalOrExitGivesTheTerminalBack) {
  // 0 stands for a call of exit().
  for (int sig : {SIGSEGV, SIGABRT, SIGTERM, 0}) {
    Pty pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave, &before), 0);
    // The signal has to end a process other than the test's own. The settings belong to the
    // pseudo-terminal, so the parent can inspect them after the child is gone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Terminal term(pty.slave, pty.slave);
      // Exit codes 3 and 4 report that the setup failed or that the signal did not end the child.
      // _exit() runs no exit handlers, so neither path can restore the terminal by accident.
      if (!set_up(term)) ::_exit(3);
      // exit() does not destroy local objects, so the restoring cannot come from the destructor of
      // `term`.
      if (sig == 0) std::exit(0);
      ::raise(sig);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The signal still ends the process (a sanitizer may turn it into an
    // abort or an error exit of its own).
    EXPECT_FALSE(WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)) << sig;
    if (sig == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else if (sig != SIGSEGV) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    }
    // The child's setup bytes come first in this text, so the sequences that leave the alternate
    // screen and show the cursor are searched for, not compared whole.
    const std::string bytes = pty.screen_bytes();
    EXPECT_NE(bytes.find("\x1b[?1049l"), std::string::npos) << sig;
    EXPECT_NE(bytes.find("\x1b[?25h"), std::string::npos) << sig;
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << sig;
  }
}

}  // namespace
