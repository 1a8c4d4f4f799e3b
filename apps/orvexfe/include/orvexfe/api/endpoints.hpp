#pragma once
// What the endpoint operations of Client take beyond plain texts: the five
// service actions and the size of a log page.

#include <cstdint>
#include <string_view>

namespace orvexfe::api {

enum class ServiceAction : uint8_t { Start, Stop, Restart, Enable, Disable };

// "start", "stop", "restart", "enable", "disable": the last path segment of
// the action's POST.
std::string_view service_action_name(ServiceAction action);

// Entries per page of service logs.
inline constexpr uint64_t kLogPageSize = 500;

}  // namespace orvexfe::api
