#pragma once
// Small list builders the pages call while building their views: each reads
// records the application state holds and returns a new list, in input
// order, without changing anything. References in the results point into
// the inputs or the state and live only for the frame being built.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "ui_components/palette.hpp"

namespace orvexfe::pages {

// The value a map of the state holds under `key`, or null when it has none.
template <class Map>
const typename Map::mapped_type* lookup(const Map& map, std::string_view key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

// The first service whose id is exactly `id`, or none.
const api::ServiceStatus* find_service(std::span<const api::ServiceStatus> services, std::string_view id);

// Each port in decimal: 8080 gives "8080".
std::vector<std::string> port_texts(std::span<const std::uint16_t> ports);

// The ports the service listens on: the assigned ones, else the configured ones.
const std::vector<std::uint16_t>& listened_ports(const api::ServiceStatus& service);

// The ports it listens on joined by ",": "80,443"; none when it has neither.
std::optional<std::string> port_list(const api::ServiceStatus& service);

// The first list followed by the second (the two stored parts of a ring).
std::vector<float> concat_series(std::span<const float> first, std::span<const float> second);

// The palette entry of a service: its name over "{id}  ·  running" (or "stopped").
ui_components::palette::PaletteItem service_palette_item(const api::ServiceStatus& service);
// One entry per service, entry i for service i.
std::vector<ui_components::palette::PaletteItem> service_palette_items(
    std::span<const api::ServiceStatus> services);
// Makes `items` what service_palette_items(services) returns, formatting
// only the entries that read otherwise (and the missing ones), dropping
// the extra ones: over a list of services that did not change, nothing is
// formatted or allocated.
void keep_service_palette_items(std::span<const api::ServiceStatus> services,
                                std::vector<ui_components::palette::PaletteItem>& items);

}  // namespace orvexfe::pages

namespace orvexfe::pages::services {

// The services table's rows: one per service, in the status list's order,
// each the dashboard's row of that service (three cells when compact).
std::vector<std::vector<std::string>> table_rows(std::span<const api::ServiceStatus> services, bool compact);

}  // namespace orvexfe::pages::services

namespace orvexfe::pages::alerts {

// The alerts whose being a report (priority exactly "report") equals the
// state's reports_shown flag: only reports while it is set, else every other alert.
std::vector<const api::Alert*> filter_reports(std::span<const api::Alert> alerts, const app::App& app);

}  // namespace orvexfe::pages::alerts

namespace orvexfe::pages::apps {

using AndroidPackage = std::pair<const api::PackageSummary*, const api::PackageDetail*>;

// Every package with a target of more than 6 bytes that starts with
// "android" (case-sensitive), once, with its loaded detail or none.
std::vector<AndroidPackage> android_packages(std::span<const api::PackageSummary> packages,
                                             const app::App& app);

}  // namespace orvexfe::pages::apps

namespace orvexfe::pages::metrics {

// One width per column for a result table whose cell texts are `rows`
// (cells in column order; none, or a short row, where a row has no value):
// the longer of the name and the longest cell, plus 2, kept within 8 to 40
// and then to half of `available` (the page width minus 6) unless that
// half is NaN.
std::vector<float> column_widths(std::span<const std::string> columns,
                                 std::span<const std::vector<std::optional<std::string>>> rows,
                                 float available);

}  // namespace orvexfe::pages::metrics
