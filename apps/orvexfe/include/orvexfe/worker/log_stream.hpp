#pragma once
// The live log stream: a thread that follows a service's log output over the
// server's event stream and hands the payloads of its "data: " lines to the
// UI thread in batches, reconnecting when the body ends or breaks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "chan/channel.hpp"
#include "orvexfe/api/client.hpp"

namespace orvexfe::worker {

struct StreamMessage {
  // One batch of payloads in arrival order: "data: " lines without those 6
  // bytes. `first`: the first batch of a connection, where a server replays
  // its latest lines.
  struct Lines {
    std::vector<std::string> lines;
    bool first = false;
    bool operator==(const Lines&) const = default;
  };
  // notice false: the stream request failed with this text and the thread has
  // ended; notice true: information, the thread goes on.
  struct Status {
    std::string text;
    bool notice = false;
    bool operator==(const Status&) const = default;
  };

  std::variant<Lines, Status> kind;
  bool operator==(const StreamMessage&) const = default;
};

inline constexpr size_t kStreamChannelCapacity = 8;
inline constexpr size_t kStreamBatchLimit = 200;
inline constexpr std::chrono::milliseconds kStreamReconnectPause{2000};
// A longer line is passed over, and kStreamLineDropped stands in its place.
inline constexpr size_t kStreamMaxLine = 1 << 20;
inline constexpr std::string_view kStreamDataPrefix = "data: ";
inline constexpr std::string_view kStreamReconnecting = "log stream ended; reconnecting";
// Shown in the list in place of a line longer than kStreamMaxLine (its byte
// count without the line ending), which is passed over on the same connection.
inline constexpr std::string_view kStreamLineDropped = "a log line of {} bytes was not shown";

// The stream thread's stop request: the flag the HTTP exchange watches (so
// setting it aborts a read in progress) and a wake-up for the reconnect pause.
class StopSignal {
 public:
  void request() {
    {
      std::lock_guard lock(mutex_);
      flag_.store(true, std::memory_order_relaxed);
    }
    wake_.notify_all();
  }
  bool requested() const { return flag_.load(std::memory_order_relaxed); }
  const std::atomic<bool>* flag() const { return &flag_; }
  // Waits `pause` or until stopped; true when stopped.
  bool wait_for(std::chrono::steady_clock::duration pause) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, pause, [&] { return requested(); });
  }

 private:
  std::atomic<bool> flag_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// The handle the application state keeps while live mode runs. Move-only;
// destroying it stops the stream. A stop never waits for the thread (on the
// UI thread, a thread the machine is slow to run would hold up input and
// drawing): the thread owns everything it uses and ends on its own, at its
// next look at the stop flag.
class LogStream {
 public:
  // `thread` runs the stream with the other end of `receiver` and watches
  // `stop`; it must own everything it uses, as nobody waits for its end.
  LogStream(chan::Receiver<StreamMessage> receiver, std::shared_ptr<StopSignal> stop, std::thread thread);
  LogStream(LogStream&&) noexcept = default;
  LogStream& operator=(LogStream&& other) noexcept;
  ~LogStream();

  // Everything queued right now, in order, without waiting.
  std::vector<StreamMessage> drain();
  // Each message queued from now on calls `notify` on the stream thread.
  void notify_with(chan::Notify notify) { receiver_.notify_with(std::move(notify)); }

  // Sets the stop flag (which aborts the exchange and the reconnect pause)
  // and lets go of the receiver (so a thread waiting on a full channel moves
  // on) and of the thread, which ends on its own; returns at once.
  void stop() &&;

 private:
  void halt();

  chan::Receiver<StreamMessage> receiver_;
  std::shared_ptr<StopSignal> stop_;
  std::thread thread_;
};

// Starts the stream thread for `service_id` with the filter `query` (sent
// unchanged; empty sends none).
LogStream spawn_log_stream(api::Client client, std::string service_id, std::string query,
                           std::chrono::milliseconds reconnect_pause = kStreamReconnectPause);

// How the thread waits out its reconnect pause: given the stop signal and
// the pause, it returns true when stopped. The stream's own is the signal's
// wait_for; a test passes one of its own to see the pause asked for and to
// decide when it ends.
using PauseWait = std::function<bool(StopSignal&, std::chrono::milliseconds)>;

// The thread body; `wait`, when empty, is the signal's wait_for.
void log_stream_loop(chan::Sender<StreamMessage> sender, api::Client client, std::string service_id,
                     std::string query, std::shared_ptr<StopSignal> stop,
                     std::chrono::milliseconds reconnect_pause = kStreamReconnectPause, PauseWait wait = {});

}  // namespace orvexfe::worker
