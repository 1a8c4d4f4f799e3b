#pragma once
// An API client signed in as the test admin against a recording server, with
// no proxy from the machine's environment.

#include "orvexfe/api/client.hpp"
#include "support/recording_server.hpp"

namespace orvexfe::testkit {

inline api::Client client_of(const RecordingServer& server) {
  return api::Client(server.url(), "admin", "secret", direct());
}

}  // namespace orvexfe::testkit
