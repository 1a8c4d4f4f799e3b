// The worker thread: its loop, the background poll and the handle.

#include "orvexfe/worker/worker.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>

#include "chan/spawn.hpp"

namespace orvexfe::worker {

bool PollSchedule::wake(Instant now, bool allowed) {
  if (now < next_) {
    if (skipped_ && allowed) next_ = now;
    return false;
  }
  next_ = now + interval_;
  skipped_ = !allowed;
  return allowed;
}

namespace {

using E = WorkerEvent;

// What the poll keeps between runs.
struct Poller {
  int64_t alerts_since = 0;
  bool alerts_off = false;  // the server answered the alerts request with something other than an outage
  // The status is read over this one (a reply the UI handed back, or what a
  // failed read left), which the event then takes.
  api::StatusResponse spare_status;

  // Status, connectivity, metrics and new alerts, in that order. False once
  // the UI is gone.
  bool run(const api::Client& client, const Clock& clock, chan::Sender<WorkerEvent>& events) {
    auto read = client.status_into(spare_status);
    E::Status status;
    if (read)
      status.result = std::exchange(spare_status, {});
    else
      status.result = std::unexpected(std::move(read.error()));
    if (!events.send({std::move(status)})) return false;

    if (auto report = client.connectivity()) {
      if (!events.send({E::Connectivity{std::make_unique<api::ConnectivityResponse>(std::move(*report))}}))
        return false;
    }

    // Both halves are always asked; the event needs both.
    auto rows = client.metrics_summary();
    auto activity = client.activity_last_hour(clock.wall);
    if (rows && activity) {
      if (!events.send({E::MetricsSummary{std::move(*rows), std::move(*activity)}})) return false;
    }

    if (!alerts_off) {
      auto page = client.alerts_since(alerts_since, kAlertsPerPoll);
      if (page) {
        if (!page->data.empty()) {
          alerts_since = std::ranges::max(page->data, {}, &api::Alert::timestamp).timestamp;
          if (!events.send({E::NewAlerts{std::move(page->data)}})) return false;
        }
      } else if (!page.error().is<api::ApiError::ConnectionFailed>() &&
                 !page.error().is<api::ApiError::Unauthorized>()) {
        alerts_off = true;
      }
    }
    return true;
  }
};

// The background loads waiting and the runner threads that work them off,
// shared between the loop and the runners (which outlive it when their
// request is slow: they are detached, and end after it).
struct BackgroundShared {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<WorkerCommand> waiting;
  // The services whose stats load waits: one that is asked for again while
  // it waits is not queued twice (the status every few seconds asks again
  // for every service still without stats).
  std::unordered_set<std::string> waiting_stats;
  size_t runners = 0;
  bool closing = false;
};

class BackgroundLoads {
 public:
  BackgroundLoads(api::Client client, chan::Sender<WorkerEvent> events, Clock clock)
      : client_(std::move(client)), events_(std::move(events)), clock_(std::move(clock)) {}
  BackgroundLoads(const BackgroundLoads&) = delete;
  BackgroundLoads& operator=(const BackgroundLoads&) = delete;
  ~BackgroundLoads() {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->closing = true;
      shared_->waiting.clear();
    }
    shared_->wake.notify_all();
  }

  void push(WorkerCommand command) {
    {
      std::lock_guard lock(shared_->mutex);
      if (auto* stats = std::get_if<WorkerCommand::LoadServiceStats>(&command.kind)) {
        if (!shared_->waiting_stats.insert(stats->service_id).second) return;
      }
      shared_->waiting.push_back(std::move(command));
      if (shared_->runners < kBackgroundRequests) {
        ++shared_->runners;
        chan::spawn_or_die("api-background", [shared = shared_, client = client_, events = events_,
                                              clock = clock_]() mutable {
          run(*shared, client, events, clock);
        }).detach();
      }
    }
    shared_->wake.notify_one();
  }

 private:
  static void run(BackgroundShared& shared, const api::Client& client, chan::Sender<WorkerEvent>& events,
                  const Clock& clock) {
    for (;;) {
      std::unique_lock lock(shared.mutex);
      shared.wake.wait(lock, [&] { return shared.closing || !shared.waiting.empty(); });
      if (shared.closing) return;
      WorkerCommand command = std::move(shared.waiting.front());
      shared.waiting.pop_front();
      if (auto* stats = std::get_if<WorkerCommand::LoadServiceStats>(&command.kind))
        shared.waiting_stats.erase(stats->service_id);
      lock.unlock();
      // Background loads never move the poll.
      Instant unused_deadline = clock.monotonic();
      for (auto& event : execute(client, std::move(command), unused_deadline, clock)) {
        if (!events.send(std::move(event))) {
          std::lock_guard gone(shared.mutex);
          shared.closing = true;
          shared.waiting.clear();
          shared.wake.notify_all();
          return;
        }
      }
    }
  }

  api::Client client_;
  chan::Sender<WorkerEvent> events_;
  Clock clock_;
  std::shared_ptr<BackgroundShared> shared_ = std::make_shared<BackgroundShared>();
};

}  // namespace

void worker_loop(api::Client client, chan::Receiver<WorkerCommand> commands, chan::Sender<WorkerEvent> events,
                 std::shared_ptr<std::atomic<bool>> polling, WorkerConfig config) {
  const Clock& clock = config.clock;
  PollSchedule schedule(clock.monotonic(), config.poll_interval);
  Poller poller;
  poller.alerts_since = clock.unix_ms();
  BackgroundLoads background(client, events, clock);

  // One command: a returned reply is kept for the poll, a background load
  // goes to the runners, anything else runs now. False once the UI is gone.
  const auto take = [&](WorkerCommand command) {
    if (auto* back = std::get_if<WorkerCommand::ReturnStatus>(&command.kind)) {
      poller.spare_status = std::move(back->reply);
      return true;
    }
    if (command.background) {
      background.push(std::move(command));
      return true;
    }
    for (auto& event : execute(client, std::move(command), schedule.next(), clock)) {
      if (!events.send(std::move(event))) return false;
    }
    return true;
  };

  for (;;) {
    if (schedule.wake(clock.monotonic(), polling->load(std::memory_order_relaxed))) {
      if (!poller.run(client, clock, events)) return;
    }
    const auto wait =
        std::max(schedule.next() - clock.monotonic(), std::chrono::steady_clock::duration::zero());
    auto command = commands.recv_timeout(wait);
    if (!command) {
      if (command.error() == chan::RecvError::Disconnected) return;
      continue;
    }
    if (!take(std::move(*command))) return;
  }
}

Worker Worker::spawn(api::Client client, WorkerConfig config) {
  auto [command_tx, command_rx] = chan::bounded<WorkerCommand>(kChannelCapacity);
  auto [event_tx, event_rx] = chan::bounded<WorkerEvent>(kChannelCapacity);
  auto polling = std::make_shared<std::atomic<bool>>(true);
  chan::spawn_or_die("api-worker", [client, command_rx = std::move(command_rx),
                                    event_tx = std::move(event_tx), polling,
                                    config = std::move(config)]() mutable {
    worker_loop(std::move(client), std::move(command_rx), std::move(event_tx), std::move(polling),
                std::move(config));
  }).detach();
  return Worker(std::move(command_tx), std::move(event_rx), std::move(client), std::move(polling));
}

void Worker::send(WorkerCommand command) { (void)commands_.send(std::move(command)); }

bool Worker::try_send(WorkerCommand& command) {
  const auto sent = commands_.try_send(command);
  return sent || sent.error() != chan::SendError::Full;
}

std::vector<WorkerEvent> Worker::drain_events() {
  std::vector<WorkerEvent> out;
  while (auto event = events_.try_recv()) out.push_back(std::move(*event));
  return out;
}

std::string error_text(api::ApiError error) { return error.display(); }

}  // namespace orvexfe::worker
