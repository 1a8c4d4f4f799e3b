// The worker's command table: which operations each command runs, in which
// order, and the events that come of them.

#include "orvexfe/worker/execute.hpp"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "orvexfe/api/encode.hpp"

namespace orvexfe::worker {

namespace {

using api::ApiError;
using Events = std::vector<WorkerEvent>;
using C = WorkerCommand;
using E = WorkerEvent;

// Packages are downloaded in their Android build.
constexpr std::string_view kApkTarget = "android-arm64";

// A load, or the first operation of a change: its event, or the error.
template <class T, class Make>
void answer(Events& out, std::expected<T, ApiError> result, Make make) {
  // `make` runs only on success and exactly one event goes out either way. It is called after the
  // request is over, which is why some callers may move fields out of the command inside it.
  if (result)
    out.push_back({make(std::move(*result))});
  else
    out.push_back({E::Error{std::move(result.error())}});
}

// A re-fetch after a change: its event when it succeeded, nothing otherwise.
template <class T, class Make>
void refresh(Events& out, std::expected<T, ApiError> result, Make make) {
  // Callers come here whether or not the change itself succeeded, so a failed delete gives Error
  // followed by the current list. If the re-fetch fails too, Error stands alone.
  if (result) out.push_back({make(std::move(*result))});
}

// The result points into `text` and owns nothing, so the command it comes from must outlive the
// request. An unset option stays unset and does not become an empty string.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
  if (text) return std::string_view(*text);
  return std::nullopt;
}

// The returned function keeps a reference to the id and must be used while the command is alive.
// It copies the id into the event instead of moving it, because handlers still need it for a
// re-fetch.
auto artifacts_of(const std::string& service_id) {
  return [&service_id](std::vector<api::Artifact> list) { return E::Artifacts{service_id, std::move(list)}; };
}
auto releases_of(const std::string& service_id) {
  return [&service_id](std::vector<api::Release> list) { return E::Releases{service_id, std::move(list)}; };
}
auto action_done(const std::string& service_id) {
  return [&service_id](std::string reply) { return E::ServiceActionDone{service_id, std::move(reply)}; };
}
auto secret_saved() {
  return [](std::string reply) { return E::SecretSaved{std::move(reply)}; };
}
auto notice() {
  return [](std::string reply) { return E::Notice{std::move(reply)}; };
}
auto saved_queries() {
  return [](std::vector<api::SavedQuery> list) { return E::SavedQueries{std::move(list)}; };
}
auto secrets_list() {
  return [](std::vector<api::SecretMeta> list) { return E::Secrets{std::move(list)}; };
}
auto upstreams_list() {
  return [](std::vector<api::ExternalUpstream> list) { return E::Upstreams{std::move(list)}; };
}
// The failure of the look-up's request to `path`, named by it where its
// text names nothing, as an HTTP status's does ("/api/services/web/secrets:
// connection failed: Empty reply from server").
ApiError named(ApiError error, std::string_view path) {
  // Only a failed connection and a bad response get the path put in front; any other error passes
  // through unchanged.
  if (!error.is<ApiError::ConnectionFailed>() && !error.is<ApiError::BadResponse>()) return error;
  return ApiError::api(fmt::format("{}: {}", path, error.display()));
}

auto bindings_of(const std::string& service_id) {
  return [&service_id](std::vector<api::SecretBinding> list) {
    return E::ServiceSecretBindings{service_id, std::move(list)};
  };
}

// The visitor over a command's alternatives: std::visit picks the overload for the command at
// hand, and an alternative without one does not compile. Handlers run their requests one after
// another on the calling thread and append to `out`, whose order is the order the caller sends the
// events in.
struct Executor {
  const api::Client& client;
  // Written only through poll_now(). A caller can therefore pass a marker such as Instant::max()
  // and tell afterwards whether the command asked for a poll.
  Instant& next_poll;
  const Clock& clock;
  Events out;

  // A deadline equal to the current time counts as due, since the schedule holds back only while
  // now is before it.
  void poll_now() { next_poll = clock.monotonic(); }

  void operator()(C::PollNow) { poll_now(); }

  void operator()(C::LoadService& c) {
    answer(out, client.service(c.service_id), [](api::ServiceDetail d) {
      return E::ServiceDetail{std::make_unique<api::ServiceDetail>(std::move(d))};
    });
  }
  void operator()(C::LoadLogs& c) {
    answer(out, client.service_logs(c.service_id, c.query, c.page), [&c](api::LogResponse reply) {
      // The id can be moved out here because the request has returned and no re-fetch follows.
      // Handlers that go on to use the id copy it instead.
      return E::Logs{c.page, std::move(c.service_id), std::move(reply)};
    });
  }
  void operator()(C::ServiceAction& c) {
    auto reply = client.service_action(c.service_id, c.action);
    // Set after the request has returned and whatever its outcome: an error reply, such as a
    // connection lost halfway, does not prove that the server did nothing. The same holds for the
    // other handlers that call this.
    poll_now();
    answer(out, std::move(reply), action_done(c.service_id));
  }
  void operator()(C::ReloadServices) {
    auto reply = client.reload();
    poll_now();
    answer(out, std::move(reply), notice());
  }
  void operator()(C::LoadArtifacts& c) {
    answer(out, client.artifacts(c.service_id), artifacts_of(c.service_id));
  }
  void operator()(C::DeleteArtifact& c) {
    answer(out, client.delete_artifact(c.service_id, c.binary_id), [&c](std::string reply) {
      return E::ArtifactDeleted{c.service_id, std::move(reply)};
    });
    refresh(out, client.artifacts(c.service_id), artifacts_of(c.service_id));
  }
  void operator()(C::LoadReleases& c) {
    answer(out, client.releases(c.service_id), releases_of(c.service_id));
  }
  void operator()(C::LoadProcesses& c) {
    answer(out, client.processes(c.service_id), [&c](std::vector<api::Process> list) {
      return E::Processes{c.service_id, std::move(list)};
    });
  }
  void operator()(C::ActivateRelease& c) {
    // Without a chosen release the empty id goes to the server, whose reply
    // (normally its error) is what the user sees.
    auto reply = client.activate_release(c.service_id, c.release_id.value_or(std::string()));
    poll_now();
    answer(out, std::move(reply), action_done(c.service_id));
    refresh(out, client.releases(c.service_id), releases_of(c.service_id));
  }
  void operator()(C::Rollback& c) {
    // With no release chosen the server is sent no id at all, where ActivateRelease sends an empty
    // one.
    auto reply = client.rollback(c.service_id, view(c.release_id));
    poll_now();
    answer(out, std::move(reply), action_done(c.service_id));
    refresh(out, client.releases(c.service_id), releases_of(c.service_id));
  }
  void operator()(C::UploadBinary& c) {
    auto reply = client.upload_binary(c.service_id, c.file.string());
    poll_now();
    answer(out, std::move(reply), [&c](std::string text) {
      return E::BinaryUploaded{c.service_id, std::move(text)};
    });
    refresh(out, client.artifacts(c.service_id), artifacts_of(c.service_id));
    refresh(out, client.releases(c.service_id), releases_of(c.service_id));
  }
  void operator()(C::LoadUpstreams) { answer(out, client.external_upstreams(), upstreams_list()); }
  void operator()(C::AddUpstream& c) {
    // Without an upstream no create request is made, but the error takes the same way as a
    // server's: it is reported, the poll is brought forward and the list is fetched again.
    auto reply =
        c.upstream
            ? client.create_upstream(*c.upstream)
            : std::expected<std::string, ApiError>(std::unexpected(ApiError::api("no upstream given")));
    poll_now();
    answer(out, std::move(reply), notice());
    refresh(out, client.external_upstreams(), upstreams_list());
  }
  void operator()(C::RemoveUpstream& c) {
    auto reply = client.delete_upstream(c.upstream_id);
    poll_now();
    answer(out, std::move(reply), notice());
    refresh(out, client.external_upstreams(), upstreams_list());
  }
  void operator()(C::LoadSecrets) { answer(out, client.secrets(), secrets_list()); }
  // Runs a whole look-up in one go, with no changes taken in between. UserCommands drives
  // BindingsLookUp itself, so that changes made by other commands meanwhile can reach it.
  void operator()(C::LoadBindings) {
    BindingsLookUp look;
    look.start(client);
    // The work is in the condition: each call asks one service, and false means that the queue is
    // empty or a request failed. answer() tells the two apart.
    while (look.ask_next(client)) {
    }
    out.push_back(std::move(look).answer());
  }
  void operator()(C::CreateSecret& c) {
    answer(out, client.create_secret(c.secret_id, c.value, view(c.group), c.auto_inject, c.tags),
           secret_saved());
    refresh(out, client.secrets(), secrets_list());
  }
  void operator()(C::UpdateSecret& c) {
    answer(out, client.update_secret(c.secret_id, view(c.group), c.auto_inject, c.tags), secret_saved());
    refresh(out, client.secrets(), secrets_list());
  }
  void operator()(C::DeleteSecret& c) {
    // SecretSaved goes out only when the server accepted the deletion. may_have_changed() relies
    // on that for deletions and renames, so a failure must not produce this event.
    answer(out, client.delete_secret(c.secret_id), secret_saved());
    refresh(out, client.secrets(), secrets_list());
  }
  void operator()(C::RenameSecret& c) {
    answer(out, client.rename_secret(c.secret_id, c.new_id), secret_saved());
    refresh(out, client.secrets(), secrets_list());
  }
  void operator()(C::AttachSecret& c) {
    answer(out, client.attach_secret(c.service_id, c.secret_id, view(c.inject_as)), secret_saved());
    refresh(out, client.service_secrets(c.service_id), bindings_of(c.service_id));
  }
  void operator()(C::DetachSecret& c) {
    answer(out, client.detach_secret(c.service_id, c.secret_id), secret_saved());
    refresh(out, client.service_secrets(c.service_id), bindings_of(c.service_id));
  }
  void operator()(C::RevealSecret& c) {
    auto value = client.secret_value(c.secret_id);
    // Both outcomes use SecretValue, with the flag telling whether the text is the secret or an
    // error message. A failure thus keeps the secret's id, and being no Error event it gets no
    // ticket.
    if (value)
      out.push_back({E::SecretValue{false, std::move(*value), std::move(c.secret_id)}});
    else
      out.push_back({E::SecretValue{true, value.error().display(), std::move(c.secret_id)}});
  }
  void operator()(C::LoadPackages) {
    answer(out, client.packages(),
           [](std::vector<api::PackageSummary> list) { return E::Packages{std::move(list)}; });
  }
  void operator()(C::LoadPackage& c) {
    answer(out, client.package(c.name), [&c](api::PackageDetail d) {
      return E::PackageDetail{c.name, std::move(d)};
    });
  }
  void operator()(C::DeletePackageVersion& c) {
    answer(out, client.delete_package_version(c.name, c.version, view(c.target)), [&c](std::string reply) {
      return E::PackageVersionDeleted{c.name, std::move(reply)};
    });
    // If the package can no longer be fetched after the deletion, this adds nothing and the list
    // below is still asked for.
    refresh(out, client.package(c.name), [&c](api::PackageDetail d) {
      return E::PackageDetail{c.name, std::move(d)};
    });
    refresh(out, client.packages(),
            [](std::vector<api::PackageSummary> list) { return E::Packages{std::move(list)}; });
  }
  void operator()(C::DownloadApk& c) {
    answer(out, client.download_package(c.name, kApkTarget, c.directory.string()),
           [&c](api::PackageDownload d) {
             return E::ApkDownloaded{std::move(c.name), std::move(d)};
           });
  }
  void operator()(C::SaveEnv& c) {
    answer(out, client.update_env(c.service_id, c.set, c.unset), [&c](std::string reply) {
      return E::EnvSaved{c.service_id, std::move(reply)};
    });
    // Unlike the other re-fetches, a failure here is shown: the editor would
    // otherwise keep showing values the server may not hold.
    answer(out, client.service(c.service_id), [](api::ServiceDetail d) {
      return E::ServiceDetail{std::make_unique<api::ServiceDetail>(std::move(d))};
    });
  }
  void operator()(C::LoadMetricsSummary) {
    auto rows = client.metrics_summary();
    // All or nothing: when the first request fails the second is not made, and the one event is
    // the error. With both replies in hand a single event carries them together.
    if (!rows) return fail(std::move(rows.error()));
    auto activity = client.activity_last_hour(clock.wall);
    if (!activity) return fail(std::move(activity.error()));
    out.push_back({E::MetricsSummary{std::move(*rows), std::move(*activity)}});
  }
  void operator()(C::LoadServiceMetrics& c) {
    // The client may succeed with no activity at all. That is passed on as an empty option in a
    // normal event and is not treated as an error.
    answer(out, client.service_activity(c.service_id, clock.wall),
           [&c](std::optional<api::ServiceActivity> a) {
             return E::ServiceMetrics{std::move(c.service_id), std::move(a)};
           });
  }
  void operator()(C::LoadServiceStats& c) {
    answer(out, client.service_metrics(c.service_id, clock.wall),
           [&c](std::optional<api::ServiceResources> r) {
             return E::ServiceStats{std::move(r), std::move(c.service_id)};
           });
  }
  void operator()(C::RunQuery& c) {
    answer(out, client.metrics_query(c.sql),
           [](std::optional<api::MetricsTable> table) { return E::QueryResult{std::move(table)}; });
  }
  void operator()(C::LoadSavedQueries) { answer(out, client.saved_queries(), saved_queries()); }
  void operator()(C::SaveQuery& c) {
    answer(out, client.save_query(c.name, c.sql), notice());
    refresh(out, client.saved_queries(), saved_queries());
  }
  void operator()(C::DeleteQuery& c) {
    answer(out, client.delete_query(c.name), notice());
    refresh(out, client.saved_queries(), saved_queries());
  }
  void operator()(C::LoadAlerts& c) { out.push_back(load_alerts(client, view(c.topic))); }
  void operator()(C::AckAlert& c) {
    // A successful acknowledgement has no event of its own; the reloaded alerts are the sign of
    // it. On failure the error comes first and the alerts follow all the same.
    if (auto acked = client.ack_alert(c.alert_id); !acked)
      out.push_back({E::Error{std::move(acked.error())}});
    out.push_back(load_alerts(client, view(c.topic)));
  }
  void operator()(C::LoadTraffic) {
    // Never an error: missing series are empty, a missing address list too.
    auto series = client.traffic_series(clock.wall);
    auto ips = client.traffic_ips();
    E::Traffic event;
    // Two layers are checked: whether the request succeeded, and whether its reply holds any
    // series. If either is missing, both series stay empty.
    if (series && *series) {
      event.requests = std::move((*series)->requests);
      event.errors = std::move((*series)->errors);
    }
    if (ips) event.ips = std::move(*ips);
    out.push_back({std::move(event)});
  }
  // The loop keeps a returned reply for its poll; one that reaches here is
  // only freed.
  void operator()(C::ReturnStatus&) {}

  void fail(ApiError error) { out.push_back({E::Error{std::move(error)}}); }
};

}  // namespace

const Clock& Clock::system() {
  // Built once, on first use, and alive until the program ends, so the reference may be kept. The
  // steady clock serves the deadlines because it does not jump when the system time is changed.
  static const Clock clock{[] { return std::chrono::steady_clock::now(); },
                           [] { return std::chrono::system_clock::now(); }};
  return clock;
}

int64_t Clock::unix_ms() const {
  // The cast cuts off towards zero: 1,500,999 microseconds give 1500. A time before 1970 would be
  // negative and is returned as 0.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall().time_since_epoch()).count();
  return ms < 0 ? int64_t{0} : int64_t{ms};
}

// Blocks until all of the command's requests are done and returns the events without sending them.
// The command is taken by value because handlers move parts out of it.
std::vector<WorkerEvent> execute(const api::Client& client, WorkerCommand command, Instant& next_poll,
                                 const Clock& clock) {
  Executor executor{client, next_poll, clock, {}};
  // Three is the most a command yields: UploadBinary gives its own event, the artifacts and the
  // releases.
  executor.out.reserve(3);
  // Visited as an lvalue, so handlers can move from the command while it stays alive here, as the
  // views and reference-holding lambdas need. The executor is not copied either, so `out` fills in
  // place.
  std::visit(executor, command.kind);
  // Zero means no ticket. With ticket 7, each Error and SecretBindings event of this command
  // carries 7; other events are left as they are. Handlers get only `kind`, so the ticket is still
  // intact here.
  if (command.ticket != 0)
    for (WorkerEvent& event : executor.out) {
      if (auto* failed = std::get_if<E::Error>(&event.kind)) failed->ticket = command.ticket;
      if (auto* bindings = std::get_if<E::SecretBindings>(&event.kind)) bindings->ticket = command.ticket;
    }
  // A member is not moved implicitly on return; without the move the events would be copied.
  return std::move(executor.out);
}

// Names the data a command reads or changes, which UserCommands uses to decide what may run side
// by side: a command waits for earlier ones whose subjects meet its own. A handler that gains a
// re-fetch needs the matching subject here, or its reply may cross with that of another command.
std::vector<Subject> subjects(const WorkerCommand& command) {
  using D = Subject::Data;
  return std::visit(
      []<class T>(const T& c) -> std::vector<Subject> {
        // With no subjects these wait for no other command, and none waits for them.
        if constexpr (std::is_same_v<T, C::PollNow> || std::is_same_v<T, C::ReturnStatus>) {
          return {};
        } else if constexpr (std::is_same_v<T, C::LoadService>) {
          return {{D::Detail, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::LoadLogs>) {
          // The id is left empty although the command has one, so log loads name the same subject
          // whatever their service.
          return {{D::Logs, {}}};
        } else if constexpr (std::is_same_v<T, C::ServiceAction>) {
          return {{D::Changes, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::ReloadServices>) {
          return {{D::Changes, {}}};  // may change every service
        } else if constexpr (std::is_same_v<T, C::LoadArtifacts> || std::is_same_v<T, C::DeleteArtifact>) {
          return {{D::Artifacts, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::LoadReleases>) {
          return {{D::Releases, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::LoadProcesses>) {
          return {{D::Processes, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::ActivateRelease> || std::is_same_v<T, C::Rollback>) {
          // Releases is listed because both commands fetch the release list again after the
          // change.
          return {{D::Changes, c.service_id}, {D::Releases, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::UploadBinary>) {
          return {{D::Changes, c.service_id}, {D::Artifacts, c.service_id}, {D::Releases, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::LoadUpstreams> || std::is_same_v<T, C::AddUpstream> ||
                             std::is_same_v<T, C::RemoveUpstream>) {
          return {{D::Upstreams, {}}};
        } else if constexpr (std::is_same_v<T, C::AttachSecret> || std::is_same_v<T, C::DetachSecret>) {
          return {{D::Secrets, {}}, {D::Bindings, c.service_id}, {D::Changes, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::LoadBindings>) {
          return {{D::Bindings, {}}};
        } else if constexpr (std::is_same_v<T, C::DeleteSecret> || std::is_same_v<T, C::RenameSecret>) {
          return {{D::Secrets, {}}, {D::Bindings, {}}};  // the secret's bindings go or follow it
        } else if constexpr (std::is_same_v<T, C::LoadSecrets> || std::is_same_v<T, C::CreateSecret> ||
                             std::is_same_v<T, C::UpdateSecret> || std::is_same_v<T, C::RevealSecret>) {
          return {{D::Secrets, {}}};
        } else if constexpr (std::is_same_v<T, C::LoadPackages> || std::is_same_v<T, C::LoadPackage> ||
                             std::is_same_v<T, C::DeletePackageVersion>) {
          return {{D::Packages, {}}};
        } else if constexpr (std::is_same_v<T, C::DownloadApk>) {
          return {{D::Download, {}}};
        } else if constexpr (std::is_same_v<T, C::SaveEnv>) {
          return {{D::Changes, c.service_id}, {D::Detail, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::LoadMetricsSummary>) {
          return {{D::Summary, {}}};
        } else if constexpr (std::is_same_v<T, C::LoadServiceMetrics>) {
          return {{D::Activity, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::LoadServiceStats>) {
          return {{D::Stats, c.service_id}};
        } else if constexpr (std::is_same_v<T, C::RunQuery>) {
          return {{D::Query, {}}};
        } else if constexpr (std::is_same_v<T, C::LoadSavedQueries> || std::is_same_v<T, C::SaveQuery> ||
                             std::is_same_v<T, C::DeleteQuery>) {
          return {{D::SavedQueries, {}}};
        } else if constexpr (std::is_same_v<T, C::LoadAlerts> || std::is_same_v<T, C::AckAlert>) {
          return {{D::Alerts, {}}};
        } else if constexpr (std::is_same_v<T, C::LoadTraffic>) {
          return {{D::Traffic, {}}};
        } else {
          // The condition depends on T, so it is checked only for a type that reaches this branch.
          // A new command without a branch above stops the build here.
          static_assert(sizeof(T) == 0, "every command has its subjects");
        }
      },
      command.kind);
}

// UserCommands runs such a command through its own look-up, using nothing of it but the ticket.
// Another kind answering true here would be run as a look-up of the bindings.
bool asks_every_service(const WorkerCommand& command) { return command.is<C::LoadBindings>(); }

// Must be called before execute(), which takes the command away. The id is a service for attach
// and detach, a secret for the others: renaming "db" to "db2" gives Renamed, "db", "db2".
std::optional<BindingChange> binding_change(const WorkerCommand& command) {
  using K = BindingChange::Kind;
  if (const auto* attach = std::get_if<C::AttachSecret>(&command.kind))
    return BindingChange{K::Service, attach->service_id, {}};
  if (const auto* detach = std::get_if<C::DetachSecret>(&command.kind))
    return BindingChange{K::Service, detach->service_id, {}};
  if (const auto* deletion = std::get_if<C::DeleteSecret>(&command.kind))
    return BindingChange{K::Deleted, deletion->secret_id, {}};
  if (const auto* rename = std::get_if<C::RenameSecret>(&command.kind))
    return BindingChange{K::Renamed, rename->secret_id, rename->new_id};
  return std::nullopt;
}

// A Service change only makes the look-up ask that service again, which does no harm if nothing
// changed. Deletions and renames are applied to bindings already read, so they need a SecretSaved
// as proof.
bool may_have_changed(const BindingChange& change, const std::vector<WorkerEvent>& out) {
  return change.kind == BindingChange::Kind::Service ||
         std::ranges::any_of(out, [](const WorkerEvent& e) { return e.is<E::SecretSaved>(); });
}

// Fills the queue with the managed services and asks none of them yet. If the status fails, the
// error is kept, ask_next() refuses from then on and answer() reports it.
void BindingsLookUp::start(const api::Client& client) {
  auto status = client.status();
  if (!status) {
    failed_ = named(std::move(status.error()), "/api/status");
    return;
  }
  for (auto& service : status->services) {
    if (!service.managed) continue;
    // The size before the push is the index of the entry added next. The queue holds indices
    // because growing `reads_` may move its entries.
    queue_.push_back(reads_.size());
    reads_.push_back({std::move(service.id), {}, false, true});
  }
}

void BindingsLookUp::take(const std::vector<BindingChange>& changes) {
  using K = BindingChange::Kind;
  // Order matters: renaming "a" to "b" and then deleting "b" must leave neither, while the reverse
  // order would leave "b".
  for (const BindingChange& change : changes) {
    if (change.kind == K::Service) {
      // A service not asked yet is asked after the change anyway.
      auto read = std::ranges::find(reads_, change.id, &Read::service);
      // Skipped are a service that is not part of the look-up, one still to be asked for the first
      // time, and one already queued again. Several changes to a service before its turn thus cost
      // one request.
      if (read == reads_.end() || !read->asked || read->queued) continue;
      read->queued = true;
      queue_.push_back(static_cast<size_t>(read - reads_.begin()));
      continue;
    }
    // A service asked after the change agrees with it already; taking the
    // change in once more does it no harm.
    for (Read& read : reads_) {
      // A service not asked yet holds no bindings to edit, and its reply will come from after the
      // change.
      if (!read.asked) continue;
      if (change.kind == K::Deleted)
        std::erase_if(read.bindings, [&](const api::SecretBinding& b) { return b.secret_id == change.id; });
      else
        for (api::SecretBinding& b : read.bindings)
          if (b.secret_id == change.id) b.secret_id = change.new_id;
    }
  }
}

// Makes at most one request, so that the caller can take in changes between services. True means
// that a reply was stored; false means that nothing is queued or the look-up has failed.
bool BindingsLookUp::ask_next(const api::Client& client) {
  if (failed_ || queue_.empty()) return false;
  Read& read = reads_[queue_.front()];
  queue_.pop_front();
  // A change that arrives during the request is taken after it returns. The service then counts as
  // asked and not queued, so it is asked again in case the reply is older than the change.
  read.asked = true;
  read.queued = false;
  auto bindings = client.service_secrets(read.service);
  // One failing service ends the whole look-up. For "web" the error names
  // /api/services/web/secrets, with the id encoded as it is in a URL.
  if (!bindings) {
    failed_ = named(std::move(bindings.error()),
                    fmt::format("/api/services/{}/secrets", api::url_encode_segment(read.service)));
    return false;
  }
  // Replaces what an earlier request stored, so a service asked twice does not appear with its
  // bindings doubled.
  read.bindings = std::move(*bindings);
  return true;
}

// Gives either the error or the bindings of all services asked, in the order the status listed
// them, never a partial list. It empties the look-up, hence the call on an rvalue only.
WorkerEvent BindingsLookUp::answer() && {
  if (failed_) return {E::Error{std::move(*failed_), ticket_}};
  std::vector<api::SecretBinding> all;
  for (Read& read : reads_)
    all.insert(all.end(), std::make_move_iterator(read.bindings.begin()),
               std::make_move_iterator(read.bindings.end()));
  return {E::SecretBindings{std::move(all), ticket_}};
}

// Always gives one Alerts event and never an Error. Both requests are made whatever the first one
// returns: failed topics become an empty list, while failed alerts put their error text where the
// list would be.
WorkerEvent load_alerts(const api::Client& client, std::optional<std::string_view> topic) {
  auto alerts = client.alerts(topic, 100);
  auto topics = client.alert_topics();
  E::Alerts event{topics ? std::move(*topics) : std::vector<api::AlertTopic>{}, {}};
  if (alerts)
    event.alerts = std::move(*alerts);
  else
    event.alerts = std::unexpected(alerts.error().display());
  return {std::move(event)};
}

}  // namespace orvexfe::worker
