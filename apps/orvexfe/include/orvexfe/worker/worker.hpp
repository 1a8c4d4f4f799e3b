#pragma once
// The worker thread and the UI's handle on it. The thread runs every command
// the UI sends and, while the UI lets it, polls the server's status,
// connectivity, metrics and new alerts every few seconds. Results come back
// as events that the UI drains once per frame. The status poll reads over
// the last status reply the UI handed back (WorkerCommand::ReturnStatus),
// so that a steady list reuses its storage; ownership moves both ways.
//
// A command the user caused goes out at once, on a thread and a connection
// of its own; only an earlier command about the same data holds it up:
// - commands about the same data (subjects(), execute.hpp) run in the order
//   sent, each waiting for the one before it; the others run side by side,
//   so a load that hangs until its time limit keeps no command about other
//   data waiting. A command's events go out together, none of another's
//   between them. At most kChannelCapacity commands wait or run at once;
// - the poll runs on a thread of its own, so a poll request that hangs
//   until its time limit keeps no command waiting, and no command, however
//   long, keeps the poll waiting: it polls every interval, and right after a
//   command that asks for it;
// - background commands (WorkerCommand::background) wait in a queue of their
//   own, in the order sent, and run on up to kBackgroundRequests runner
//   threads. A stats load for a service whose stats load still waits is not
//   queued again;
// - a look-up that asks once per service (asks_every_service(), execute.hpp)
//   waits for the earlier commands about the same data, but only the next
//   look-up waits for it, and its requests are background ones, made one at
//   a time. What a later command changes about the bindings meanwhile
//   (BindingChange, execute.hpp) the look-up takes in, so that its answer
//   does not undo the change;
// - while a user command runs, or is taken and waits for no other, no
//   request of the loads or look-ups starts (those under way go on, each on
//   a connection of its own).
// At most kBackgroundRequests requests of the poll, the background loads and
// the look-ups are under way at once, the poll's going first. A load made of
// several requests holds back between two of them.
//
// A failed stats load ends its round: the stats loads not yet started are
// dropped, and stats loads are refused for twice the poll interval, twice
// as long again after each further failed round (at most
// kStatsBackoffLimit), until one succeeds. Of a round's failures only the
// first reaches the UI, so a failing server raises one error per round.
//
// The poll thread and the runners belong to the loop: when it ends it stops
// their requests under way (the user's commands' too) and waits for them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <chan/channel.hpp>

#include "orvexfe/api/client.hpp"
#include "orvexfe/worker/commands.hpp"
#include "orvexfe/worker/events.hpp"
#include "orvexfe/worker/execute.hpp"

namespace orvexfe::worker {

// Commands and events each wait in a channel of this many.
inline constexpr size_t kChannelCapacity = 32;
// At most this many background requests (the poll's and the loads') under
// way at once.
inline constexpr size_t kBackgroundRequests = 3;
// Stats loads are refused at most this long after a failed round.
inline constexpr std::chrono::steady_clock::duration kStatsBackoffLimit = std::chrono::minutes(5);
// At most this many alerts per poll.
inline constexpr uint64_t kAlertsPerPoll = 100;

struct WorkerConfig {
  std::chrono::steady_clock::duration poll_interval = std::chrono::seconds(5);
  Clock clock = Clock::system();
  // When set, the loop keeps in it how many of the user's commands it has
  // taken whose events are not all sent yet, and one more while a poll
  // runs; tests wait for it to come back to zero.
  std::shared_ptr<std::atomic<size_t>> work_under_way = nullptr;
};

// When the background poll is due. The first one is due at once; after that
// one every interval while polling is allowed. An interval that passes while
// polling is not allowed is remembered, and the poll it missed becomes due
// the next time the loop wakes with polling allowed.
class PollSchedule {
 public:
  PollSchedule(Instant now, std::chrono::steady_clock::duration interval) : next_(now), interval_(interval) {}

  // One wake-up of the loop at `now`: true when the poll should run now.
  bool wake(Instant now, bool allowed);
  // The next deadline; commands may pull it to now.
  Instant& next() { return next_; }
  bool skipped() const { return skipped_; }

 private:
  Instant next_;
  std::chrono::steady_clock::duration interval_;
  bool skipped_ = false;
};

// The thread body: takes the commands and hands them on; runs until the
// command channel is closed (the handle is gone) or the event channel's
// receiver is gone, then stops the poll, the commands and the background
// loads and returns once their threads have ended.
void worker_loop(api::Client client, chan::Receiver<WorkerCommand> commands, chan::Sender<WorkerEvent> events,
                 std::shared_ptr<std::atomic<bool>> polling, WorkerConfig config = {});

// The handle the UI keeps. Moving it is cheap; destroying it closes both
// channels, and the detached thread ends after the exchange it is in.
class Worker {
 public:
  // Starts the thread; its first poll runs at once.
  static Worker spawn(api::Client client, WorkerConfig config = {});

  // Waits while the command channel is full; a command sent after the
  // thread has ended is dropped.
  void send(WorkerCommand command);
  // Never waits: false when the command channel is full, and the command is
  // then still the caller's. A command for a thread that has ended is dropped
  // (true).
  bool try_send(WorkerCommand& command);
  // As try_send, without waking the worker when the channel is empty: it
  // takes the command at its next wake-up (the next command). For a reply
  // handed back. A channel that holds a command already is woken as by
  // try_send, so that at most one command waits unseen and hand-backs never
  // fill the channel; a try_send that finds it full wakes the worker too.
  bool try_send_quietly(WorkerCommand& command);
  // Every event queued now, oldest first, without waiting.
  std::vector<WorkerEvent> drain_events();
  // Each event queued from now on calls `notify` on the thread that queued
  // it, except the poll's: one call when the poll is through (or at once
  // when the channel is full).
  void notify_with(chan::Notify notify) { events_.notify_with(std::move(notify)); }
  api::Client client() const { return client_; }
  void set_polling(bool allowed) { polling_->store(allowed, std::memory_order_relaxed); }

 private:
  Worker(chan::Sender<WorkerCommand> commands, chan::Receiver<WorkerEvent> events, api::Client client,
         std::shared_ptr<std::atomic<bool>> polling)
      : commands_(std::move(commands)),
        events_(std::move(events)),
        client_(std::move(client)),
        polling_(std::move(polling)) {}

  chan::Sender<WorkerCommand> commands_;
  chan::Receiver<WorkerEvent> events_;
  api::Client client_;
  std::shared_ptr<std::atomic<bool>> polling_;
};

// The text users see for an API failure.
std::string error_text(api::ApiError error);

}  // namespace orvexfe::worker
