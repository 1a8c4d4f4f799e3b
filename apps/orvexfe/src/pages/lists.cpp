/*
 * Reshapes server lists into the rows, labels, palette entries and column widths that pages draw.
 * Most functions build a new vector, but find_service(), filter_reports() and android_packages()
 * hand out pointers into the caller's list, so that list must stay alive and unmoved while the
 * results are used. The palette entries are instead updated in place between calls, which relies
 * on a comparison that must mirror how an entry is built.
 */
#include "orvexfe/pages/lists.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "orvexfe/pages/apps.hpp"
#include "orvexfe/pages/dashboard.hpp"

namespace orvexfe::pages {

// A linear search where the first match wins if an id occurs twice. The pointer aims into
// `services`; nullptr means no match.
const api::ServiceStatus* find_service(std::span<const api::ServiceStatus> services, std::string_view id) {
  for (const auto& service : services)
    if (service.id == id) return &service;
  return nullptr;
}

std::vector<std::string> port_texts(std::span<const std::uint16_t> ports) {
  std::vector<std::string> out;
  out.reserve(ports.size());
  for (const std::uint16_t p : ports) out.push_back(fmt::format("{}", p));
  return out;
}

// Assigned ports replace the configured ones entirely; the two lists are not merged. The reference
// is to a member of `service`, so a temporary must not be passed.
const std::vector<std::uint16_t>& listened_ports(const api::ServiceStatus& service) {
  return service.assigned_ports.empty() ? service.configured_ports : service.assigned_ports;
}

// Ports 80 and 443 give "80,443". With neither assigned nor configured ports the result is
// nullopt, not an empty string.
std::optional<std::string> port_list(const api::ServiceStatus& service) {
  const auto& ports = listened_ports(service);
  if (ports.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(ports, ","));
}

std::vector<float> concat_series(std::span<const float> first, std::span<const float> second) {
  std::vector<float> out;
  out.reserve(first.size() + second.size());
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

namespace {

constexpr std::string_view kPaletteSeparator = "  ·  ";

std::string_view palette_run_state(const api::ServiceStatus& service) {
  return service.running ? "running" : "stopped";
}

// True when `item` reads as service_palette_item(service) does, found
// without formatting anything.
bool is_palette_item_of(const ui_components::palette::PaletteItem& item, const api::ServiceStatus& service) {
  const std::string_view subtitle = item.subtitle;
  const std::string_view state = palette_run_state(service);
  // The length test must come before substr(), which throws when the id is longer than the
  // subtitle. It also ensures that the three pieces cover the subtitle exactly: id "web" and
  // "running" need 3 + 6 + 7 = 16 bytes, the dot taking two.
  return item.title == service.name &&
         subtitle.size() == service.id.size() + kPaletteSeparator.size() + state.size() &&
         subtitle.starts_with(service.id) && subtitle.ends_with(state) &&
         subtitle.substr(service.id.size(), kPaletteSeparator.size()) == kPaletteSeparator;
}

}  // namespace

// is_palette_item_of() checks this exact layout. If the two differ, keep_service_palette_items()
// rewrites unchanged entries on each call.
ui_components::palette::PaletteItem service_palette_item(const api::ServiceStatus& service) {
  return {service.name, fmt::format("{}{}{}", service.id, kPaletteSeparator, palette_run_state(service))};
}

std::vector<ui_components::palette::PaletteItem> service_palette_items(
    std::span<const api::ServiceStatus> services) {
  std::vector<ui_components::palette::PaletteItem> out;
  keep_service_palette_items(services, out);
  return out;
}

// Makes items[i] describe services[i], rewriting just the entries whose text differs. Matching is
// by position, so a reordered list rewrites the entries that moved.
void keep_service_palette_items(std::span<const api::ServiceStatus> services,
                                std::vector<ui_components::palette::PaletteItem>& items) {
  if (items.size() > services.size()) items.resize(services.size());
  items.reserve(services.size());
  for (std::size_t i = 0; i < services.size(); ++i) {
    // The vector was shrunk above and grows by one per push, so `i` never passes its size. With
    // two items and three services, 0 and 1 are compared and 2 is appended.
    if (i == items.size())
      items.push_back(service_palette_item(services[i]));
    else if (!is_palette_item_of(items[i], services[i]))
      items[i] = service_palette_item(services[i]);
  }
}

}  // namespace orvexfe::pages

namespace orvexfe::pages::alerts {

std::vector<const api::Alert*> filter_reports(std::span<const api::Alert> alerts, const app::App& app) {
  std::vector<const api::Alert*> out;
  for (const auto& a : alerts) {
    // The flag switches between two disjoint lists: when set, reports alone are kept, otherwise
    // everything but reports.
    if ((a.priority == "report") == app.reports_shown) out.push_back(&a);
  }
  return out;
}

}  // namespace orvexfe::pages::alerts

namespace orvexfe::pages::apps {

std::vector<AndroidPackage> android_packages(std::span<const api::PackageSummary> packages,
                                             const app::App& app) {
  std::vector<AndroidPackage> out;
  for (const auto& p : packages) {
    // One Android target is enough to keep a package, whatever else it targets.
    if (!std::ranges::any_of(p.targets, is_android_target)) continue;
    out.emplace_back(&p, lookup(app.package_details, p.name));
  }
  return out;
}

}  // namespace orvexfe::pages::apps

namespace orvexfe::pages::metrics {

// Gives each column its longest text plus 2, held between 8 and 40, then capped at half of
// `available`. A longest text of 50 with 60 available goes 52, 40, 30. Lengths are in bytes, so
// non-ASCII text counts wider than it looks.
std::vector<float> column_widths(std::span<const std::string> columns,
                                 std::span<const std::vector<std::optional<std::string>>> rows,
                                 float available) {
  const float half = available * 0.5f;
  // The longest text per column, the rows read once each.
  std::vector<std::size_t> longest(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) longest[i] = columns[i].size();
  for (const auto& row : rows) {
    // A row may be shorter or longer than the header; cells past the last column are ignored.
    const std::size_t n = std::min(row.size(), columns.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (row[i]) longest[i] = std::max(longest[i], row[i]->size());
    }
  }
  std::vector<float> out;
  out.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    float w = std::clamp(static_cast<float>(longest[i]) + 2.0f, 8.0f, 40.0f);
    // The cap comes after the clamp, so on a narrow page it wins over the minimum of 8. A NaN
    // `available` sets no cap.
    if (!std::isnan(half)) w = std::min(w, half);
    out.push_back(w);
  }
  return out;
}

}  // namespace orvexfe::pages::metrics

namespace orvexfe::pages::services {

// Row i belongs to services[i]; nothing is filtered or sorted here.
std::vector<std::vector<std::string>> table_rows(std::span<const api::ServiceStatus> services, bool compact) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(services.size());
  for (const auto& service : services) rows.push_back(dashboard::service_row(service, compact));
  return rows;
}

}  // namespace orvexfe::pages::services
