#pragma once
// Running one command on the worker thread: its API operations one after
// another, the lists a change makes stale fetched again, and every outcome
// turned into events. Nothing here fails: a failure is an event.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvexfe/api/client.hpp"
#include "orvexfe/api/metrics.hpp"
#include "orvexfe/worker/commands.hpp"
#include "orvexfe/worker/events.hpp"

namespace orvexfe::worker {

using Instant = std::chrono::steady_clock::time_point;

// The worker's clocks; tests replace them.
struct Clock {
  std::function<Instant()> monotonic;  // poll deadlines
  api::WallClock wall;                 // alerts and metrics windows

  // Milliseconds since the Unix epoch on the wall clock; 0 before it.
  int64_t unix_ms() const;

  // The steady clock and the system clock.
  static const Clock& system();
};

// The events of `command`, in the order the UI must see them (none to
// three); an error among them carries the command's ticket.
// `next_poll` is the worker's poll deadline: commands after which the status
// should be seen at once (service actions, releases, uploads, upstreams,
// reloads and PollNow) set it to the clock's now. The metrics windows end at
// the clock's wall time.
std::vector<WorkerEvent> execute(const api::Client& client, WorkerCommand command, Instant& next_poll,
                                 const Clock& clock = Clock::system());

// What a command reads or changes, for the order in which the worker runs
// commands: two commands whose subjects meet run in the order sent, so that
// a change reaches the server after the change before it and a newer load's
// event after an older one's; others run side by side. A look-up of every
// service (asks_every_service()) is passed by the later commands but the
// next look-up (BindingsLookUp keeps its answer true to them).
struct Subject {
  enum class Data : uint8_t {
    Detail,     // a service's detail
    Changes,    // what a service runs and how: actions, releases, binaries, environment, secrets
    Logs,       // the log page (one at a time, whichever the service)
    Artifacts,  // a service's binaries
    Releases,   // a service's releases
    Processes,  // a service's processes
    Activity,   // a service's telemetry
    Stats,      // a service's resource use
    Upstreams,
    Secrets,   // the secrets and their values
    Bindings,  // which secrets a service is bound to
    Packages,
    Download,
    Summary,  // the metrics summary
    Query,    // the SQL console
    SavedQueries,
    Alerts,
    Traffic,
  };
  Data data;
  std::string service;  // empty: every service (or none)

  // The same data of the same service; an empty service meets every one.
  bool meets(const Subject& other) const {
    return data == other.data && (service.empty() || other.service.empty() || service == other.service);
  }
};

// The subjects of `command`: none for PollNow and ReturnStatus, which ask
// the server nothing.
std::vector<Subject> subjects(const WorkerCommand& command);

// Whether `command` asks the server once per service (LoadBindings), so
// that it may take minutes on a large server.
bool asks_every_service(const WorkerCommand& command);

// A change to the bindings that a command made while the look-up of every
// service's bindings ran, which the look-up must not undo with what it read
// before.
struct BindingChange {
  enum class Kind : uint8_t {
    Service,  // a binding of the service `id` was added or removed
    Deleted,  // the secret `id` is gone, and its bindings with it
    Renamed,  // the secret `id` is now `new_id`; its bindings follow it
  };
  Kind kind = Kind::Service;
  std::string id;
  std::string new_id;
};

// The change to the bindings that `command` asks for; none for a command
// that changes no binding.
std::optional<BindingChange> binding_change(const WorkerCommand& command);

// Whether the command that asked for `change` and answered `out` (execute())
// may have made it: an attach or detach whatever its answer, since a request
// that failed may still have reached the server; a deletion or rename only
// when the server confirmed it.
bool may_have_changed(const BindingChange& change, const std::vector<WorkerEvent>& out);

// The look-up of every managed service's bindings (LoadBindings): the status,
// then each managed service's bindings, in status order, one request at a
// time; the first failure is the only answer. Changes made while it runs
// (take()) are not undone by what it read before them: a service changed
// after it was asked is asked again once the others are through, and the
// bindings of a secret deleted or renamed go from, or follow it in, what was
// read. A service is asked again once for any number of changes taken
// before that.
class BindingsLookUp {
 public:
  // The answer, its error too, carries `ticket` (WorkerCommand::ticket).
  explicit BindingsLookUp(std::uint64_t ticket = 0) : ticket_(ticket) {}

  // Reads the status; a failure is the answer.
  void start(const api::Client& client);
  // Takes in the changes made since the last call, oldest first. Call it
  // between requests only: a change made while a request ran may or may not
  // be in its reply.
  void take(const std::vector<BindingChange>& changes);
  // Asks the next service that is to be asked: false when none is left, or
  // once a request has failed.
  bool ask_next(const api::Client& client);
  // Whether the answer is final: no service is left to ask, or a request
  // failed.
  bool through() const { return failed_.has_value() || queue_.empty(); }
  // SecretBindings with every managed service's bindings, in status order,
  // or the first failure's Error. A broken connection or an unreadable
  // reply, whose texts name nothing, is named by its request's path:
  // "/api/services/web/secrets: connection failed: Empty reply from server".
  WorkerEvent answer() &&;

 private:
  struct Read {
    std::string service;
    std::vector<api::SecretBinding> bindings;
    bool asked = false;   // its request has gone out, so later changes may not be in its reply
    bool queued = false;  // to be asked (again)
  };
  std::uint64_t ticket_;
  std::vector<Read> reads_;   // the managed services, in status order
  std::deque<size_t> queue_;  // indices into reads_, the next one first
  std::optional<api::ApiError> failed_;
};

// One page of up to 100 alerts (of `topic` when given) and the topics: always
// one Alerts event. A failed list is its error's text; failed topics are none.
WorkerEvent load_alerts(const api::Client& client, std::optional<std::string_view> topic);

}  // namespace orvexfe::worker
