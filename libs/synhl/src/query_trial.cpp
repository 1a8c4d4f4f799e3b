// Trial compiles of query sources in a child process, and the verdicts kept
// for them (synhl/ts.hpp).
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "child.hpp"
#include "files.hpp"
#include "synhl/ts.hpp"

namespace synhl::ts {

namespace {

// ---- The child's allocator -------------------------------------------------
//
// Everything from here to `run_child` runs in the child alone, which may
// only make calls that are safe after a fork of a threaded process: no
// locks, no C library allocator, only system calls and plain memory work.
//
// Each allocation gets pages of its own, reserved up front and made
// accessible on demand, and ends where they end (rounded up to 16 bytes,
// the slack filled with a known byte and checked when freed), with an
// inaccessible page after them. A freed allocation's pages are dropped and
// made inaccessible again. Pages are never reused.

// The exit status of a child whose compile needed more memory than allowed.
constexpr int kOutOfMemory = 71;
constexpr std::uint64_t kLive = 0x6c69766520616c6cULL;
constexpr unsigned char kSlack = 0xa5;

struct alignas(16) Header {
  std::uint64_t magic;
  std::uint64_t size;   // as asked for
  std::uint64_t pages;  // of the allocation's run, without its guard page
  std::uint64_t unused;
};

struct Arena {
  char* base = nullptr;
  std::size_t size = 0;   // reserved bytes
  std::size_t next = 0;   // first unused byte
  std::size_t live = 0;   // bytes of accessible pages
  std::size_t limit = 0;  // most bytes of accessible pages
  std::size_t page = 0;
};
Arena g_arena;

[[noreturn]] void out_of_memory() { ::_exit(kOutOfMemory); }

std::size_t rounded(std::size_t n) { return (std::max<std::size_t>(n, 1) + 15) & ~std::size_t{15}; }

void* arena_malloc(std::size_t n) {
  Arena& a = g_arena;
  if (n > a.limit) out_of_memory();
  const std::size_t body = rounded(n);
  const std::size_t pages = (body + sizeof(Header) + a.page - 1) / a.page;
  const std::size_t run = pages * a.page;
  if (run + a.page > a.size - a.next || run > a.limit - a.live) out_of_memory();
  char* start = a.base + a.next;
  if (::mprotect(start, run, PROT_READ | PROT_WRITE) != 0) out_of_memory();  // no more mappings
  a.next += run + a.page;
  a.live += run;
  char* data = start + run - body;
  *reinterpret_cast<Header*>(data - sizeof(Header)) = Header{kLive, n, pages, 0};
  std::memset(data + n, kSlack, body - n);  // the rest is zero: the pages are new
  return data;
}

// The header of a live allocation; anything else stops the child.
Header& header_of(void* p) {
  Arena& a = g_arena;
  char* data = static_cast<char*>(p);
  if (data < a.base + sizeof(Header) || data >= a.base + a.next) ::abort();
  Header& h = *reinterpret_cast<Header*>(data - sizeof(Header));
  if (h.magic != kLive) ::abort();
  for (std::size_t i = h.size; i < rounded(h.size); ++i)
    if (static_cast<unsigned char>(data[i]) != kSlack) ::abort();  // written past its end
  return h;
}

void arena_free(void* p) {
  if (!p) return;
  Arena& a = g_arena;
  Header& h = header_of(p);
  const std::size_t run = h.pages * a.page;
  char* start = static_cast<char*>(p) + rounded(h.size) - run;
  // New inaccessible pages in place of the run's: dropped and out of reach
  // (a second free of it faults on its header).
  ::mmap(start, run, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
  a.live -= run;
}

void* arena_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > g_arena.limit / size) out_of_memory();
  return arena_malloc(count * size);
}

void* arena_realloc(void* p, std::size_t n) {
  if (!p) return arena_malloc(n);
  const std::size_t old = header_of(p).size;
  void* q = arena_malloc(n);
  std::memcpy(q, p, std::min(old, n));
  arena_free(p);
  return q;
}

// Reserves the arena's address space: as much as the address-space limit
// allows, up to 64 GiB (allocations are never put where freed ones were).
bool reserve_arena(std::size_t limit, std::size_t page) {
  for (std::size_t size = std::size_t{64} << 30; size >= limit + page; size /= 2) {
    void* base = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base != MAP_FAILED) {
      g_arena = Arena{static_cast<char*>(base), size, 0, 0, limit, page};
      return true;
    }
  }
  return false;
}

// What the child reports through its pipe.
struct Report {
  std::uint32_t compiled;
  std::uint32_t offset;
  std::uint32_t error;
};

struct Job {
  const TSLanguage* language;
  std::string_view source;
  std::size_t memory;
  std::size_t page;
  rlim_t cpu_seconds;
  int report_fd;
};

[[noreturn]] void run_child(const Job& job) {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The system call itself: a sanitizer's or fuzzer's wrapper may keep its
  // own handler, which would report the crash as its own.
  struct KernelAction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
  };
  const KernelAction fatal{SIG_DFL, 0, nullptr, 0};
  for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU})
    ::syscall(SYS_rt_sigaction, sig, &fatal, nullptr, sizeof fatal.mask);
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  const rlimit cpu{job.cpu_seconds, job.cpu_seconds + 1};
  ::setrlimit(RLIMIT_CPU, &cpu);
  // A failed assertion writes to standard error: not onto the user's terminal.
  if (const int null = ::open("/dev/null", O_RDWR); null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  if (!reserve_arena(job.memory, job.page)) out_of_memory();
  ts_set_allocator(arena_malloc, arena_calloc, arena_realloc, arena_free);

  std::uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  TSQuery* query = ts_query_new(job.language, job.source.data(),
                                static_cast<std::uint32_t>(job.source.size()), &offset, &error);
  const Report report{query != nullptr, offset, static_cast<std::uint32_t>(error)};
  if (query) ts_query_delete(query);
  const bool sent = ::write(job.report_fd, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
  ::_exit(sent ? 0 : 1);
}

// ---- The parent ------------------------------------------------------------

std::string seconds_text(std::chrono::milliseconds t) {
  return fmt::format("{:g} s", static_cast<double>(t.count()) / 1000.0);
}

std::string bytes_text(std::size_t n) {
  if (n % (std::size_t{1} << 20) == 0) return fmt::format("{} MiB", n >> 20);
  return fmt::format("{} bytes", n);
}

std::string signal_text(int sig) {
  if (const char* abbrev = ::sigabbrev_np(sig)) return fmt::format("SIG{}", abbrev);
  return fmt::format("signal {}", sig);
}

// A verdict and whether it may be kept.
struct Tried {
  TrialVerdict verdict;
  bool keep = true;
};

Tried refused(std::string reason, bool keep = true) {
  return {TrialVerdict{TrialVerdict::Outcome::Refused, 0, TSQueryErrorNone, std::move(reason)}, keep};
}

// _Fork (the C library's fork without its fork handlers) where there is one.
pid_t fork_bare() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return ::_Fork();
#else
  return ::fork();
#endif
}

Tried try_in_child(const TSLanguage* language, std::string_view source, const TrialLimits& limits) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return refused("it could not be tried: " + detail::system_text(errno), false);
  detail::Fd report_read(fds[0]), report_write(fds[1]);
  const Job job{language,
                source,
                limits.memory,
                static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)),
                static_cast<rlim_t>(std::max<std::chrono::seconds::rep>(limits.cpu.count(), 1)),
                report_write.fd};
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  const pid_t pid = fork_bare();
  if (pid < 0) return refused("it could not be tried: " + detail::system_text(errno), false);
  if (pid == 0) run_child(job);
  report_write.reset();

  const std::optional<int> status = detail::wait_for_exit(pid, deadline);
  if (!status) return refused("the query compiler took longer than " + seconds_text(limits.time));
  if (WIFSIGNALED(*status)) {
    const int sig = WTERMSIG(*status);
    if (sig == SIGXCPU)
      return refused(
          fmt::format("the query compiler used more than {} s of processor time", job.cpu_seconds));
    return refused("the query compiler crashed on it (" + signal_text(sig) + ")");
  }
  const int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  if (code == kOutOfMemory)
    return refused("the query compiler needed more than " + bytes_text(limits.memory));
  Report report{};
  if (code != 0 || ::read(report_read.fd, &report, sizeof report) != static_cast<ssize_t>(sizeof report))
    return refused(fmt::format("the query compiler crashed on it (exit status {})", code));
  if (report.compiled) return {TrialVerdict{TrialVerdict::Outcome::Compiles, 0, TSQueryErrorNone, {}}};
  return {
      TrialVerdict{TrialVerdict::Outcome::Fails, report.offset, static_cast<TSQueryError>(report.error), {}}};
}

// ---- The verdicts ----------------------------------------------------------

using Digest = std::array<unsigned char, 32>;
using Key = std::pair<std::uintptr_t, Digest>;  // the language's address

struct Kept {
  std::uint64_t child;                  // the number of the child that tried it
  std::optional<TrialVerdict> verdict;  // absent while the child runs
};

struct Verdicts {
  std::mutex mutex;
  std::condition_variable settled;
  TrialLimits limits;
  std::map<Key, Kept> kept;
  std::uint64_t children = 0;
};

// Made on first use and never destroyed: a loader thread may try a source
// while the program ends.
Verdicts& verdicts() {
  static Verdicts* const v = new Verdicts;
  return *v;
}

std::optional<Digest> sha256(std::string_view bytes) {
  Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size())
    return std::nullopt;
  return digest;
}

}  // namespace

TrialVerdict trial_compile(const TSLanguage* language, std::string_view source) {
  Verdicts& v = verdicts();
  const std::optional<Digest> digest = sha256(source);
  const Key key{reinterpret_cast<std::uintptr_t>(language), digest.value_or(Digest{})};
  TrialLimits limits;
  std::uint64_t child = 0;
  {
    std::unique_lock lock(v.mutex);
    while (digest) {
      const auto it = v.kept.find(key);
      if (it == v.kept.end()) break;
      if (it->second.verdict) return *it->second.verdict;
      v.settled.wait(lock);
    }
    child = ++v.children;
    if (digest) v.kept.emplace(key, Kept{child, std::nullopt});
    limits = v.limits;
  }
  Tried tried = try_in_child(language, source, limits);
  if (digest) {
    {
      std::lock_guard lock(v.mutex);
      // Not ours any more when the limits changed or the language was
      // forgotten meanwhile.
      if (const auto it = v.kept.find(key); it != v.kept.end() && it->second.child == child) {
        if (tried.keep) {
          it->second.verdict = tried.verdict;
        } else {
          v.kept.erase(it);
        }
      }
    }
    v.settled.notify_all();
  }
  return std::move(tried.verdict);
}

std::uint64_t trial_count() noexcept {
  Verdicts& v = verdicts();
  std::lock_guard lock(v.mutex);
  return v.children;
}

void set_trial_limits(const TrialLimits& limits) {
  Verdicts& v = verdicts();
  {
    std::lock_guard lock(v.mutex);
    v.limits = limits;
    v.kept.clear();
  }
  v.settled.notify_all();
}

TrialLimits trial_limits() {
  Verdicts& v = verdicts();
  std::lock_guard lock(v.mutex);
  return v.limits;
}

void forget_trials(const TSLanguage* language) noexcept {
  Verdicts& v = verdicts();
  {
    std::lock_guard lock(v.mutex);
    std::erase_if(v.kept, [&](const auto& entry) {
      return entry.first.first == reinterpret_cast<std::uintptr_t>(language);
    });
  }
  v.settled.notify_all();
}

}  // namespace synhl::ts
