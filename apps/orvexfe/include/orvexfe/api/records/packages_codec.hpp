#pragma once
// How the package records are read from JSON: their
// member lists (`json_record()`, see json/decode.hpp) and their decoders,
// compiled once in src/api/records/packages.cpp. Only the sources that decode
// these records include this header; the records themselves are in
// orvexfe/api/records/packages.hpp.

#include "orvexfe/api/decode.hpp"
#include "orvexfe/api/records/packages.hpp"

namespace orvexfe::api {

constexpr auto PackageSummary::json_record() {
  using P = PackageSummary;
  return json::record(
      "PackageSummary", json::required("name", &P::name), json::defaulted("description", &P::description),
      json::required("versions", &P::versions), json::optional("latest_version", &P::latest_version),
      json::defaulted("targets", &P::targets));
}

constexpr auto PackageArtifact::json_record() {
  using A = PackageArtifact;
  return json::record("PackageArtifact", json::required("version", &A::version),
                      json::required("target", &A::target), json::required("sha256", &A::sha256),
                      json::required("size", &A::size),
                      json::required("executable_name", &A::executable_name),
                      json::required("uploaded_at", &A::uploaded_at), json::defaulted("kind", &A::kind));
}

constexpr auto PackageDetail::json_record() {
  using P = PackageDetail;
  return json::record("PackageDetail", json::required("name", &P::name),
                      json::optional("latest_version", &P::latest_version),
                      json::defaulted("targets", &P::targets), json::defaulted("artifacts", &P::artifacts));
}

}  // namespace orvexfe::api

// The decoders of these records are compiled once, in src/api/records/packages.cpp.
extern template struct json::Codec<orvexfe::api::PackageSummary>;
extern template struct json::Codec<orvexfe::api::PackageArtifact>;
extern template struct json::Codec<orvexfe::api::PackageDetail>;
