#pragma once
// Running one command on the worker thread: its API operations one after
// another, the lists a change makes stale fetched again, and every outcome
// turned into events. Nothing here fails: a failure is an event.

#include <chrono>
#include <cstdint>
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
// event after an older one's; others run side by side.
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

// One page of up to 100 alerts (of `topic` when given) and the topics: always
// one Alerts event. A failed list is its error's text; failed topics are none.
WorkerEvent load_alerts(const api::Client& client, std::optional<std::string_view> topic);

}  // namespace orvexfe::worker
