// The worker thread: its loop, the background poll and the handle.

#include "orvexfe/worker/worker.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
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

}  // namespace

void worker_loop(api::Client client, chan::Receiver<WorkerCommand> commands, chan::Sender<WorkerEvent> events,
                 std::shared_ptr<std::atomic<bool>> polling, WorkerConfig config) {
  const Clock& clock = config.clock;
  PollSchedule schedule(clock.monotonic(), config.poll_interval);
  Poller poller;
  poller.alerts_since = clock.unix_ms();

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
    if (auto* back = std::get_if<WorkerCommand::ReturnStatus>(&command->kind)) {
      poller.spare_status = std::move(back->reply);
      continue;
    }
    for (auto& event : execute(client, std::move(*command), schedule.next(), clock)) {
      if (!events.send(std::move(event))) return;
    }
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
