#pragma once
// Published packages: the list entries, one package in full, and its files.
// How they are read from JSON (member lists, decoders): packages_codec.hpp.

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

  ORVEXFE_API_RECORD(PackageArtifact);
};

// One package with all its published files (GET /api/packages/{name}).
struct PackageDetail {
  std::string name;
  std::optional<std::string> latest_version;
  std::vector<std::string> targets;
  std::vector<PackageArtifact> artifacts;  // in the server's order

  ORVEXFE_API_RECORD(PackageDetail);
};

}  // namespace orvexfe::api
