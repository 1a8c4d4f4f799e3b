#pragma once
// What the worker thread sends back: the results of its polls and of the
// UI's commands. An event owns its payload and is moved, never copied; the
// large records sit behind an owning pointer so that moving stays cheap.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "orvexfe/api/error.hpp"
#include "orvexfe/api/metrics.hpp"
#include "orvexfe/api/records.hpp"
#include "orvexfe/api/transfer.hpp"

namespace orvexfe::worker {

struct WorkerEvent {
  // Every status poll, successful or not.
  struct Status {
    std::expected<api::StatusResponse, api::ApiError> result;
  };
  struct Connectivity {
    std::unique_ptr<api::ConnectivityResponse> report;
  };
  struct ServiceDetail {
    std::unique_ptr<api::ServiceDetail> detail;
  };
  struct Logs {
    std::optional<uint64_t> page;  // as requested
    std::string service_id;
    api::LogResponse reply;
  };
  struct ServiceActionDone {
    std::string service_id;
    std::string reply;
  };
  // A server-wide change went through: the server's reply text.
  struct Notice {
    std::string reply;
  };
  struct Artifacts {
    std::string service_id;
    std::vector<api::Artifact> artifacts;
  };
  struct ArtifactDeleted {
    std::string service_id;
    std::string reply;
  };
  struct Releases {
    std::string service_id;
    std::vector<api::Release> releases;
  };
  struct Processes {
    std::string service_id;
    std::vector<api::Process> processes;
  };
  struct ServiceStats {
    std::optional<api::ServiceResources> resources;  // none: metrics are disabled
    std::string service_id;
  };
  struct QueryResult {
    std::optional<api::MetricsTable> table;  // none: metrics are disabled
  };
  struct Upstreams {
    std::vector<api::ExternalUpstream> upstreams;
  };
  struct Secrets {
    std::vector<api::SecretMeta> secrets;
  };
  // The bindings of every managed service. The ticket is the look-up's
  // (WorkerCommand::ticket; 0 for none); the answer also serves every
  // look-up sent before it that has not been answered.
  struct SecretBindings {
    std::vector<api::SecretBinding> bindings;
    std::uint64_t ticket = 0;
  };
  struct ServiceSecretBindings {
    std::string service_id;
    std::vector<api::SecretBinding> bindings;
  };
  struct SecretSaved {
    std::string reply;
  };
  struct SecretValue {
    bool failed = false;
    std::string text;  // the value, or the error's display text when failed
    std::string secret_id;
  };
  struct Packages {
    std::vector<api::PackageSummary> packages;
  };
  struct PackageDetail {
    std::string name;
    api::PackageDetail detail;
  };
  struct PackageVersionDeleted {
    std::string name;
    std::string reply;
  };
  struct ApkDownloaded {
    std::string name;
    api::PackageDownload download;
  };
  struct ServiceMetrics {
    std::string service_id;
    std::optional<api::ServiceActivity> activity;  // none: metrics are disabled
  };
  struct EnvSaved {
    std::string service_id;
    std::string reply;
  };
  // Each half is none while metrics are disabled on the server.
  struct MetricsSummary {
    std::optional<std::vector<api::MetricsSummaryRow>> rows;
    std::optional<api::Series> activity;  // samples per minute over the last hour
  };
  struct BinaryUploaded {
    std::string service_id;
    std::string reply;
  };
  struct SavedQueries {
    std::vector<api::SavedQuery> queries;
  };
  struct Alerts {
    std::vector<api::AlertTopic> topics;
    std::expected<api::PaginatedAlerts, std::string> alerts;  // or the error's display text
  };
  // One value per minute; both series are empty when metrics are unavailable.
  struct Traffic {
    api::Series requests;
    api::Series errors;
    std::vector<api::TrafficIp> ips;
  };
  // Alerts newer than the last ones seen; never empty.
  struct NewAlerts {
    std::vector<api::Alert> alerts;
  };
  // A failed command; the UI forms the display text. The ticket is the
  // failed command's (0 for none).
  struct Error {
    api::ApiError error;
    std::uint64_t ticket = 0;
  };

  using Kind =
      std::variant<Status, Connectivity, ServiceDetail, Logs, ServiceActionDone, Notice, Artifacts,
                   ArtifactDeleted, Releases, Processes, ServiceStats, QueryResult, Upstreams, Secrets,
                   SecretBindings, ServiceSecretBindings, SecretSaved, SecretValue, Packages, PackageDetail,
                   PackageVersionDeleted, ApkDownloaded, ServiceMetrics, EnvSaved, MetricsSummary,
                   BinaryUploaded, SavedQueries, Alerts, Traffic, NewAlerts, Error>;
  Kind kind;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
  template <class T>
  T& as() {
    return std::get<T>(kind);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(kind);
  }
};

// Events travel by move only.
static_assert(!std::is_copy_constructible_v<WorkerEvent> &&
              std::is_nothrow_move_constructible_v<WorkerEvent>);

}  // namespace orvexfe::worker
