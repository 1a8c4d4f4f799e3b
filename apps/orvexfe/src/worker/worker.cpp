// The worker thread: its loop, the user's commands, the background poll and
// loads, and the handle.

#include "orvexfe/worker/worker.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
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

// The background requests under way, shared by the poll and the runners of
// the loads and look-ups: at most kBackgroundRequests at once, and a poll
// waiting for room goes before the others. A command of the user about to
// run or running holds up the loads and look-ups, never the poll. Closing
// wakes every waiter, refuses every later request and stops the exchanges
// under way.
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
        return closed_ || (users_ == 0 && !poll_waiting_ && in_flight_ < kBackgroundRequests);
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
  // How many commands of the user are about to run or run.
  void set_users(size_t users) {
    {
      std::lock_guard lock(mutex_);
      users_ = users;
    }
    if (users == 0) changed_.notify_all();
  }
  void close() {
    stop_.store(true, std::memory_order_relaxed);
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  const std::atomic<bool>& stop_flag() const { return stop_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t in_flight_ = 0;
  size_t users_ = 0;
  bool poll_waiting_ = false;
  bool closed_ = false;
  std::atomic<bool> stop_{false};
};

// One side's way through the slots, the poll's ahead of the loads'.
class SlotGate final : public api::ExchangeGate {
 public:
  SlotGate(std::shared_ptr<BackgroundSlots> slots, bool poll) : slots_(std::move(slots)), poll_(poll) {}
  bool enter() override { return slots_->take(poll_); }
  void leave() override { slots_->give(); }
  const std::atomic<bool>* stop_flag() const override { return &slots_->stop_flag(); }

 private:
  std::shared_ptr<BackgroundSlots> slots_;
  bool poll_;
};

// The commands of the user pass at once; the loop's end stops their
// exchanges under way.
class StopGate final : public api::ExchangeGate {
 public:
  explicit StopGate(std::shared_ptr<BackgroundSlots> slots) : slots_(std::move(slots)) {}
  bool enter() override { return !slots_->stop_flag().load(std::memory_order_relaxed); }
  void leave() override {}
  const std::atomic<bool>* stop_flag() const override { return &slots_->stop_flag(); }

 private:
  std::shared_ptr<BackgroundSlots> slots_;
};

// What the poll keeps between runs.
struct Poller {
  int64_t alerts_since = 0;
  bool alerts_off = false;  // the server answered the alerts request with something other than an outage
  // The status is read over this one (a reply the UI handed back, or what a
  // failed read left), which the event then takes.
  api::StatusResponse spare_status;

  // Status, connectivity, metrics and new alerts, in that order; none after
  // `stop` is set. False once the UI is gone or when stopped. The UI is told
  // once of the poll's events, when the poll is through, so that it wakes
  // once for them all.
  bool run(const api::Client& client, const Clock& clock, chan::Sender<WorkerEvent>& events,
           const std::atomic<bool>& stop) {
    struct Held {
      chan::Sender<WorkerEvent>& events;
      explicit Held(chan::Sender<WorkerEvent>& e) : events(e) { events.hold_notify(true); }
      ~Held() { events.hold_notify(false); }
    } held(events);
    const auto send = [&](E event) { return events.send_unless(std::move(event), stop); };
    const auto go_on = [&] { return !stop.load(std::memory_order_relaxed); };

    auto read = client.status_into(spare_status);
    E::Status status;
    if (read)
      status.result = std::exchange(spare_status, {});
    else
      status.result = std::unexpected(std::move(read.error()));
    if (!send({std::move(status)}) || !go_on()) return false;

    if (auto report = client.connectivity()) {
      if (!send({E::Connectivity{std::make_unique<api::ConnectivityResponse>(std::move(*report))}}))
        return false;
    }
    if (!go_on()) return false;

    // Both halves are always asked; the event needs both.
    auto rows = client.metrics_summary();
    if (!go_on()) return false;
    auto activity = client.activity_last_hour(clock.wall);
    if (rows && activity) {
      if (!send({E::MetricsSummary{std::move(*rows), std::move(*activity)}})) return false;
    }

    if (!alerts_off) {
      if (!go_on()) return false;
      auto page = client.alerts_since(alerts_since, kAlertsPerPoll);
      if (page) {
        if (!page->data.empty()) {
          alerts_since = std::ranges::max(page->data, {}, &api::Alert::timestamp).timestamp;
          if (!send({E::NewAlerts{std::move(page->data)}})) return false;
        }
      } else if (!page.error().is<api::ApiError::ConnectionFailed>() &&
                 !page.error().is<api::ApiError::Unauthorized>()) {
        alerts_off = true;
      }
    }
    return true;
  }
};

// The poll's own thread, so that a poll request that hangs holds up no
// command, and no command, however long, holds up the poll. It polls when
// the schedule says so; the loop wakes it after each command (a missed
// poll then runs, and a command may pull the deadline to now) and hands it
// the status replies the UI gives back.
class PollThread {
 public:
  PollThread(api::Client client, chan::Sender<WorkerEvent> events, std::shared_ptr<std::atomic<bool>> polling,
             const WorkerConfig& config, std::shared_ptr<BackgroundSlots> slots,
             std::function<void()> hang_up)
      : client_(std::move(client)),
        events_(std::move(events)),
        polling_(std::move(polling)),
        clock_(config.clock),
        slots_(std::move(slots)),
        hang_up_(std::move(hang_up)),
        under_way_(config.work_under_way),
        schedule_(clock_.monotonic(), config.poll_interval) {
    poller_.alerts_since = clock_.unix_ms();
    thread_ = chan::spawn_or_die("api-poll", [this] { run(); });
  }
  PollThread(const PollThread&) = delete;
  PollThread& operator=(const PollThread&) = delete;
  // Stops the poll's exchange under way and waits for the thread.
  ~PollThread() {
    slots_->close();
    events_.wake_senders();
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // A command is through; `poll_at`, when set, is the deadline it asked for.
  // The thread is woken only when that may make a poll due.
  void command_done(std::optional<Instant> poll_at) {
    {
      std::lock_guard lock(mutex_);
      if (!poll_at && !schedule_.skipped()) return;
      if (poll_at) schedule_.next() = *poll_at;
      woken_ = true;
    }
    changed_.notify_all();
  }
  // A reply handed back: the next status read reads over it. The thread is
  // not woken for it.
  void hand_back(api::StatusResponse reply) {
    std::lock_guard lock(mutex_);
    spare_ = std::move(reply);
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (closed_) return;
      woken_ = false;
      if (!schedule_.wake(clock_.monotonic(), polling_->load(std::memory_order_relaxed))) {
        const auto wait = schedule_.next() - clock_.monotonic();
        if (wait > Instant::duration::zero())
          changed_.wait_for(lock, wait, [&] { return closed_ || woken_; });
        continue;
      }
      if (spare_) poller_.spare_status = std::move(*std::exchange(spare_, std::nullopt));
      lock.unlock();
      if (under_way_) ++*under_way_;
      const bool through = poller_.run(client_, clock_, events_, slots_->stop_flag());
      if (under_way_) --*under_way_;
      lock.lock();
      if (!through) {
        // The UI is gone (or the loop ends): so does the loop.
        if (!closed_) hang_up_();
        return;
      }
    }
  }

  api::Client client_;
  chan::Sender<WorkerEvent> events_;
  std::shared_ptr<std::atomic<bool>> polling_;
  Clock clock_;
  std::shared_ptr<BackgroundSlots> slots_;
  std::function<void()> hang_up_;
  std::shared_ptr<std::atomic<size_t>> under_way_;
  Poller poller_;
  std::mutex mutex_;
  std::condition_variable changed_;
  PollSchedule schedule_;
  std::optional<api::StatusResponse> spare_;
  bool woken_ = false;
  bool closed_ = false;
  std::thread thread_;
};

// The background loads waiting and the runner threads that work them off.
// The loop owns them: its end stops the loads under way and waits for the
// runners.
//
// Stats loads come in rounds (one per status, for every service still
// without stats). When one fails, the round's loads that have not started
// are dropped and stats loads are refused for a while: twice the poll
// interval after the first failure, doubling with each failed round up to
// kStatsBackoffLimit, back to none after a load succeeds. Only the first
// failure of a round reaches the UI; the others of that round under way at
// the time end quietly.
class BackgroundLoads {
 public:
  BackgroundLoads(const api::Client& client, chan::Sender<WorkerEvent> events, const WorkerConfig& config,
                  std::function<void()> hang_up)
      : slots_(std::make_shared<BackgroundSlots>()),
        client_(client.paced(std::make_shared<SlotGate>(slots_, false))),
        events_(std::move(events)),
        clock_(config.clock),
        poll_interval_(config.poll_interval),
        stats_wait_(poll_interval_),
        hang_up_(std::move(hang_up)) {}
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
  const std::shared_ptr<BackgroundSlots>& slots() const { return slots_; }

  void push(WorkerCommand command) {
    {
      std::lock_guard lock(mutex_);
      if (closing_) return;
      if (auto* stats = std::get_if<WorkerCommand::LoadServiceStats>(&command.kind)) {
        if (stats_resume_ && clock_.monotonic() < *stats_resume_) return;
        if (!waiting_stats_.insert(stats->service_id).second) return;
      }
      waiting_.push_back({std::move(command), stats_round_});
      if (runners_.size() < kBackgroundRequests) {
        runners_.push_back(
            chan::spawn_or_die("api-background", [this, events = events_]() mutable { run(events); }));
      }
    }
    wake_.notify_one();
  }

 private:
  struct Waiting {
    WorkerCommand command;
    uint64_t round = 0;  // the stats round it belongs to
  };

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
      Waiting next = std::move(waiting_.front());
      waiting_.pop_front();
      const bool stats = next.command.is<WorkerCommand::LoadServiceStats>();
      if (stats)
        waiting_stats_.erase(std::get<WorkerCommand::LoadServiceStats>(next.command.kind).service_id);
      lock.unlock();
      // Background loads never move the poll.
      Instant unused_deadline = clock_.monotonic();
      auto out = execute(client_, std::move(next.command), unused_deadline, clock_);
      if (stats && !settle_stats(out, next.round)) continue;
      for (auto& event : out) {
        if (!deliver(events, event)) return;
      }
    }
  }

  // Books a stats load's outcome: false when its event is to be dropped (a
  // failure of a round that has failed already, or the end).
  bool settle_stats(const std::vector<WorkerEvent>& out, uint64_t round) {
    const bool failed = std::ranges::any_of(out, [](const WorkerEvent& e) { return e.is<E::Error>(); });
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    if (round != stats_round_) return !failed;
    if (!failed) {
      stats_wait_ = poll_interval_;
      stats_resume_.reset();
      return true;
    }
    std::erase_if(waiting_, [](const Waiting& w) { return w.command.is<WorkerCommand::LoadServiceStats>(); });
    waiting_stats_.clear();
    ++stats_round_;
    stats_wait_ = std::min<std::chrono::steady_clock::duration>(stats_wait_ * 2, kStatsBackoffLimit);
    stats_resume_ = clock_.monotonic() + stats_wait_;
    return true;
  }

  // Sends one event, waiting while the channel is full (the UI drains it at
  // its next frame); false (and closed) once the UI is gone or when closing.
  bool deliver(chan::Sender<WorkerEvent>& events, WorkerEvent& event) {
    if (events.send_unless(std::move(event), slots_->stop_flag())) return true;
    if (!slots_->stop_flag().load(std::memory_order_relaxed)) hang_up_();
    close();
    return false;
  }

  std::shared_ptr<BackgroundSlots> slots_;
  api::Client client_;
  chan::Sender<WorkerEvent> events_;
  Clock clock_;
  std::chrono::steady_clock::duration poll_interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Waiting> waiting_;
  // The services whose stats load waits: one that is asked for again while
  // it waits is not queued twice (the status every few seconds asks again
  // for every service still without stats).
  std::unordered_set<std::string> waiting_stats_;
  uint64_t stats_round_ = 0;  // one more after each failed round
  std::chrono::steady_clock::duration stats_wait_;
  std::optional<Instant> stats_resume_;  // stats loads are refused until then
  std::function<void()> hang_up_;
  std::vector<std::thread> runners_;
  bool closing_ = false;
};

// The commands of the user, each on a runner thread and a connection of
// its own as soon as it is taken, unless a command sent before it and not
// yet through shares a subject with it (subjects()): it then waits for that
// one. A command's events go out together. At most kChannelCapacity wait or
// run at once; the loop then waits for room, and the UI's next ones wait in
// the command channel. The loop owns them: its end stops their exchanges
// under way and waits for the runners.
//
// A look-up that asks once per service (asks_every_service()) waits for the
// commands before it like any other, but no later command except the next
// look-up waits for it, and its requests are background ones: they wait for
// room among the background requests, behind the poll's, and for the other
// commands of the user, so that it holds up neither. A look-up asked for
// while another waits to start is not queued: the waiting one serves it
// (take_over()), so that at most one look-up runs and one waits, however
// often the UI asks. What a later command
// changes about the bindings meanwhile (binding_change()) reaches the
// look-up as that command's events go out, so that its answer, which goes
// out under the same lock, does not undo the change (BindingsLookUp): the
// change's events come after the answer, or the answer knows of the change.
class UserCommands {
 public:
  // `done` is told, on the runner, when a command is through and the poll
  // time it asked for, if any.
  UserCommands(const api::Client& client, chan::Sender<WorkerEvent> events, const WorkerConfig& config,
               std::shared_ptr<BackgroundSlots> slots, std::function<void(std::optional<Instant>)> done,
               std::function<void()> hang_up)
      : client_(client.paced(std::make_shared<StopGate>(slots))),
        lookup_client_(client.paced(std::make_shared<SlotGate>(slots, false))),
        events_(std::move(events)),
        clock_(config.clock),
        under_way_(config.work_under_way),
        slots_(std::move(slots)),
        done_(std::move(done)),
        hang_up_(std::move(hang_up)) {}
  UserCommands(const UserCommands&) = delete;
  UserCommands& operator=(const UserCommands&) = delete;
  ~UserCommands() {
    close();
    for (auto& runner : runners_) runner.join();
  }

  // Waits while kChannelCapacity commands wait or run; does nothing once
  // closing. A look-up that a waiting one serves never waits.
  void push(WorkerCommand command) {
    std::vector<Subject> about = subjects(command);
    const bool lookup = asks_every_service(command);
    std::unique_lock lock(mutex_);
    if (lookup && take_over(command)) return;
    changed_.wait(lock, [&] { return closing_ || commands_.size() < kChannelCapacity; });
    if (closing_) return;
    if (under_way_) ++*under_way_;
    commands_.push_back({std::move(command), std::move(about), lookup});
    staff();
    count_users();
    changed_.notify_all();
  }

 private:
  struct Taken {
    WorkerCommand command;
    std::vector<Subject> subjects;
    bool lookup = false;  // asks once per service
    bool running = false;
  };
  using Line = std::list<Taken>;

  // Hands the look-up `command` to the look-up that waits to start, if one
  // does: that one takes its ticket, which stands for every earlier one too
  // (the look-ups answer in the order sent), and moves behind every command
  // sent so far, so that, like a look-up sent now, it starts after every
  // change to the bindings sent before it. Moved back, it waits for no
  // fewer commands than before, and no command waits for it but the next
  // look-up, which it now is: no runner is needed and none is freed.
  bool take_over(const WorkerCommand& command) {
    auto waiting = std::ranges::find_if(commands_, [](const Taken& t) { return t.lookup && !t.running; });
    if (waiting == commands_.end()) return false;
    waiting->command.ticket = std::max(waiting->command.ticket, command.ticket);
    commands_.splice(commands_.end(), commands_, waiting);
    return true;
  }

  // Stops the exchanges under way and the sends waiting for room.
  void close() {
    slots_->close();
    events_.wake_senders();
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
  }

  // Whether `it` may start: it is not running, and no command before it
  // shares a subject with it, a look-up counting only for the next look-up.
  bool ready(Line::const_iterator it) const {
    if (it->running) return false;
    return std::none_of(commands_.begin(), it, [&](const Taken& earlier) {
      if (earlier.lookup && !it->lookup) return false;
      return std::ranges::any_of(earlier.subjects, [&](const Subject& a) {
        return std::ranges::any_of(it->subjects, [&](const Subject& b) { return a.meets(b); });
      });
    });
  }
  Line::iterator next_ready() {
    for (auto it = commands_.begin(); it != commands_.end(); ++it)
      if (ready(it)) return it;
    return commands_.end();
  }

  // Starts a runner for each command that may start and that no free runner
  // will take.
  void staff() {
    size_t waiting = 0;
    for (auto it = commands_.cbegin(); it != commands_.cend(); ++it) waiting += ready(it);
    for (; free_ < waiting; ++free_)
      runners_.push_back(
          chan::spawn_or_die("api-command", [this, events = events_]() mutable { run(events); }));
  }

  // Tells the slots how many commands are about to run or run, the
  // look-ups left out. One that waits for an earlier command does not
  // count: the one it waits for does.
  void count_users() {
    size_t users = 0;
    for (auto it = commands_.cbegin(); it != commands_.cend(); ++it)
      users += !it->lookup && (it->running || ready(it));
    slots_->set_users(users);
  }

  void run(chan::Sender<WorkerEvent>& events) {
    std::unique_lock lock(mutex_);
    for (;;) {
      Line::iterator next;
      changed_.wait(lock, [&] { return closing_ || (next = next_ready()) != commands_.end(); });
      if (closing_) return;
      next->running = true;
      --free_;
      WorkerCommand command = std::move(next->command);
      const bool lookup = next->lookup;
      lock.unlock();
      Instant asked = Instant::max();
      bool delivered = false;
      if (lookup) {
        delivered = look_up(events, command.ticket);
      } else {
        std::optional<BindingChange> change = binding_change(command);
        auto out = execute(client_, std::move(command), asked, clock_);
        if (change && !may_have_changed(*change, out)) change.reset();
        delivered = deliver(events, out, std::move(change));
      }
      lock.lock();
      if (closing_) return;
      commands_.erase(next);
      ++free_;
      staff();
      count_users();
      lock.unlock();
      changed_.notify_all();
      if (under_way_) --*under_way_;
      if (!delivered) {
        // The UI is gone (or the loop ends): so does the loop.
        if (!slots_->stop_flag().load(std::memory_order_relaxed)) hang_up_();
        close();
        return;
      }
      done_(asked != Instant::max() ? std::optional(asked) : std::nullopt);
      lock.lock();
    }
  }

  // Sends one command's events, none of another command's between them;
  // the change it made to the bindings, if any, reaches the look-up that
  // runs first.
  bool deliver(chan::Sender<WorkerEvent>& events, std::vector<WorkerEvent>& out,
               std::optional<BindingChange> change = std::nullopt) {
    std::lock_guard together(sending_);
    if (change) {
      std::lock_guard lock(changes_mutex_);
      if (looking_up_) changes_.push_back(std::move(*change));
    }
    for (auto& event : out)
      if (!events.send_unless(std::move(event), slots_->stop_flag())) return false;
    return true;
  }

  // The changes made since the last call, for the look-up that runs.
  std::vector<BindingChange> changes_made() {
    std::lock_guard lock(changes_mutex_);
    return std::exchange(changes_, {});
  }

  // Runs a look-up of every service's bindings and sends its answer, which
  // takes in every change whose events went out before it.
  bool look_up(chan::Sender<WorkerEvent>& events, std::uint64_t ticket) {
    {
      std::lock_guard lock(changes_mutex_);
      if (looking_up_) {
        std::fputs("orvexfe: two look-ups of every service's bindings at once\n", stderr);
        std::abort();
      }
      looking_up_ = true;
    }
    BindingsLookUp look(ticket);
    look.start(lookup_client_);
    for (;;) {
      look.take(changes_made());
      while (look.ask_next(lookup_client_)) look.take(changes_made());
      std::lock_guard together(sending_);
      look.take(changes_made());
      if (!look.through()) continue;  // a change taken just now has a service asked again
      {
        std::lock_guard lock(changes_mutex_);
        looking_up_ = false;
      }
      return events.send_unless(std::move(look).answer(), slots_->stop_flag());
    }
  }

  api::Client client_;
  api::Client lookup_client_;  // for the look-ups' requests
  chan::Sender<WorkerEvent> events_;
  Clock clock_;
  std::shared_ptr<std::atomic<size_t>> under_way_;
  std::shared_ptr<BackgroundSlots> slots_;
  std::function<void(std::optional<Instant>)> done_;
  std::function<void()> hang_up_;
  std::mutex sending_;
  // While a look-up runs, the changes to the bindings whose events went out
  // since it last took them, oldest first.
  std::mutex changes_mutex_;
  bool looking_up_ = false;
  std::vector<BindingChange> changes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Line commands_;    // in the order sent
  size_t free_ = 0;  // runners that hold no command
  std::vector<std::thread> runners_;
  bool closing_ = false;
};

}  // namespace

void worker_loop(api::Client client, chan::Receiver<WorkerCommand> commands, chan::Sender<WorkerEvent> events,
                 std::shared_ptr<std::atomic<bool>> polling, WorkerConfig config) {
  BackgroundLoads background(client, events, config, commands.hang_up());
  PollThread poll(background.for_poll(client), events, std::move(polling), config, background.slots(),
                  commands.hang_up());
  UserCommands users(
      client, std::move(events), config, background.slots(),
      [&poll](std::optional<Instant> poll_at) { poll.command_done(poll_at); }, commands.hang_up());

  for (;;) {
    auto command = commands.recv();
    if (!command) return;  // the handle is gone, or the UI
    if (auto* back = std::get_if<WorkerCommand::ReturnStatus>(&command->kind)) {
      poll.hand_back(std::move(back->reply));
      continue;
    }
    if (command->background) {
      background.push(std::move(*command));
      poll.command_done(std::nullopt);
      continue;
    }
    // No request of the loads or look-ups starts until the user's command
    // is through (unless it is a look-up itself).
    users.push(std::move(*command));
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
