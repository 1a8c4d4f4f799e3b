// The binaries tab: the upload box, the uploaded binaries and the question
// before one of them is deleted.

#include "orvexfe/pages/service/binaries.hpp"

#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "gfx/input.hpp"
#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/lists.hpp"
#include "orvexfe/pages/service/rows.hpp"
#include "orvexfe/pages/service/tabs.hpp"
#include "orvexfe/ui/widgets.hpp"

namespace orvexfe::pages::service {

namespace {

using app::Msg;
using ::ui::element::Align;
using ::ui::element::Size;

constexpr std::string_view kPathPlaceholder = "path to a binary to upload, e.g. target/release/myserver";

El upload_row(::ui::FrameArena& arena, const app::App& app) {
  const bool blank = !filled(app.upload_path);
  return El::row(arena)
      .height(Size::fixed(3.0f))
      .gap(1.0f)
      .cross_align(Align::Center)
      .child(El::text_input(arena, app.upload_path,
                            [](std::string text) { return Msg{Msg::SetUploadPath{std::move(text)}}; })
                 .id("upload-path")
                 .placeholder(kPathPlaceholder)
                 .width(Size::fill(1.0f))
                 .on_key(gfx::input::Key::Enter, Msg{Msg::Upload{}}))
      .child(El::button(arena, app.uploading ? "uploading\u2026" : "upload", Msg{Msg::Upload{}})
                 .id("upload-go")
                 .disabled(app.uploading || blank));
}

El list_area(const TabContext& context) {
  ::ui::FrameArena& arena = context.arena;
  const Theme& theme = context.theme;
  const std::string& id = context.service.id;
  const std::vector<api::Artifact>* found = lookup(context.app.binaries, id);
  if (found == nullptr) return orvexfe::ui::empty_state(arena, theme, "Loading binaries", "\u2026");
  const std::vector<api::Artifact>& artifacts = *found;
  if (artifacts.empty())
    return orvexfe::ui::empty_state(arena, theme, "No binaries",
                                    "upload one above \u2014 it becomes the active release");

  El header = El::row(arena)
                  .height(Size::fixed(1.0f))
                  .gap(1.0f)
                  .child(heading(arena, theme, "uploaded", Size::fixed(21.0f)))
                  .child(heading(arena, theme, "release", Size::fill(1.0f)))
                  .child(heading(arena, theme, "target", Size::fixed(24.0f)))
                  .child(heading(arena, theme, "size", Size::fixed(9.0f)))
                  .child(heading(arena, theme, "sha256", Size::fixed(12.0f)))
                  .child(El::spacer(arena).width(Size::fixed(9.0f)).height(Size::fill(1.0f)));
  El list = El::column(arena);
  {
    auto children = list.children_mut();
    children.reserve(artifacts.size());
    for (const api::Artifact& artifact : artifacts) children.push(artifact_row(arena, theme, artifact));
  }
  El out = El::column(arena)
               .gap(1.0f)
               .height(Size::fill(1.0f))
               .child(std::move(header))
               .child(El::scroll(arena, std::move(list)).id("artifacts", id).height(Size::fill(1.0f)));
  // A deletion asked on another service's tab waits for that tab.
  const auto& pending = context.app.binary_pending_delete;
  if (pending && pending->service_id == id) {
    out.child(orvexfe::ui::confirm_bar(arena, theme,
                                       fmt::format("delete binary {}?", deletion_name(pending->binary_id)))
                  .map([](orvexfe::ui::ConfirmMsg answer) {
                    return Msg{Msg::ConfirmDeleteBinary{static_cast<std::uint8_t>(answer)}};
                  })
                  .height(Size::fixed(3.0f)));
  }
  return out;
}

}  // namespace

std::string_view deletion_name(std::string_view artifact_id) noexcept {
  const std::size_t first = artifact_id.find(':');
  if (first == std::string_view::npos) return artifact_id;
  const std::string_view rest = artifact_id.substr(first + 1);
  return rest.substr(0, rest.find(':'));
}

El binaries_tab(const TabContext& context) {
  return El::column(context.arena)
      .gap(1.0f)
      .child(upload_row(context.arena, context.app))
      .child(list_area(context));
}

}  // namespace orvexfe::pages::service
