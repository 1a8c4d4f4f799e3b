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

// The background requests under way, shared by the poll (on the loop
// thread) and the runners: at most kBackgroundRequests at once, none started
// while a user command runs, and a poll waiting for room goes before the
// loads. Closing wakes every waiter, refuses every later request and stops
// the loads' exchanges under way.
class BackgroundSlots {
 public:
  // Waits for room; false once closed.
  bool take(bool poll) {
    std::unique_lock lock(mutex_);
    if (poll) {
      poll_waiting_ = true;
      changed_.wait(lock, [&] { return closed_ || in_flight_ < kBackgroundRequests; });
      poll_waiting_ = false;
    } else {
      changed_.wait(lock, [&] {
        return closed_ || (!user_running_ && !poll_waiting_ && in_flight_ < kBackgroundRequests);
      });
    }
    if (closed_) return false;
    ++in_flight_;
    return true;
  }
  void give() {
    {
      std::lock_guard lock(mutex_);
      --in_flight_;
    }
    changed_.notify_all();
  }
  // A user command starts or ends on the loop thread.
  void user_running(bool running) {
    {
      std::lock_guard lock(mutex_);
      user_running_ = running;
    }
    if (!running) changed_.notify_all();
  }
  void close() {
    stop_.store(true, std::memory_order_relaxed);
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  const std::atomic<bool>* stop_flag() const { return &stop_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t in_flight_ = 0;
  bool user_running_ = false;
  bool poll_waiting_ = false;
  bool closed_ = false;
  std::atomic<bool> stop_{false};
};

// One side's way through the slots: the poll's exchanges go first and run
// to their end; the loads' are stopped by closing.
class SlotGate final : public api::ExchangeGate {
 public:
  SlotGate(std::shared_ptr<BackgroundSlots> slots, bool poll) : slots_(std::move(slots)), poll_(poll) {}
  bool enter() override { return slots_->take(poll_); }
  void leave() override { slots_->give(); }
  const std::atomic<bool>* stop_flag() const override { return poll_ ? nullptr : slots_->stop_flag(); }

 private:
  std::shared_ptr<BackgroundSlots> slots_;
  bool poll_;
};

// What the poll keeps between runs.
struct Poller {
  int64_t alerts_since = 0;
  bool alerts_off = false;  // the server answered the alerts request with something other than an outage
  // The status is read over this one (a reply the UI handed back, or what a
  // failed read left), which the event then takes.
  api::StatusResponse spare_status;

  // Status, connectivity, metrics and new alerts, in that order, with
  // `between` (false once the UI is gone) after each request but the last.
  // False once the UI is gone. The UI is told once of the poll's events,
  // when the poll is through, so that it wakes once for them all.
  template <class Between>
  bool run(const api::Client& client, const Clock& clock, chan::Sender<WorkerEvent>& events,
           const Between& between) {
    struct Held {
      chan::Sender<WorkerEvent>& events;
      explicit Held(chan::Sender<WorkerEvent>& e) : events(e) { events.hold_notify(true); }
      ~Held() { events.hold_notify(false); }
    } held(events);
    auto read = client.status_into(spare_status);
    E::Status status;
    if (read)
      status.result = std::exchange(spare_status, {});
    else
      status.result = std::unexpected(std::move(read.error()));
    if (!events.send({std::move(status)}) || !between()) return false;

    if (auto report = client.connectivity()) {
      if (!events.send({E::Connectivity{std::make_unique<api::ConnectivityResponse>(std::move(*report))}}))
        return false;
    }
    if (!between()) return false;

    // Both halves are always asked; the event needs both.
    auto rows = client.metrics_summary();
    if (!between()) return false;
    auto activity = client.activity_last_hour(clock.wall);
    if (rows && activity) {
      if (!events.send({E::MetricsSummary{std::move(*rows), std::move(*activity)}})) return false;
    }

    if (!alerts_off) {
      if (!between()) return false;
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

// The background loads waiting and the runner threads that work them off.
// The loop owns them: its end stops the loads under way and waits for the
// runners.
class BackgroundLoads {
 public:
  BackgroundLoads(const api::Client& client, chan::Sender<WorkerEvent> events, Clock clock)
      : slots_(std::make_shared<BackgroundSlots>()),
        client_(client.paced(std::make_shared<SlotGate>(slots_, false))),
        events_(std::move(events)),
        clock_(std::move(clock)) {}
  BackgroundLoads(const BackgroundLoads&) = delete;
  BackgroundLoads& operator=(const BackgroundLoads&) = delete;
  ~BackgroundLoads() {
    close();
    for (auto& runner : runners_) runner.join();
  }

  // A copy of `client` whose requests count among the background ones,
  // ahead of the loads'.
  api::Client for_poll(const api::Client& client) const {
    return client.paced(std::make_shared<SlotGate>(slots_, true));
  }
  BackgroundSlots& slots() { return *slots_; }

  void push(WorkerCommand command) {
    {
      std::lock_guard lock(mutex_);
      if (closing_) return;
      if (auto* stats = std::get_if<WorkerCommand::LoadServiceStats>(&command.kind)) {
        if (!waiting_stats_.insert(stats->service_id).second) return;
      }
      waiting_.push_back(std::move(command));
      if (runners_.size() < kBackgroundRequests) {
        runners_.push_back(
            chan::spawn_or_die("api-background", [this, events = events_]() mutable { run(events); }));
      }
    }
    wake_.notify_one();
  }

 private:
  // Stops the loads' exchanges and their sends, then the runners.
  void close() {
    slots_->close();
    events_.wake_senders();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      waiting_.clear();
      waiting_stats_.clear();
    }
    wake_.notify_all();
  }

  void run(chan::Sender<WorkerEvent>& events) {
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
      if (closing_) return;
      WorkerCommand command = std::move(waiting_.front());
      waiting_.pop_front();
      if (auto* stats = std::get_if<WorkerCommand::LoadServiceStats>(&command.kind))
        waiting_stats_.erase(stats->service_id);
      lock.unlock();
      // Background loads never move the poll.
      Instant unused_deadline = clock_.monotonic();
      for (auto& event : execute(client_, std::move(command), unused_deadline, clock_)) {
        if (!deliver(events, event)) return;
      }
    }
  }

  // Sends one event, waiting while the channel is full (the UI drains it at
  // its next frame); false (and closed) once the UI is gone or when closing.
  bool deliver(chan::Sender<WorkerEvent>& events, WorkerEvent& event) {
    if (events.send_unless(std::move(event), *slots_->stop_flag())) return true;
    close();
    return false;
  }

  std::shared_ptr<BackgroundSlots> slots_;
  api::Client client_;
  chan::Sender<WorkerEvent> events_;
  Clock clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<WorkerCommand> waiting_;
  // The services whose stats load waits: one that is asked for again while
  // it waits is not queued twice (the status every few seconds asks again
  // for every service still without stats).
  std::unordered_set<std::string> waiting_stats_;
  std::vector<std::thread> runners_;
  bool closing_ = false;
};

}  // namespace

void worker_loop(api::Client client, chan::Receiver<WorkerCommand> commands, chan::Sender<WorkerEvent> events,
                 std::shared_ptr<std::atomic<bool>> polling, WorkerConfig config) {
  const Clock& clock = config.clock;
  PollSchedule schedule(clock.monotonic(), config.poll_interval);
  Poller poller;
  poller.alerts_since = clock.unix_ms();
  BackgroundLoads background(client, events, clock);
  const api::Client poll_client = background.for_poll(client);

  // One command: a returned reply is kept for the poll, a background load
  // goes to the runners, anything else runs now while the runners hold back.
  // False once the UI is gone.
  const auto take = [&](WorkerCommand command) {
    if (auto* back = std::get_if<WorkerCommand::ReturnStatus>(&command.kind)) {
      poller.spare_status = std::move(back->reply);
      return true;
    }
    if (command.background) {
      background.push(std::move(command));
      return true;
    }
    background.slots().user_running(true);
    bool delivered = true;
    for (auto& event : execute(client, std::move(command), schedule.next(), clock)) {
      if (!events.send(std::move(event))) {
        delivered = false;
        break;
      }
    }
    background.slots().user_running(false);
    return delivered;
  };
  // Between two requests of the poll: every command waiting goes first. The
  // events of one that runs here reach the UI at once, with the poll's so
  // far; a returned reply and a background load send none from here.
  const auto take_waiting = [&] {
    while (auto command = commands.try_recv()) {
      const bool runs_here =
          !command->background && !std::holds_alternative<WorkerCommand::ReturnStatus>(command->kind);
      if (runs_here) events.hold_notify(false);
      const bool taken = take(std::move(*command));
      if (runs_here) events.hold_notify(true);
      if (!taken) return false;
    }
    return true;
  };

  for (;;) {
    if (schedule.wake(clock.monotonic(), polling->load(std::memory_order_relaxed))) {
      if (!poller.run(poll_client, clock, events, take_waiting)) return;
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

bool Worker::try_send_quietly(WorkerCommand& command) {
  const auto sent = commands_.try_send_quietly(command);
  return sent || sent.error() != chan::SendError::Full;
}

std::vector<WorkerEvent> Worker::drain_events() {
  std::vector<WorkerEvent> out;
  while (auto event = events_.try_recv()) out.push_back(std::move(*event));
  return out;
}

std::string error_text(api::ApiError error) { return error.display(); }

}  // namespace orvexfe::worker
