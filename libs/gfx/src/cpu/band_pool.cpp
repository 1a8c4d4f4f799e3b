/*
 * Runs one function over several bands at once: the calling thread takes band 0, and the worker at
 * index i takes band i + 1. Workers are started when a run first needs them and then sleep on
 * their semaphores between runs. Runs take turns under run_mutex_, and the caller returns only
 * once pending_ reaches zero, so the context need not outlive the call. An exception in a band
 * ends the process.
 */
#include "gfx/image/band_pool.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <semaphore>
#include <thread>

namespace gfx::image::bands {

struct BandPool::Worker {
  std::binary_semaphore go{0};
  bool stop = false;  // written before `go` is released
  std::thread thread;
};

BandPool::BandPool(unsigned threads) : threads_(std::clamp(threads, 1u, kMaxThreads)) {}

BandPool::~BandPool() {
  // Waits for a run in progress, so no worker is told to stop while it still has a band to do.
  std::lock_guard lock(run_mutex_);
  for (auto& w : workers_) {
    w->stop = true;
    w->go.release();
  }
  for (auto& w : workers_) w->thread.join();
}

unsigned BandPool::hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

BandPool& BandPool::shared() {
  static BandPool pool(std::min(hardware_threads(), kMaxThreads));
  return pool;
}

unsigned BandPool::started() const {
  // Only grows, under run_mutex_; a racy read is fine for a diagnostic.
  return static_cast<unsigned>(workers_.size());
}

void BandPool::start_workers(unsigned n) {
  while (workers_.size() < n) {
    auto w = std::make_unique<Worker>();
    const auto index = static_cast<unsigned>(workers_.size());
    try {
      w->thread = std::thread([this, raw = w.get(), index] { worker_loop(*raw, index); });
    } catch (...) {
      std::fputs("gfx: cannot start a band thread\n", stderr);
      std::abort();
    }
    workers_.push_back(std::move(w));
  }
}

void BandPool::worker_loop(Worker& w, unsigned index) {
  for (;;) {
    w.go.acquire();
    if (w.stop) return;
    try {
      fn_(ctx_, index + 1);
    } catch (...) {
      failed_.store(true, std::memory_order_relaxed);
    }
    // Only the last worker to finish wakes the caller. The release order makes the workers' pixels
    // and failed_ visible to the caller's acquire load.
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

void BandPool::run_erased(unsigned count, Fn fn, void* ctx) {
  if (count == 0) return;
  if (count > threads_) {
    std::fputs("gfx: more bands than band threads\n", stderr);
    std::abort();
  }
  std::lock_guard lock(run_mutex_);
  start_workers(count - 1);
  fn_ = fn;
  ctx_ = ctx;
  failed_.store(false, std::memory_order_relaxed);
  pending_.store(count - 1, std::memory_order_relaxed);
  // The semaphore release publishes fn_, ctx_ and pending_ to the worker.
  for (unsigned i = 0; i + 1 < count; ++i) workers_[i]->go.release();
  bool failed = false;
  try {
    fn(ctx, 0);
  } catch (...) {
    // The exception is held back until the workers are done, as they may still be using ctx.
    failed = true;
  }
  for (unsigned left = pending_.load(std::memory_order_acquire); left != 0;
       left = pending_.load(std::memory_order_acquire))
    pending_.wait(left, std::memory_order_acquire);
  if (failed || failed_.load(std::memory_order_relaxed)) {
    std::fputs("gfx: a band failed\n", stderr);
    std::abort();
  }
}

}  // namespace gfx::image::bands
