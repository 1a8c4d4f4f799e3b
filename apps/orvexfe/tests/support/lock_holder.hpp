#pragma once
// Another process holding the advisory lock (flock) on a file, as a second
// orvexfe saving accounts does. The file is created when it is missing; the
// child holds the lock when the constructor returns (holding() says whether
// it got it) and keeps it until the holder goes, when it ends and is waited
// for. The child only waits: it touches nothing of the test's.
//
//   const testkit::LockHolder other(accounts_file.string() + ".lock");
//   ASSERT_TRUE(other.holding());

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvexfe::testkit {

class LockHolder {
 public:
  explicit LockHolder(const std::string& file) {
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &held, 1);
      char byte;
      while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char held = 'n';
    if (pid_ > 0) {
      while (::read(ready[0], &held, 1) < 0 && errno == EINTR) {
      }
    }
    ::close(ready[0]);
    holding_ = held == 'y';
  }
  ~LockHolder() {
    ::close(release_);  // the child's read ends, and with it the child
    int status = 0;
    if (pid_ > 0) {
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool holding_ = false;
};

}  // namespace orvexfe::testkit
