/*
 * Turns an API error into display text, with one lambda for each kind.
 */
#include "orvexfe/api/error.hpp"

#include <fmt/format.h>

namespace orvexfe::api {

namespace {
// Merges the lambdas' call operators into one overload set, so std::visit picks by the type held
// and a kind without a matching lambda fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
}  // namespace

std::string ApiError::display() const {
  return std::visit(
      Overload{
          [](const ConnectionFailed& e) { return fmt::format("connection failed: {}", e.text); },
          [](const Unauthorized& e) {
            return std::string(e.credentials_configured
                                   ? "401: credentials rejected \u2014 wrong user or password"
                                   : "401: no credentials configured \u2014 pass --user/--pass");
          },
          [](const Http& e) { return fmt::format("{}: HTTP {}", e.path, e.status); },
          [](const Api& e) { return e.text; },
          [](const BadResponse& e) { return fmt::format("bad response: {}", e.text); },
      },
      kind);
}

}  // namespace orvexfe::api
