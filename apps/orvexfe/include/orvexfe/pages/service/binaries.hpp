#pragma once
// What the binaries tab names when it asks to delete an uploaded binary, and
// whether it asks.
//
//   deletion_name("web:abc123:x86_64")  "abc123"
//   deletion_name("abc123")             "abc123"
//
// Edges: the name is the text between the first and the second ":" (to the
// end when there is only one); an id without ":" is named whole.

#include <string_view>

#include "orvexfe/app/app.hpp"

namespace orvexfe::pages::service {

std::string_view deletion_name(std::string_view artifact_id) noexcept;

// Whether the binaries tab of `service_id` shows its confirm bar: a
// deletion asked on this service's tab waits and its binaries are listed.
bool binary_deletion_shown(const app::App& app, std::string_view service_id);

}  // namespace orvexfe::pages::service
