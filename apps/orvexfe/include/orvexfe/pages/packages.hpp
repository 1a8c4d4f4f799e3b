#pragma once
// The packages pages: the grid of package cards, and the page of one
// package with its published files grouped by version, each removable
// after a confirmation. Pure views over the application state.
//
//   El list = pages::packages::packages_page(v, app, width);
//   El one = pages::packages::package_page(v, app, "orvex-agent", compact);
//
// The card grid cuts its cards into rows of equal columns:
// width / max(card width, 1) cut to a whole number (negative or NaN gives
// 0, then at least 1 column); the last row is closed with spacers so its
// cards keep the others' width (at most 4096 columns are laid out, so a huge
// width cannot ask for endless spacers); no card gives an empty column. Below 60
// cells the packages page asks for one card per row.
//
// Grouping keeps the server's order: a group per distinct version, placed
// where that version first appears, its files in list order; a group is
// "latest" only when the detail's latest version equals its version byte
// for byte. A package whose detail has not arrived shows the "Loading
// package" notice. Upload times are cut to 16 bytes and digests to 12, both
// moved back to a character boundary so no character is split.

#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "orvexfe/api/records.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages {

// The number of columns of a card grid.
std::size_t grid_columns(float width, float card_width) noexcept;

// Rows of `columns` cards each with gap `gap`, every card of width Fill 1.
::ui::element::Element<app::Msg> card_grid(::ui::View<app::Msg> v, float width, float card_width, float gap,
                                           std::vector<::ui::element::Element<app::Msg>> cards);

}  // namespace orvexfe::pages

namespace orvexfe::pages::packages {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// The files of one version, in list order, pointing into the detail.
struct VersionGroup {
  std::vector<const api::PackageArtifact*> artifacts;
  std::string_view version;
  bool latest = false;
};

// The groups of a detail's files, in order of first appearance.
std::vector<VersionGroup> version_groups(const api::PackageDetail& detail);

// One card: name (and the latest version chip), description, counts,
// targets; keyed ("package-open", name), a click opens the package.
El package_card(::ui::View<app::Msg> v, const Theme& theme, const api::PackageSummary& package);

// One published file: wide (one line) or compact (two lines).
El artifact_row(::ui::View<app::Msg> v, const app::App& app, std::string_view package,
                const api::PackageArtifact& artifact, bool compact);

// The panel of one version: heading with the "latest" chip, then its files.
El version_group(::ui::View<app::Msg> v, const app::App& app, std::string_view package,
                 const VersionGroup& group, bool compact);

El packages_page(::ui::View<app::Msg> v, const app::App& app, float width);
// The page of one package, `width` cells wide.
El package_page(::ui::View<app::Msg> v, const app::App& app, std::string_view package, bool compact,
                float width = std::numeric_limits<float>::infinity());

// Whether the page of `package` shows its confirm bar: a file's deletion
// waits and the package's details are loaded.
bool version_deletion_shown(const app::App& app, std::string_view package);

}  // namespace orvexfe::pages::packages
