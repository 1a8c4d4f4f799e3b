#pragma once
// What the binaries tab names when it asks to delete an uploaded binary.
//
//   deletion_name("web:abc123:x86_64")  "abc123"
//   deletion_name("abc123")             "abc123"
//
// Edges: the name is the text between the first and the second ":" (to the
// end when there is only one); an id without ":" is named whole.

#include <string_view>

namespace orvexfe::pages::service {

std::string_view deletion_name(std::string_view artifact_id) noexcept;

}  // namespace orvexfe::pages::service
