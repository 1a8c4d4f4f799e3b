// The binaries tab: the upload box and the uploaded binaries; and the
// question before one of them is deleted, which the service page places.

#include "orvexfe/pages/service/binaries.hpp"

#include <cstdint>
#include <optional>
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
using View = ::ui::View<Msg>;

// Draws the upload row above a list that is loading, empty or filled, and separately builds the
// confirm bar for a pending deletion. Everything is derived from the app state on each call and
// nothing is changed here: what the user does leaves as a Msg for the app to handle. The deletion
// bar is not part of the tab's own column; binary_deletion_bar asks binary_deletion_shown first,
// and only then reads the pending deletion.
constexpr std::string_view kPathPlaceholder = "path to a binary to upload, e.g. target/release/myserver";

El upload_row(View v, const app::App& app) {
  const bool blank = !filled(app.upload_path);
  return v
      .row(v.text_input(app.upload_path,
                        [](std::string text) { return Msg{Msg::SetUploadPath{std::move(text)}}; })
               .id("upload-path")
               .placeholder(kPathPlaceholder)
               .width(Size::fill(1.0f))
               .on_key(gfx::input::Key::Enter, Msg{Msg::Upload{}})
               .blur_on_escape(),
           v.button(app.uploading ? "uploading\u2026" : "upload", Msg{Msg::Upload{}})
               .id("upload-go")
               .disabled(app.uploading || blank))
      .height(Size::fixed(3.0f))
      .gap(1.0f)
      .cross_align(Align::Center);
}

El list_area(const TabContext& context) {
  const View v = context.v;
  const Theme& theme = context.theme;
  const std::string& id = context.service.id;
  // A null result means the list has not arrived yet and shows the loading text; an empty vector
  // is a real answer and shows the hint to upload.
  const std::vector<api::Artifact>* found = lookup(context.app.binaries, id);
  if (found == nullptr) return orvexfe::ui::empty_state(v, theme, "Loading binaries", "\u2026");
  const std::vector<api::Artifact>& artifacts = *found;
  if (artifacts.empty())
    return orvexfe::ui::empty_state(v, theme, "No binaries",
                                    "upload one above \u2014 it becomes the active release");

  // The delete column has no heading, so a blank spacer holds its place and the header row still
  // has a cell for it.
  return v
      .column(v.row(heading(v, theme, "uploaded", columns::kUploaded),
                    heading(v, theme, "release", columns::kBinaryRelease),
                    heading(v, theme, "target", columns::kTarget), heading(v, theme, "size", columns::kSize),
                    heading(v, theme, "sha256", columns::kSha256),
                    columns::kDelete.place(v.spacer().height(Size::fill(1.0f))))
                  .height(Size::fixed(1.0f))
                  .gap(1.0f),
              v.scroll(v.column_of(
                           artifacts,
                           [&](const api::Artifact& artifact) { return artifact_row(v, theme, artifact); }))
                  .id("artifacts", id)
                  .height(Size::fill(1.0f)))
      .gap(1.0f)
      .height(Size::fill(1.0f));
}

}  // namespace

// Takes the part between the first and second colon: "web:a1b2:77" gives "a1b2", and "web:a1b2"
// gives "a1b2" too, as a missing second colon keeps the rest. An id without a colon comes back
// whole. The result is a view into the argument, so the id must outlive it.
std::string_view deletion_name(std::string_view artifact_id) noexcept {
  const std::size_t first = artifact_id.find(':');
  if (first == std::string_view::npos) return artifact_id;
  const std::string_view rest = artifact_id.substr(first + 1);
  return rest.substr(0, rest.find(':'));
}

bool binary_deletion_shown(const app::App& app, std::string_view service_id) {
  // A deletion asked on another service's tab waits for that tab.
  const auto& pending = app.binary_pending_delete;
  // The list must also be loaded and hold at least one binary, so no question shows over the
  // loading or empty text.
  const std::vector<api::Artifact>* listed = lookup(app.binaries, service_id);
  return pending && pending->service_id == service_id && listed != nullptr && !listed->empty();
}

std::optional<El> binary_deletion_bar(const TabContext& context) {
  // This check is what makes the dereference of pending below valid, so it has to stay ahead of
  // it.
  if (!binary_deletion_shown(context.app, context.service.id)) return std::nullopt;
  const auto& pending = context.app.binary_pending_delete;
  return orvexfe::ui::confirm_bar(::ui::View<orvexfe::ui::ConfirmMsg>(context.v), context.theme,
                                  fmt::format("delete binary {}?", deletion_name(pending->binary_id)),
                                  context.width)
      .map([](orvexfe::ui::ConfirmMsg answer) {
        // The answer travels as its plain number, so the code that handles the message depends on
        // the numeric values of ConfirmMsg.
        return Msg{Msg::ConfirmDeleteBinary{static_cast<std::uint8_t>(answer)}};
      });
}

El binaries_tab(const TabContext& context) {
  return context.v.column(upload_row(context.v, context.app), list_area(context)).gap(1.0f);
}

}  // namespace orvexfe::pages::service
