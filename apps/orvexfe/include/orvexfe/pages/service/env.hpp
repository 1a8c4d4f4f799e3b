#pragma once
// The environment editor, the body of the service page's "env" tab: the
// service-level variables as editable rows, the variables bound to
// secrets, and the variables the service inherits, masked until revealed.
// A pure view: it reads the state and raises messages (edit, add, remove,
// attach a secret, reset, save, reveal); saving is the application's.
//
//   El body = env::env_editor(v, app, "web");
//
// Edges: without the service's loaded detail the body is the notice
// "fetching service detail…", with the detail but no rows yet "preparing
// editor…". "reset" and "save" are enabled only while the rows differ from
// the loaded variables and no save is pending. The inherited list builds at
// most 64 rows; its heading counts them all. The lists hold views into the
// loaded detail; only the texts placed in elements are copied.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::service::env {

using El = ::ui::element::Element<app::Msg>;

// A variable's name and value, viewed in the map that holds them.
using VarView = std::pair<std::string_view, std::string_view>;

inline constexpr std::size_t kMaxInheritedRows = 64;

// Every entry of the map, in its order (ascending by name, byte order).
std::vector<VarView> collect_vars(const api::EnvMap& vars);
// Whether no secret provides the variable `name`.
bool not_secret_bound(const api::ServiceDetail& detail, std::string_view name);
// The entries of env_vars set neither on the service (service_env) nor by a
// secret (env_secret_vars), in env_vars' order.
std::vector<VarView> collect_inherited(const api::ServiceDetail& detail);

// An inherited value as shown while hidden: "••••" for at most four
// characters, else the first two characters, "•••" and the character
// count: "ab••• (8 chars)". Ill-formed bytes count as one character each
// maximal run.
std::string masked_value(std::string_view value);

// The tab body for the service.
El env_editor(::ui::View<app::Msg> v, const app::App& app, std::string_view service_id);

}  // namespace orvexfe::pages::service::env
