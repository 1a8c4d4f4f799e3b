// The releases tab: the service's releases, each with its activate action,
// and the rollback to the previous one.

#include <utility>

#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/service/rows.hpp"
#include "orvexfe/pages/service/tabs.hpp"
#include "orvexfe/ui/widgets.hpp"

namespace orvexfe::pages::service {

namespace {

using app::Msg;
using ::ui::element::Align;
using ::ui::element::Size;

}  // namespace

// Tells three states apart from one lookup: no entry for the service, an entry with no releases,
// and a list to show. Only the last gets the toolbar, the column headings and the scrolled rows.
El releases_tab(const TabContext& context) {
  const ::ui::View<Msg> v = context.v;
  const Theme& theme = context.theme;
  const std::string& id = context.service.id;
  const std::vector<api::Release>* found = lookup(context.app.releases, id);
  // Null means that nothing is stored for this service yet, which is why it reads as loading and
  // not as "No releases".
  if (found == nullptr) return orvexfe::ui::empty_state(v, theme, "Loading releases", "\u2026");
  const std::vector<api::Release>& releases = *found;
  if (releases.empty())
    return orvexfe::ui::empty_state(v, theme, "No releases",
                                    "upload a binary on the binaries tab to create one");

  // One flag per service, whichever action is pending: it disables the rollback here and, passed
  // on as busy, the activate button of each row.
  const bool pending = context.app.pending_actions.contains(id);
  // A rollback needs a release to go back to, so with one release in the list the button is
  // disabled even when nothing is pending. The headings use the same column definitions, in the
  // same order, as release_row; the closing spacer stands in for the activate column, which has no
  // heading.
  return v
      .column(
          v.row(v.text("releases").text_color(theme.muted()).height(Size::fixed(1.0f)),
                v.spacer().width(Size::fill(1.0f)).height(Size::fill(1.0f)),
                v.button("rollback to previous", Msg{Msg::Rollback{id, std::nullopt}})
                    .id("release-rollback")
                    .disabled(pending || releases.size() < 2))
              .height(Size::fixed(3.0f))
              .gap(1.0f)
              .cross_align(Align::Center),
          v.row(heading(v, theme, "release", columns::kRelease),
                heading(v, theme, "created", columns::kCreated), heading(v, theme, "by", columns::kCreatedBy),
                heading(v, theme, "status", columns::kStatus),
                v.spacer().width(columns::kActivate.width).height(Size::fill(1.0f)))
              .height(Size::fixed(1.0f))
              .gap(1.0f),
          v.scroll(v.column_of(releases,
                               [&](const api::Release& release) {
                                 return release_row(v, theme, id, pending, release);
                               }))
              .id("releases", id)
              .height(Size::fill(1.0f)))
      .gap(1.0f);
}

}  // namespace orvexfe::pages::service
