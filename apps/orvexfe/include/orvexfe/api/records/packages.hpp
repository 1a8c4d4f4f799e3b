#pragma once
// Published packages: the list entries, one package in full, and its files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvexfe/api/records/record.hpp"

namespace orvexfe::api {

// One package in the package list (GET /api/packages).
struct PackageSummary {
  std::string name;
  std::string description;
  uint64_t versions = 0;  // the number of published versions
  std::optional<std::string> latest_version;
  std::vector<std::string> targets;

  static constexpr auto json_record() {
    using P = PackageSummary;
    return json::record(
        "PackageSummary", json::required("name", &P::name), json::defaulted("description", &P::description),
        json::required("versions", &P::versions), json::optional("latest_version", &P::latest_version),
        json::defaulted("targets", &P::targets));
  }
  ORVEXFE_API_RECORD(PackageSummary);
};

// One published file: one version of a package for one target.
struct PackageArtifact {
  std::string version;
  std::string target;
  std::string sha256;
  uint64_t size = 0;  // bytes
  std::string executable_name;
  std::string uploaded_at;
  std::string kind = "bin";  // the default when absent; a present kind stays as sent, even empty

  static constexpr auto json_record() {
    using A = PackageArtifact;
    return json::record("PackageArtifact", json::required("version", &A::version),
                        json::required("target", &A::target), json::required("sha256", &A::sha256),
                        json::required("size", &A::size),
                        json::required("executable_name", &A::executable_name),
                        json::required("uploaded_at", &A::uploaded_at), json::defaulted("kind", &A::kind));
  }
  ORVEXFE_API_RECORD(PackageArtifact);
};

// One package with all its published files (GET /api/packages/{name}).
struct PackageDetail {
  std::string name;
  std::optional<std::string> latest_version;
  std::vector<std::string> targets;
  std::vector<PackageArtifact> artifacts;  // in the server's order

  static constexpr auto json_record() {
    using P = PackageDetail;
    return json::record("PackageDetail", json::required("name", &P::name),
                        json::optional("latest_version", &P::latest_version),
                        json::defaulted("targets", &P::targets), json::defaulted("artifacts", &P::artifacts));
  }
  ORVEXFE_API_RECORD(PackageDetail);
};

}  // namespace orvexfe::api

// The decoders of these records are compiled once, in src/api/records/packages.cpp.
extern template struct json::Codec<orvexfe::api::PackageSummary>;
extern template struct json::Codec<orvexfe::api::PackageArtifact>;
extern template struct json::Codec<orvexfe::api::PackageDetail>;
