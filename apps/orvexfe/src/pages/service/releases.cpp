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

El releases_tab(const TabContext& context) {
  ::ui::FrameArena& arena = context.arena;
  const Theme& theme = context.theme;
  const std::string& id = context.service.id;
  const std::vector<api::Release>* found = lookup(context.app.releases, id);
  if (found == nullptr) return orvexfe::ui::empty_state(arena, theme, "Loading releases", "\u2026");
  const std::vector<api::Release>& releases = *found;
  if (releases.empty())
    return orvexfe::ui::empty_state(arena, theme, "No releases",
                                    "upload a binary on the binaries tab to create one");

  const bool pending = context.app.pending_actions.contains(id);
  El top = El::row(arena)
               .height(Size::fixed(3.0f))
               .gap(1.0f)
               .cross_align(Align::Center)
               .child(El::text(arena, "releases").text_color(theme.muted()).height(Size::fixed(1.0f)))
               .child(El::spacer(arena).width(Size::fill(1.0f)).height(Size::fill(1.0f)))
               .child(El::button(arena, "rollback to previous", Msg{Msg::Rollback{id, std::nullopt}})
                          .id("release-rollback")
                          .disabled(pending || releases.size() < 2));
  El header = El::row(arena)
                  .height(Size::fixed(1.0f))
                  .gap(1.0f)
                  .child(heading(arena, theme, "release", Size::fill(1.2f)))
                  .child(heading(arena, theme, "created", Size::fixed(18.0f)))
                  .child(heading(arena, theme, "by", Size::fixed(10.0f)))
                  .child(heading(arena, theme, "status", Size::fixed(11.0f)))
                  .child(El::spacer(arena).width(Size::fixed(10.0f)).height(Size::fill(1.0f)));
  El list = El::column(arena);
  {
    auto children = list.children_mut();
    children.reserve(releases.size());
    for (const api::Release& release : releases)
      children.push(release_row(arena, theme, id, pending, release));
  }
  return El::column(arena)
      .gap(1.0f)
      .child(std::move(top))
      .child(std::move(header))
      .child(El::scroll(arena, std::move(list)).id("releases", id).height(Size::fill(1.0f)));
}

}  // namespace orvexfe::pages::service
