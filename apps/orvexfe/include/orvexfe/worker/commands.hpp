#pragma once
// What the UI asks of the worker thread: one value per request, owning its
// payload, moved through the command channel and consumed by execute().
//
//   worker.send({WorkerCommand::ServiceAction{"web", api::ServiceAction::Restart}});

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "orvexfe/api/endpoints.hpp"
#include "orvexfe/api/records.hpp"

namespace orvexfe::worker {

struct WorkerCommand {
  // Poll status, connectivity, metrics and alerts now.
  struct PollNow {};
  struct LoadService {
    std::string service_id;
  };
  struct LoadLogs {
    std::optional<uint64_t> page;  // none: the last page
    std::string service_id;
    std::string query;  // empty: no query
  };
  struct ServiceAction {
    std::string service_id;
    api::ServiceAction action = api::ServiceAction::Start;
  };
  struct ReloadServices {};
  struct LoadArtifacts {
    std::string service_id;
  };
  struct DeleteArtifact {
    std::string service_id;
    std::string binary_id;
  };
  struct LoadReleases {
    std::string service_id;
  };
  struct LoadProcesses {
    std::string service_id;
  };
  struct ActivateRelease {
    std::string service_id;
    std::optional<std::string> release_id;
  };
  struct Rollback {
    std::string service_id;
    std::optional<std::string> release_id;  // none: the server picks the previous release
  };
  struct UploadBinary {
    std::string service_id;
    std::filesystem::path file;
  };
  struct LoadUpstreams {};
  struct AddUpstream {
    std::unique_ptr<api::ExternalUpstream> upstream;
  };
  struct RemoveUpstream {
    std::string upstream_id;
  };
  struct LoadSecrets {};
  // The bindings of every managed service.
  struct LoadBindings {};
  struct CreateSecret {
    std::string secret_id;
    std::string value;
    std::vector<std::string> tags;
    std::optional<std::string> group;
    bool auto_inject = false;
  };
  struct UpdateSecret {
    std::string secret_id;
    std::optional<std::string> group;
    std::optional<std::vector<std::string>> tags;
    bool auto_inject = false;
  };
  struct DeleteSecret {
    std::string secret_id;
  };
  struct RenameSecret {
    std::string secret_id;
    std::string new_id;
  };
  struct AttachSecret {
    std::string service_id;
    std::string secret_id;
    std::optional<std::string> inject_as;
  };
  struct DetachSecret {
    std::string service_id;
    std::string secret_id;
  };
  struct RevealSecret {
    std::string secret_id;
  };
  struct LoadPackages {};
  struct LoadPackage {
    std::string name;
  };
  struct DeletePackageVersion {
    std::string name;
    std::string version;
    std::optional<std::string> target;
  };
  struct DownloadApk {
    std::string name;
    std::filesystem::path directory;
  };
  struct SaveEnv {
    std::string service_id;
    std::vector<std::pair<std::string, std::string>> set;  // name and value, in order
    std::vector<std::string> unset;
  };
  struct LoadMetricsSummary {};
  struct LoadServiceMetrics {
    std::string service_id;
  };
  struct LoadServiceStats {
    std::string service_id;
  };
  struct RunQuery {
    std::string sql;
  };
  struct LoadSavedQueries {};
  struct SaveQuery {
    std::string name;
    std::string sql;
  };
  struct DeleteQuery {
    std::string name;
  };
  struct LoadAlerts {
    std::optional<std::string> topic;
  };
  struct AckAlert {
    std::string alert_id;
    std::optional<std::string> topic;  // the alerts page's filter, kept for the reload
  };
  struct LoadTraffic {};
  // A status reply the UI has replaced, handed back so that the next poll
  // reads over its storage. No request and no event.
  struct ReturnStatus {
    api::StatusResponse reply;
  };

  using Kind =
      std::variant<PollNow, LoadService, LoadLogs, ServiceAction, ReloadServices, LoadArtifacts,
                   DeleteArtifact, LoadReleases, LoadProcesses, ActivateRelease, Rollback, UploadBinary,
                   LoadUpstreams, AddUpstream, RemoveUpstream, LoadSecrets, LoadBindings, CreateSecret,
                   UpdateSecret, DeleteSecret, RenameSecret, AttachSecret, DetachSecret, RevealSecret,
                   LoadPackages, LoadPackage, DeletePackageVersion, DownloadApk, SaveEnv, LoadMetricsSummary,
                   LoadServiceMetrics, LoadServiceStats, RunQuery, LoadSavedQueries, SaveQuery, DeleteQuery,
                   LoadAlerts, AckAlert, LoadTraffic, ReturnStatus>;
  Kind kind;
  // A load nobody waits for (the resource stats the UI asks for after each
  // status). The worker runs such loads beside the others, a few requests
  // at a time, so that a command the user caused never waits behind them.
  bool background = false;
  // Not 0: the UI waits for this request's answer (a dialog's submit, the
  // look-up of every service's bindings); an error event of this command
  // carries it back.
  std::uint64_t ticket = 0;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
};

static_assert(!std::is_copy_constructible_v<WorkerCommand> &&
              std::is_nothrow_move_constructible_v<WorkerCommand>);

}  // namespace orvexfe::worker
