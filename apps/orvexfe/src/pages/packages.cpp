/*
 * Lays out the list of published packages as a grid of cards, and one package as its versions with
 * their files. Both pages are built from the app state alone and change nothing: clicks go out as
 * messages. The package page sorts the files into version groups, draws a panel for each and a row
 * for each file, and sets a confirm bar below them while a removal waits for its answer. The
 * groups only point at the files in the package's detail, so that detail must outlive them.
 */
#include "orvexfe/pages/packages.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui_components/density.hpp"

namespace orvexfe::pages {

using ::ui::element::Size;

namespace {
constexpr std::size_t kMaxColumns = 4096;
}

// The number of cards that fit side by side, at least 1 for any input. The quotient is cut to a
// whole number: 120 cells with cards of 34 give 3.53, so 3 columns. Gaps are not counted; the grid
// shares out the width that is really there.
std::size_t grid_columns(float width, float card_width) noexcept {
  const float card = card_width >= 1.0f ? card_width : 1.0f;  // NaN reads as 1
  const float q = width / card;
  if (!(q >= 1.0f)) return 1;  // negative, NaN and below one column
  // Converting a float beyond the range of size_t is undefined, so a huge or infinite quotient is
  // caught before the cast. The comparison is >= because a 64-bit maximum has no exact float and
  // rounds up to 2^64, itself out of range.
  if (q >= static_cast<float>(std::numeric_limits<std::size_t>::max()))
    return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(q);
}

::ui::element::Element<app::Msg> card_grid(::ui::View<app::Msg> v, float width, float card_width, float gap,
                                           std::vector<::ui::element::Element<app::Msg>> cards) {
  // A last row of few cards on a huge width would need as many spacers as
  // columns: past kMaxColumns the grid keeps that many columns.
  const std::size_t columns = std::min(grid_columns(width, card_width), kMaxColumns);
  return grid(v, std::move(cards), columns, gap);
}

}  // namespace orvexfe::pages

namespace orvexfe::pages::packages {

namespace {

using app::Msg;
using ::ui::element::Align;

// Used to count the columns, not to size the cards: these fill their slots, so at 100 cells two
// columns come out nearly 50 wide each.
constexpr float kCardWidth = 34.0f;
constexpr float kCompactWidth = 60.0f;
// Counted in bytes of the joined target list: up to 30 get one row on the card, 31 and more get
// two.
constexpr std::size_t kTargetsOneLine = 30;

// The button only asks: it sends AskDeleteVersion, and the removal is confirmed by the separate
// answer from the bar that delete_confirm builds. `key` tells this button from those of the other
// rows.
El remove_control(::ui::View<Msg> v, const Theme& theme, std::string_view package,
                  const api::PackageArtifact& artifact, const std::string& key) {
  return orvexfe::ui::text_button(
      v, theme, {"package-artifact-remove", key}, "remove", theme.danger(),
      Msg{Msg::AskDeleteVersion{std::string(package), artifact.version, artifact.target}});
}

// The "latest" chip of the latest version's group; none for the others.
std::optional<El> latest_chip(::ui::View<Msg> v, const Theme& theme, bool latest) {
  if (!latest) return std::nullopt;
  return status_chip(v, theme, "latest", ChipTone::Success);
}

// The confirm bar of a file's removal; none while no removal waits.
std::optional<El> delete_confirm(::ui::View<Msg> v, const app::App& app, float width) {
  const auto& pending = app.package_version_pending_delete;
  if (!pending) return std::nullopt;
  return orvexfe::ui::confirm_bar(
             ::ui::View<orvexfe::ui::ConfirmMsg>(v), app.theme(),
             fmt::format("delete {} {} ({})?", pending->name, pending->version, pending->target.value_or("")),
             width)
      .map([](orvexfe::ui::ConfirmMsg answer) {
        return Msg{Msg::ConfirmDeleteVersion{static_cast<std::uint8_t>(answer)}};
      });
}

}  // namespace

// Must agree with package_page, which returns before it reaches the confirm bar while the details
// are not there; a waiting removal alone therefore does not mean that a bar is drawn.
bool version_deletion_shown(const app::App& app, std::string_view package) {
  return app.package_version_pending_delete.has_value() && lookup(app.package_details, package) != nullptr;
}

// Groups stand in the order in which their versions first occur, and files keep their order within
// a group: files of 1.1, 1.0 and 1.1 give the group 1.1 with two files, then 1.0 with one. Nothing
// is sorted by version number.
std::vector<VersionGroup> version_groups(const api::PackageDetail& detail) {
  std::vector<VersionGroup> groups;
  for (const api::PackageArtifact& artifact : detail.artifacts) {
    VersionGroup* found = nullptr;
    for (VersionGroup& g : groups)
      if (g.version == artifact.version) {
        found = &g;
        break;
      }
    if (found == nullptr) {
      // Without a latest version in the detail no group is marked.
      const bool latest = detail.latest_version && *detail.latest_version == artifact.version;
      // `found` points into the vector, and a later emplace_back may move its elements; the
      // pointer is therefore looked up anew for each file and not kept.
      found = &groups.emplace_back(VersionGroup{{}, artifact.version, latest});
    }
    // Stores the address of the element in detail.artifacts, which is why the loop must go by
    // reference and not by copy.
    found->artifacts.push_back(&artifact);
  }
  return groups;
}

El package_card(::ui::View<Msg> v, const Theme& theme, const api::PackageSummary& package) {
  El name = v.text(package.name).bold();
  std::optional<El> latest;
  // The name takes the free width only when a chip follows, which pushes the chip to the right
  // edge.
  if (package.latest_version) {
    name.width(Size::fill(1.0f));
    latest = status_chip(v, theme, *package.latest_version, ChipTone::Success);
  }
  const std::string targets = join_or(package.targets, "");
  const std::string counts =
      fmt::format("{} versions \u00b7 {} targets", package.versions, package.targets.size());
  // Every line has a fixed height, so long text cannot stretch a card: four rows, three gaps of
  // 0.5 and the padding make 7.5 rows, or 8.5 with the second row of targets.
  return v
      .column(v.row(std::move(name), std::move(latest)).height(Size::fixed(1.0f)).gap(1.0f),
              v.text(package.description.empty() ? std::string_view("no description")
                                                 : std::string_view(package.description))
                  .text_color(theme.muted())
                  .height(Size::fixed(1.0f)),
              v.text(counts).text_color(theme.muted()).height(Size::fixed(1.0f)),
              v.text(targets)
                  .wrap_text()
                  .text_color(theme.muted())
                  .height(Size::fixed(targets.size() <= kTargetsOneLine ? 1.0f : 2.0f)))
      .padding(1.0f)
      .gap(0.5f)
      .background(theme.panel())
      .radius(theme.radius)
      .id("package-open", package.name)
      .on_click(Msg{Msg::OpenPackage{package.name}});
}

El artifact_row(::ui::View<Msg> v, const app::App& app, std::string_view package,
                const api::PackageArtifact& artifact, bool compact) {
  const Theme& theme = app.theme();
  // The version alone would not do as a key, since one version can have files for several targets.
  const std::string key = fmt::format("{}:{}:{}", package, artifact.version, artifact.target);
  const std::string size = format_bytes(artifact.size);
  const std::string_view uploaded = cut16(artifact.uploaded_at);
  const std::string_view digest = cut_bytes(artifact.sha256, 12);
  El kind = dot_label(v, theme, artifact.kind, artifact.kind == "bin" ? Tone::Muted : Tone::Accent);
  const float h = ui_components::density::min_touch(1.0f);
  // In the narrow form the target takes the free width, so the kind and "remove" stay at the right
  // edge; the other facts move to a second line.
  if (compact) {
    return v.column(v.row(v.text(artifact.target).width(Size::fill(1.0f)), std::move(kind),
                          remove_control(v, theme, package, artifact, key))
                        .height(Size::fixed(h))
                        .gap(1.0f)
                        .cross_align(Align::Center),
                    v.text(fmt::format("{} \u00b7 {} \u00b7 {}", size, uploaded, digest))
                        .text_color(theme.muted())
                        .height(Size::fixed(1.0f)));
  }
  // Where the line is too narrow, the upload time gives way first, then
  // the size, the target and the kind; "remove" never does.
  return v
      .row(std::move(kind).give_way(4),
           v.text(artifact.target).text_color(theme.muted()).width(Size::fixed(26.0f)).give_way(3),
           v.text(size).text_color(theme.muted()).width(Size::fixed(10.0f)).give_way(2),
           v.text(uploaded).text_color(theme.muted()).width(Size::fixed(18.0f)).give_way(1),
           v.text(digest).text_color(theme.muted()).width(Size::fill(1.0f)),
           remove_control(v, theme, package, artifact, key).width(Size::fixed(9.0f)))
      .height(Size::fixed(h))
      .gap(1.0f)
      .cross_align(Align::Center);
}

El version_group(::ui::View<Msg> v, const app::App& app, std::string_view package, const VersionGroup& group,
                 bool compact) {
  const Theme& theme = app.theme();
  El panel = v.column(v.row(v.text(group.version).bold(), latest_chip(v, theme, group.latest))
                          .height(Size::fixed(1.0f))
                          .gap(1.0f))
                 .padding(1.0f)
                 .gap(1.0f)
                 .background(theme.panel())
                 .radius(theme.radius);
  for (const api::PackageArtifact* artifact : group.artifacts)
    panel.child(artifact_row(v, app, package, *artifact, compact));
  return panel;
}

El packages_page(::ui::View<Msg> v, const app::App& app, float width) {
  const Theme& theme = app.theme();
  if (app.packages.empty())
    return orvexfe::ui::empty_state(v, theme, "No packages published",
                                    "publish with: orvex pkg publish <name> <binary> --version 1.0.0");
  std::vector<El> cards;
  cards.reserve(app.packages.size());
  for (const api::PackageSummary& package : app.packages) cards.push_back(package_card(v, theme, package));
  // Below 60 cells a card counts as wide as the page, so the quotient is 1 and there is one
  // column. From 60 on cards count as 34, and the second column comes at 68. The floor of 1 also
  // covers zero and negative widths.
  const float card_width = width < kCompactWidth ? (width >= 1.0f ? width : 1.0f) : kCardWidth;
  return v.scroll(card_grid(v, width, card_width, 1.0f, std::move(cards)))
      .id("packages")
      .height(Size::fill(1.0f));
}

El package_page(::ui::View<Msg> v, const app::App& app, std::string_view package, bool compact, float width) {
  const Theme& theme = app.theme();
  // Null until the package's detail is in the app state; the page then shows only the loading
  // notice, without a confirm bar.
  const api::PackageDetail* found = lookup(app.package_details, package);
  if (found == nullptr)
    return orvexfe::ui::empty_state(v, theme, "Loading package", "fetching published versions");
  const api::PackageDetail& detail = *found;

  const std::string install = fmt::format("install: orvex pkg install {}", package);
  const auto panel = [&](const VersionGroup& group) {
    return version_group(v, app, package, group, compact);
  };
  // The confirm bar stands outside the scroll, so it stays in view however long the list of files
  // is; with no removal waiting, the column simply gets no third child.
  return v
      .column(
          v.row(v.text(package).bold(),
                dot_label(v, theme, detail.latest_version ? std::string_view(*detail.latest_version) : "-",
                          Tone::Success),
                v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)),
                v.text(install).text_color(theme.muted()))
              .height(Size::fixed(1.0f))
              .gap(1.0f),
          v.scroll(v.column_of(version_groups(detail), panel).gap(1.0f))
              .id("package-artifacts", package)
              .height(Size::fill(1.0f)),
          delete_confirm(v, app, width))
      .gap(1.0f);
}

}  // namespace orvexfe::pages::packages
