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
#include <bit>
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
// Allocations come in size classes. Every class takes its chunks, one
// after another, from one reservation of inaccessible address space as
// large as the memory the compile may use (less when the process's
// address-space limit leaves less), followed by a map that names the chunk
// and class of each of its pages. A chunk is made accessible with one system
// call when first needed and followed by an inaccessible page; the memory
// limit counts both. A chunk holds slots of its class: many for the small
// classes (up to 128 bytes), one for the page classes (whole pages,
// doubling). A slot is a header (at its start) and the allocation, which
// ends where the slot ends, rounded up to 16 bytes (the slack filled with a
// known byte). Lists (whatever realloc makes) and everything but small
// structs take page slots, so they end at an inaccessible page, where a
// read or write past them stops the child at once; a small struct ends at
// the next slot's header. A freed allocation's first bytes are filled with
// another known byte and its slot kept for the next allocation of its
// class, which checks the fill first: slots are reused, so the system calls
// are paid once a slot, not once an allocation. A slot is checked when
// freed or reused, and every slot once the compile is over: a write past an
// allocation or into a freed one stops the child.

// The exit status of a child whose compile needed more memory than allowed.
constexpr int kOutOfMemory = 71;
constexpr std::uint64_t kLive = 0x6c69766520616c6cULL;
constexpr std::uint64_t kFreed = 0x6672656564616c6cULL;
constexpr unsigned char kSlack = 0xa5;
constexpr unsigned char kFill = 0x5a;
constexpr std::size_t kSmallChunkPages = 16;  // with its inaccessible page
// Address space left unreserved under a limit, for the child's stack and
// the C library.
constexpr std::size_t kSpare = std::size_t{1} << 20;

struct alignas(16) Header {
  std::uint64_t magic;
  std::uint64_t size;  // as asked for
};

struct alignas(16) ChunkHeader {
  std::uint64_t used;  // slots handed out so far
};

// The small slot sizes, headers included: allocations of up to 128 bytes.
constexpr std::array<std::size_t, 8> kSmallSlots = {32, 48, 64, 80, 96, 112, 128, 144};
constexpr std::size_t kClasses = kSmallSlots.size() + 40;

struct SizeClass {
  std::size_t slot = 0;        // bytes
  std::size_t per_chunk = 0;   // slots
  std::size_t chunk = 0;       // accessible bytes
  std::size_t stride = 0;      // with the inaccessible page
  char* current = nullptr;     // the chunk slots are taken from
  char* free_slots = nullptr;  // linked through the first word of their data
};

// The chunk a page of the reservation belongs to.
struct PageOwner {
  std::uint32_t chunk;  // its first page
  std::uint32_t size_class;
};

struct Arena {
  std::array<SizeClass, kClasses> classes{};
  std::array<std::uint8_t, kSmallSlots.back() / 16 + 1> small_class{};  // by size with header, in 16 bytes
  std::size_t page = 0;
  std::size_t count = 0;        // classes in use
  char* base = nullptr;         // the reservation
  std::size_t size = 0;         // its bytes: the most the chunks may take
  std::size_t next = 0;         // its first unused byte
  PageOwner* owners = nullptr;  // one for each of its pages
};
Arena g_arena;

[[noreturn]] void out_of_memory() { ::_exit(kOutOfMemory); }
[[noreturn]] void corrupt() { ::abort(); }

std::size_t rounded(std::size_t n) { return (std::max<std::size_t>(n, 1) + 15) & ~std::size_t{15}; }

// Whether the `n` bytes at `from` are all `byte` (eight at a time).
bool all_of(const char* from, std::size_t n, unsigned char byte) {
  const std::uint64_t word = 0x0101010101010101ULL * byte;
  std::uint64_t differ = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, from + i, 8);
    differ |= w ^ word;
  }
  for (; i < n; ++i) differ |= static_cast<unsigned char>(from[i]) ^ byte;
  return differ == 0;
}

char* first_slot(const SizeClass& k, char* chunk) { return chunk + k.chunk - k.per_chunk * k.slot; }

// Where the data of `n` bytes stands in a slot.
char* data_of(const SizeClass& k, char* slot, std::size_t n) { return slot + k.slot - rounded(n); }

bool fits(const SizeClass& k, std::size_t n) { return n <= k.slot && rounded(n) + sizeof(Header) <= k.slot; }

// Whether a slot holds a live allocation as placed: its header, and the
// known byte after the data.
bool live_kept(const SizeClass& k, char* slot) {
  const Header& h = *reinterpret_cast<const Header*>(slot);
  if (h.magic != kLive || !fits(k, h.size)) return false;
  const char* data = data_of(k, slot, h.size);
  return all_of(data + h.size, rounded(h.size) - h.size, kSlack);
}

// How many bytes of a freed allocation of `n` bytes are filled after the
// link: at most its first 256 bytes (a compile frees megabytes).
std::size_t filled(std::size_t n) { return std::min<std::size_t>(rounded(n), 256) - sizeof(char*); }

// Whether a freed slot is as left: its header, then where its data stood,
// the link to the next freed slot and the fill.
bool freed_kept(const SizeClass& k, char* slot) {
  const Header& h = *reinterpret_cast<const Header*>(slot);
  if (h.magic != kFreed || !fits(k, h.size)) return false;
  return all_of(data_of(k, slot, h.size) + sizeof(char*), filled(h.size), kFill);
}

// An allocation of `n` bytes; a list (one made or grown by realloc) is
// never put in a small slot, so that it ends at an inaccessible page, and
// neither is anything larger than a small struct.
void* allocate(std::size_t n, bool list) {
  Arena& a = g_arena;
  if (n > a.size) out_of_memory();
  const std::size_t need = rounded(n) + sizeof(Header);
  std::size_t c = 0;
  if (need <= kSmallSlots.back() && !list) {
    c = a.small_class[need / 16];
  } else {
    // The large classes: 1, 2, 4 ... pages.
    const std::size_t pages = (need + sizeof(ChunkHeader) + a.page - 1) / a.page;
    c = kSmallSlots.size() + static_cast<std::size_t>(std::bit_width(pages - 1));
    if (c >= a.count) out_of_memory();
  }
  SizeClass& k = a.classes[c];
  char* slot = k.free_slots;
  if (slot) {
    if (!freed_kept(k, slot)) corrupt();
    std::memcpy(&k.free_slots, data_of(k, slot, reinterpret_cast<const Header*>(slot)->size), sizeof(char*));
  } else {
    if (!k.current || reinterpret_cast<ChunkHeader*>(k.current)->used == k.per_chunk) {
      if (k.stride > a.size - a.next) out_of_memory();
      char* chunk = a.base + a.next;
      if (::mprotect(chunk, k.chunk, PROT_READ | PROT_WRITE) != 0) out_of_memory();  // no more mappings
      // A small chunk's pages at once, rather than each at its first use.
      if (k.per_chunk > 1) ::madvise(chunk, k.chunk, MADV_POPULATE_WRITE);
      const PageOwner owner{static_cast<std::uint32_t>(a.next / a.page), static_cast<std::uint32_t>(c)};
      std::fill_n(a.owners + owner.chunk, k.stride / a.page, owner);
      a.next += k.stride;
      k.current = chunk;
    }
    ChunkHeader& ch = *reinterpret_cast<ChunkHeader*>(k.current);
    slot = first_slot(k, k.current) + ch.used++ * k.slot;
  }
  char* data = data_of(k, slot, n);
  *reinterpret_cast<Header*>(slot) = Header{kLive, n};
  std::memset(data + n, kSlack, rounded(n) - n);
  return data;
}

// The class and slot of a live allocation; anything else stops the child.
std::pair<SizeClass*, char*> slot_of(void* p) {
  Arena& a = g_arena;
  char* data = static_cast<char*>(p);
  const std::size_t at = reinterpret_cast<std::uintptr_t>(data) - reinterpret_cast<std::uintptr_t>(a.base);
  if (at >= a.next) corrupt();  // before the reservation too
  const PageOwner owner = a.owners[at / a.page];
  if (owner.size_class >= a.count) corrupt();
  SizeClass& k = a.classes[owner.size_class];
  char* chunk = a.base + std::size_t{owner.chunk} * a.page;
  char* first = first_slot(k, chunk);
  if (data < first) corrupt();
  const std::size_t index = static_cast<std::size_t>(data - first) / k.slot;
  if (index >= reinterpret_cast<const ChunkHeader*>(chunk)->used) corrupt();
  char* slot = first + index * k.slot;
  if (!live_kept(k, slot) || data != data_of(k, slot, reinterpret_cast<const Header*>(slot)->size)) corrupt();
  return {&k, slot};
}

void* arena_malloc(std::size_t n) { return allocate(n, false); }

void arena_free(void* p) {
  if (!p) return;
  const auto [k, slot] = slot_of(p);
  Header& h = *reinterpret_cast<Header*>(slot);
  char* data = data_of(*k, slot, h.size);
  std::memcpy(data, &k->free_slots, sizeof(char*));
  std::memset(data + sizeof(char*), kFill, filled(h.size));
  h.magic = kFreed;
  k->free_slots = slot;
}

void* arena_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > g_arena.size / size) out_of_memory();
  return std::memset(allocate(count * size, false), 0, count * size);
}

void* arena_realloc(void* p, std::size_t n) {
  if (!p) return allocate(n, true);
  const std::size_t old = reinterpret_cast<const Header*>(slot_of(p).second)->size;
  void* q = allocate(n, true);
  std::memcpy(q, p, std::min(old, n));
  arena_free(p);
  return q;
}

// Checks every slot handed out, live or freed.
void check_slots() {
  const Arena& a = g_arena;
  for (std::size_t at = 0; at < a.next;) {
    const PageOwner owner = a.owners[at / a.page];
    if (owner.chunk != at / a.page || owner.size_class >= a.count) corrupt();
    const SizeClass& k = a.classes[owner.size_class];
    char* chunk = a.base + at;
    const std::uint64_t used = reinterpret_cast<const ChunkHeader*>(chunk)->used;
    if (used > k.per_chunk) corrupt();
    char* slot = first_slot(k, chunk);
    for (std::uint64_t i = 0; i < used; ++i, slot += k.slot)
      if (!live_kept(k, slot) && !freed_kept(k, slot)) corrupt();
    at += k.stride;
  }
}

// The bytes of address space this process may still map: its limit less
// what it maps already (as /proc tells); SIZE_MAX without a limit, or when
// what it maps is not known.
std::size_t address_space_left(std::size_t page) {
  rlimit as{};
  if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SIZE_MAX;
  char text[64];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  std::size_t pages = 0;  // its first field
  ssize_t i = 0;
  for (; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
    pages = pages * 10 + static_cast<std::size_t>(text[i] - '0');
  if (i == 0) return SIZE_MAX;
  const std::size_t mapped = pages * page;
  return as.rlim_cur > mapped ? as.rlim_cur - mapped : 0;
}

// The bytes of chunks a compile may take under a memory limit of `limit`
// bytes (a page's map entry names its chunk by a 32-bit number).
std::size_t chunk_space(std::size_t limit, std::size_t page) {
  return std::min(limit, std::size_t{UINT32_MAX} * page) / page * page;
}

// The bytes of the map of a reservation of `size` bytes.
std::size_t owners_size(std::size_t size, std::size_t page) {
  return (size / page * sizeof(PageOwner) + page - 1) / page * page;
}

// `n` rounded down to a whole MiB, or below 1 MiB to a whole page.
std::size_t round_down(std::size_t n, std::size_t page) {
  const std::size_t mib = std::size_t{1} << 20;
  return n >= mib ? n / mib * mib : n / page * page;
}

// Sets up the size classes and reserves the address space of `limit` bytes
// of chunks with their map, or of less (whole MiB) when the process's
// address-space limit leaves less: the bytes of chunks reserved, 0 when
// none could be.
std::size_t reserve_arena(std::size_t limit, std::size_t page) {
  Arena& a = g_arena;
  a.page = page;
  std::size_t size = chunk_space(limit, page);
  if (const std::size_t left = address_space_left(page); left < size + owners_size(size, page) + kSpare)
    size = round_down(left > kSpare + page ? (left - kSpare - page) / (page + sizeof(PageOwner)) * page : 0,
                      page);
  for (; size > 0; size = round_down(size / 2, page)) {
    const std::size_t map = owners_size(size, page);
    void* base = ::mmap(nullptr, size + map, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) continue;
    char* chunks = static_cast<char*>(base);
    if (::mprotect(chunks + size, map, PROT_READ | PROT_WRITE) != 0) {
      ::munmap(base, size + map);
      continue;
    }
    a.base = chunks;
    a.owners = reinterpret_cast<PageOwner*>(chunks + size);
    a.size = size;
    break;
  }
  std::size_t count = 0;
  for (const std::size_t slot : kSmallSlots) {
    SizeClass& k = a.classes[count++];
    k.slot = slot;
    k.chunk = (kSmallChunkPages - 1) * page;
    k.stride = kSmallChunkPages * page;
    k.per_chunk = (k.chunk - sizeof(ChunkHeader)) / slot;
  }
  for (std::size_t i = 0, c = 0; i < a.small_class.size(); ++i) {
    while (kSmallSlots[c] < i * 16) ++c;
    a.small_class[i] = static_cast<std::uint8_t>(c);
  }
  for (std::size_t pages = 1; count < kClasses; pages *= 2) {
    SizeClass& k = a.classes[count++];
    k.chunk = pages * page;
    k.slot = k.chunk - sizeof(ChunkHeader);
    k.stride = k.chunk + page;
    k.per_chunk = 1;
    if (k.stride >= a.size) break;
  }
  a.count = count;
  return a.size;
}

// What the child reports through its pipe once it compiled (after the
// bytes its compile may take, as a std::uint64_t).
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
  pid_t parent;
};

[[noreturn]] void run_child(const Job& job) {
  // It ends with the thread that started it (which waits for it), and
  // ends at once should that have ended before this line.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (::getppid() != job.parent) ::kill(::getpid(), SIGKILL);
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
  const std::uint64_t memory = reserve_arena(job.memory, job.page);
  if (::write(job.report_fd, &memory, sizeof memory) != static_cast<ssize_t>(sizeof memory)) ::_exit(1);
  if (memory == 0) out_of_memory();
  ts_set_allocator(arena_malloc, arena_calloc, arena_realloc, arena_free);

  std::uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  TSQuery* query = ts_query_new(job.language, job.source.data(),
                                static_cast<std::uint32_t>(job.source.size()), &offset, &error);
  const Report report{query != nullptr, offset, static_cast<std::uint32_t>(error)};
  if (query) ts_query_delete(query);
  check_slots();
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
                report_write.fd,
                ::getpid()};
  const pid_t pid = fork_bare();
  if (pid < 0) return refused("it could not be tried: " + detail::system_text(errno), false);
  if (pid == 0) run_child(job);
  report_write.reset();

  // Refusals at a limit, or by a kill from elsewhere, are not kept: the
  // next compile of the source tries again.
  const std::optional<int> status = detail::wait_while_running(pid, limits.stall);
  if (!status) return refused("the query compiler made no progress for " + seconds_text(limits.stall), false);
  if (WIFSIGNALED(*status)) {
    const int sig = WTERMSIG(*status);
    if (sig == SIGXCPU)
      return refused(fmt::format("the query compiler used more than {} s of processor time", job.cpu_seconds),
                     false);
    return refused("the query compiler crashed on it (" + signal_text(sig) + ")", sig != SIGKILL);
  }
  const int code = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  std::uint64_t memory = 0;
  const bool told = (code == 0 || code == kOutOfMemory) &&
                    ::read(report_read.fd, &memory, sizeof memory) == static_cast<ssize_t>(sizeof memory);
  if (code == kOutOfMemory) {
    if (told && memory < chunk_space(limits.memory, job.page))
      return refused(fmt::format("the query compiler needed more than the {} of address space left to it",
                                 bytes_text(memory)),
                     false);
    return refused("the query compiler needed more than " + bytes_text(limits.memory), false);
  }
  Report report{};
  if (code != 0 || !told ||
      ::read(report_read.fd, &report, sizeof report) != static_cast<ssize_t>(sizeof report))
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
