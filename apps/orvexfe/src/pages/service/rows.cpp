// The per-item lines of the service page's release, binary and metric lists.

#include "orvexfe/pages/service/rows.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "orvexfe/pages/format.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/ui/widgets.hpp"
#include "ui/hash.hpp"

namespace orvexfe::pages::service {

namespace {

using ::ui::element::Size;
using View = ::ui::View<app::Msg>;

// The cells in a Row one cell tall with gap 1.
template <class... C>
El line(View v, C&&... cells) {
  return v.row(std::forward<C>(cells)...).height(Size::fixed(1.0f)).gap(1.0f);
}

El cell(View v, std::string_view text, const ListColumn& column) { return column.place(v.text(text)); }

El muted_cell(View v, const Theme& theme, std::string_view text, const ListColumn& column) {
  return cell(v, text, column).text_color(theme.muted());
}

// Everything a release row shows and does, as one number: the key under
// which its layout and its lowered subtree are kept between frames.
std::uint64_t release_row_key(std::string_view service_id, bool busy, const api::Release& release) {
  ::ui::hash::SipHasher13 h;
  // The leading tag sets these keys apart from those of other kinds of row that might hash the
  // same fields.
  h.write_str("release-row");
  h.write_str(service_id);
  // Busy belongs in the key because it disables the activate button; without it a kept row could
  // stay clickable while an action is pending.
  h.write_u8(busy ? 1 : 0);
  h.write_str(release.id);
  h.write_str(release.created_at);
  // The flag tells a missing creator, shown as the absent mark, from one that is an empty string;
  // value_or alone would hash both alike.
  h.write_u8(release.created_by ? 1 : 0);
  h.write_str(release.created_by.value_or(""));
  h.write_str(release.status);
  return h.finish();
}

}  // namespace

// Placed through the same ListColumn as the cells below it, which is what keeps a heading above
// its column.
El heading(View v, const Theme& theme, std::string_view text, const ListColumn& column) {
  return column.place(v.text(text).bold().text_color(theme.muted()));
}

// The row is cached under release_row_key, so whatever it newly shows or sends has to be added to
// that key as well, or an old row may be drawn for changed data.
El release_row(View v, const Theme& theme, std::string_view service_id, bool busy,
               const api::Release& release) {
  // An exact match on the status text decides three things: the chip's tone, the button's colour
  // and whether the button is disabled. Any other status, even "Active", counts as not active.
  const bool active = release.status == "active";
  return line(v, cell(v, release.id, columns::kRelease),
              muted_cell(v, theme, cut16(release.created_at), columns::kCreated),
              muted_cell(v, theme, release.created_by ? std::string_view(*release.created_by) : kAbsent,
                         columns::kCreatedBy),
              columns::kStatus.place(
                  status_chip(v, theme, release.status, active ? ChipTone::Success : ChipTone::Muted)),
              columns::kActivate
                  .place(orvexfe::ui::text_button(
                      v, theme, {"release-activate", release.id}, "activate",
                      active ? theme.muted() : theme.accent(),
                      app::Msg{app::Msg::ActivateRelease{std::string(service_id), release.id}}))
                  .disabled(active || busy))
      .cache_key(release_row_key(service_id, busy, release));
}

// The delete button only sends the question, with the artifact's id; the binaries tab's page
// places the deletion bar that asks it. The id is also part of the button's key, so the buttons of
// different rows stay distinct.
El artifact_row(View v, const Theme& theme, const api::Artifact& artifact) {
  return line(v, muted_cell(v, theme, artifact.uploaded_at, columns::kUploaded),
              cell(v, artifact.release_id ? std::string_view(*artifact.release_id) : kAbsent,
                   columns::kBinaryRelease),
              cell(v, artifact.target, columns::kTarget),
              cell(v, format_bytes(artifact.size), columns::kSize),
              muted_cell(v, theme, cut_bytes(artifact.sha256, 12), columns::kSha256),
              columns::kDelete.place(orvexfe::ui::text_button(
                  v, theme, {"artifact-delete", artifact.id}, "delete", theme.danger(),
                  app::Msg{app::Msg::AskDeleteBinary{artifact.id}})));
}

// The widths are given here and not taken from the shared columns, so headings above these rows
// have to use the same fill, 10 and 16.
El metric_row(View v, const Theme& theme, const api::MetricRow& metric) {
  // Four decimals are always written: 0.5 reads 0.5000, and 0.00001 reads 0.0000. Only a value
  // that is missing shows the absent mark.
  const std::string last =
      metric.last_value ? fmt::format("{:.4f}", *metric.last_value) : std::string(kAbsent);
  return line(v, cell(v, metric.metric, {Size::fill(1.0f)}),
              muted_cell(v, theme, fmt::format("{}", metric.samples), {Size::fixed(10.0f)}),
              muted_cell(v, theme, last, {Size::fixed(16.0f)}));
}

}  // namespace orvexfe::pages::service
