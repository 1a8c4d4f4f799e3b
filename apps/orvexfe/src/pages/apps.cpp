/*
 * Lists the published Android apps, one row per package with its newest apk. view takes package
 * and detail pairs from android_packages, sorts them by name and passes each to app_row, which
 * asks latest_android_apk for the artifact to show. That choice rests on compare_apk_versions,
 * which splits off a pre-release suffix and compares both parts dot by dot with compare_versions.
 * Without an artifact the row shows a loading text instead.
 */
#include "orvexfe/pages/apps.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/density.hpp"

namespace orvexfe::pages::apps {

namespace {

using app::Msg;
using ::ui::element::Align;
using ::ui::element::Size;

constexpr float kMaxContentWidth = 72.0f;

// An unsigned decimal of at most 64 bits, with at most one "+" in front.
std::optional<std::uint64_t> component_number(std::string_view c) noexcept {
  // from_chars does not accept a leading plus, so it is removed here; in "++1" the second one
  // stays and fails the digit test.
  if (c.starts_with('+')) c.remove_prefix(1);
  // all_of is true for an empty range, so empty text needs its own test.
  if (c.empty() || !std::ranges::all_of(c, [](char ch) { return ch >= '0' && ch <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(c.data(), c.data() + c.size(), value);
  // A value past 64 bits ends as no number, and compare_component then falls back to comparing
  // text.
  if (error != std::errc() || end != c.data() + c.size()) return std::nullopt;
  return value;
}

std::strong_ordering compare_component(std::string_view a, std::string_view b) noexcept {
  const auto x = component_number(a), y = component_number(b);
  // Two numbers compare by value, so 10 beats 9 and "07" equals "7". If either side is not a
  // number, both compare as text: "10" comes before "9a".
  if (x && y) return *x <=> *y;
  return a.compare(b) <=> 0;
}

// The text before the first "-" and, when there is a "-", the text after it.
std::pair<std::string_view, std::optional<std::string_view>> split_suffix(std::string_view version) noexcept {
  // Only the first dash splits: "1.2-rc-1" gives "1.2" and "rc-1". A trailing dash gives an empty
  // suffix, which still counts as one.
  const std::size_t dash = version.find('-');
  if (dash == std::string_view::npos) return {version, std::nullopt};
  return {version.substr(0, dash), version.substr(dash + 1)};
}

std::strong_ordering compare_apk_versions(std::string_view a, std::string_view b) noexcept {
  const auto [main_a, suffix_a] = split_suffix(a);
  const auto [main_b, suffix_b] = split_suffix(b);
  if (const auto by_main = compare_versions(main_a, main_b); by_main != 0) return by_main;
  // "1.2-rc.2" against "1.2-rc.10" ties on "1.2" and on "rc", then 2 is below 10.
  if (suffix_a && suffix_b) return compare_versions(*suffix_a, *suffix_b);
  if (suffix_a) return std::strong_ordering::less;  // a release beats its pre-release
  if (suffix_b) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

bool is_android_apk(const api::PackageArtifact& artifact) noexcept {
  return artifact.kind == "apk" && is_android_target(artifact.target);
}

El name_element(::ui::View<Msg> v, const api::PackageSummary& package) {
  return v.text(package.name)
      .bold()
      .id("app-open", package.name)
      .on_click(Msg{Msg::OpenPackage{package.name}});
}

El muted(::ui::View<Msg> v, const Theme& theme, std::string_view text) {
  return v.text(text).text_color(theme.muted());
}

// The line of one app: touch height, its parts a cell apart and centred across.
El app_line(El row) {
  return std::move(row)
      .height(Size::fixed(ui_components::density::min_touch(1.0f)))
      .gap(1.0f)
      .cross_align(Align::Center);
}

// The column headings of the wide layout; none in the compact one.
std::optional<El> headings(::ui::View<Msg> v, const Theme& theme, bool compact) {
  if (compact) return std::nullopt;
  const auto heading = [&](std::string_view text, Size width) {
    return v.text(text).bold().text_color(theme.muted()).width(width);
  };
  // The first three widths must match those in app_row, or the headings no longer stand over their
  // columns.
  return v
      .row(heading("app", Size::fixed(20.0f)), heading("latest", Size::fixed(14.0f)),
           heading("size", Size::fixed(10.0f)), heading("uploaded", Size::fill(1.0f)),
           v.spacer().width(Size::fixed(11.0f)).height(Size::fill(1.0f)))
      .height(Size::fixed(1.0f))
      .gap(1.0f);
}

}  // namespace

bool is_android_target(std::string_view target) noexcept {
  return target.size() > 6 && target.starts_with("android");
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b) noexcept {
  // An empty text is one empty component, a trailing "." a trailing empty one.
  for (;;) {
    const std::size_t dot_a = a.find('.'), dot_b = b.find('.');
    if (const auto c = compare_component(a.substr(0, dot_a), b.substr(0, dot_b)); c != 0) return c;
    const bool more_a = dot_a != std::string_view::npos, more_b = dot_b != std::string_view::npos;
    // When one side runs out first it is the lesser, since false orders before true: "1.2" comes
    // before "1.2.0".
    if (!more_a || !more_b) return more_a <=> more_b;
    a.remove_prefix(dot_a + 1);
    b.remove_prefix(dot_b + 1);
  }
}

const api::PackageArtifact* latest_android_apk(std::span<const api::PackageArtifact> artifacts) noexcept {
  const api::PackageArtifact* best = nullptr;
  for (const api::PackageArtifact& candidate : artifacts) {
    if (!is_android_apk(candidate)) continue;
    // The <= lets a later artifact replace an equal one, so among equal versions the last in the
    // list wins. The result points into artifacts and is valid only as long as they are.
    if (best == nullptr || compare_apk_versions(best->version, candidate.version) <= 0) best = &candidate;
  }
  return best;
}

El app_row(::ui::View<Msg> v, const app::App& app, const api::PackageSummary& package,
           const api::PackageDetail* detail, bool compact) {
  const Theme& theme = app.theme();
  // Null both when the detail is absent and when it holds no Android apk; the two cases look alike
  // in the row.
  const api::PackageArtifact* apk = detail ? latest_android_apk(detail->artifacts) : nullptr;
  if (!compact) {
    if (apk == nullptr)
      return app_line(v.row(name_element(v, package).width(Size::fixed(20.0f)),
                            muted(v, theme, "loading…").width(Size::fill(1.0f))));
    return app_line(v.row(name_element(v, package).width(Size::fixed(20.0f)),
                          status_chip(v, theme, apk->version, ChipTone::Success).width(Size::fixed(14.0f)),
                          muted(v, theme, format_bytes(apk->size)).width(Size::fixed(10.0f)),
                          // The upload time keeps its date and minutes; the platform label gives way first.
                          muted(v, theme, cut16(apk->uploaded_at)).width(Size::fixed(16.0f)),
                          muted(v, theme, "android").width(Size::fill(1.0f))));
  }
  if (apk == nullptr) return v.column(app_line(v.row(name_element(v, package), muted(v, theme, "loading…"))));
  return v.column(
      app_line(v.row(name_element(v, package), status_chip(v, theme, apk->version, ChipTone::Success),
                     fill_spacer(v), muted(v, theme, "android").width(Size::fixed(11.0f)))),
      muted(v, theme, fmt::format("{} \u00b7 {}", format_bytes(apk->size), cut16(apk->uploaded_at)))
          .height(Size::fixed(1.0f)));
}

El view(::ui::View<Msg> v, const app::App& app, float page_width, bool compact) {
  const Theme& theme = app.theme();
  std::vector<AndroidPackage> found = android_packages(app.packages, app);
  if (found.empty())
    return orvexfe::ui::empty_state(v, theme, "No apps published",
                                    "publish one with: just publish-apk <pkg> <version>");
  // Sorts by the name through a view, without copying names; packages with equal names keep their
  // order.
  std::ranges::stable_sort(found, {},
                           [](const AndroidPackage& p) { return std::string_view(p.first->name); });

  // A page 100 wide leaves 98, which the wide layout cuts to 72; a compact page of 40 gives 38,
  // and the result is never less than 1.
  const float w = page_width - 2.0f;
  const auto row = [&](const AndroidPackage& p) { return app_row(v, app, *p.first, p.second, compact); };
  El page = v.column(headings(v, theme, compact),
                     v.scroll(v.column_of(found, row)).id("apps").height(Size::fill(1.0f)))
                .gap(1.0f)
                .width(Size::fixed(compact ? std::max(w, 1.0f) : std::min(w, kMaxContentWidth)));
  // Equal spacers on both sides keep the page centred.
  return v.row(fill_spacer(v), std::move(page), fill_spacer(v));
}

}  // namespace orvexfe::pages::apps
