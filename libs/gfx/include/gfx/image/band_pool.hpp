#pragma once
// Persistent workers for the bands of the software renderer.
//
// Band threads live across frames: worker k always takes band k + 1 of a
// call (the calling thread draws band 0), so each keeps drawing roughly the
// same part of the window and its per-thread glyph, advance and conversion
// caches stay warm from one frame to the next. Workers are started on first
// need and joined when the pool goes away.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace gfx::image::bands {

class BandPool {
 public:
  // At most this many bands run at once.
  static constexpr unsigned kMaxThreads = 16;

  // A pool for `threads` bands at once, the caller included (1..16).
  explicit BandPool(unsigned threads);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  // How many bands may run at once, the calling thread included.
  unsigned threads() const { return threads_; }

  // The process's pool: one band per hardware thread (1 when the system
  // cannot tell), at most 16.
  static BandPool& shared();

  // The hardware thread count as the system reports it, 1 when unknown.
  static unsigned hardware_threads();

  // Calls task(i) for every i in 0..count − 1 at once: task(0) on the calling
  // thread, the others on workers. Returns when every task has returned.
  // count must not exceed threads(). A task that throws ends the program
  // once all tasks have finished; so does a worker that cannot be started.
  // Calls from several threads take turns.
  template <class Task>
  void run(unsigned count, Task&& task) {
    using T = std::remove_reference_t<Task>;
    auto* ctx = const_cast<std::remove_const_t<T>*>(std::addressof(task));
    run_erased(
        count, [](void* p, unsigned i) { (*static_cast<T*>(p))(i); }, static_cast<void*>(ctx));
  }

  // Workers started so far.
  unsigned started() const;

 private:
  using Fn = void (*)(void*, unsigned);
  struct Worker;

  void run_erased(unsigned count, Fn fn, void* ctx);
  void start_workers(unsigned n);
  void worker_loop(Worker& w, unsigned index);

  const unsigned threads_;
  std::mutex run_mutex_;  // one call at a time
  std::vector<std::unique_ptr<Worker>> workers_;
  // The call in flight, read by workers after their wake-up.
  Fn fn_ = nullptr;
  void* ctx_ = nullptr;
  std::atomic<unsigned> pending_{0};
  std::atomic<bool> failed_{false};
};

}  // namespace gfx::image::bands
