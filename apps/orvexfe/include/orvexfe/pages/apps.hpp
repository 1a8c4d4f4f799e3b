#pragma once
// The apps page: the published packages that carry an Android build, one
// row each in a centred column of at most 72 cells, with the newest Android
// APK of each (version, size, upload time). A row reads "loading…" until the
// package's detail is in, and keeps reading it when that detail holds no
// Android APK. The name opens the package page; the page has no other
// control. A pure view over the application state.
//
//   El body = pages::apps::view(v, app, page_width, compact);
//
// Version order (compare_versions): both texts split at every "." (an
// empty text is one empty component); components compare pairwise, both
// by value when both are unsigned decimals ("+" once in front allowed, at
// most 64 bits), else as byte strings; a text that runs out first is less.
// So "1.10" > "1.9", "1.02" == "1.2", "1.a" > "1.9", "1.2" < "1.2.0".
//
// The newest APK (latest_android_apk): among the artifacts of kind exactly
// "apk" whose target is an Android target, the versions split at their
// first "-" into main part and suffix; main parts decide, then no suffix
// beats a suffix, then suffixes decide; of equal versions the later one in
// the list wins. So "2.0.0" beats "2.0.0-rc1" and "2.0.0-rc2" beats
// "2.0.0-rc10".

#include <compare>
#include <span>
#include <string_view>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::apps {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// Whether a target names an Android build: longer than 6 bytes and
// starting with "android" (case-sensitive).
bool is_android_target(std::string_view target) noexcept;

std::strong_ordering compare_versions(std::string_view a, std::string_view b) noexcept;

// The newest Android APK of `artifacts`, pointing into them; none without one.
const api::PackageArtifact* latest_android_apk(std::span<const api::PackageArtifact> artifacts) noexcept;

// One app: the bold name keyed ("app-open", name) that opens the package,
// then its newest APK (version chip, size, upload time, "android") or
// "loading…"; the compact form puts size and time on a second line.
El app_row(::ui::View<app::Msg> v, const app::App& app, const api::PackageSummary& package,
           const api::PackageDetail* detail, bool compact);

// The page body for a page `page_width` cells wide.
El view(::ui::View<app::Msg> v, const app::App& app, float page_width, bool compact);

}  // namespace orvexfe::pages::apps
