#pragma once
// The column names of the service page's list headers, and the lines the
// tabs repeat per item: one release, one uploaded binary, one metric of the
// service's top list. Each line is a Row one cell tall with gap 1 whose
// columns line up under the tab's header line; pure functions of their
// arguments, whose actions only raise messages.
//
//   v.column_of(releases, [&](const api::Release& r) { return release_row(v, theme, id, busy, r); })
//
// Edges: texts cut at a byte count (created_at at 16, sha256 at 12) never
// split a character: the cut moves back to where that character starts.
// Absent optional fields show as "--". A release is active only when its
// status is exactly "active".

#include <string_view>

#include "orvexfe/api/metrics.hpp"
#include "orvexfe/api/records.hpp"
#include "orvexfe/app/msg.hpp"
#include "orvexfe/pages/pieces.hpp"
#include "orvexfe/theme/theme.hpp"
#include "ui/element/element.hpp"
#include "ui/view.hpp"

namespace orvexfe::pages::service {

using El = ::ui::element::Element<app::Msg>;
using theme::Theme;

// What an absent value reads, in these lines and on the tabs.
inline constexpr std::string_view kAbsent = "--";

// One column name of a tab's header line: bold, muted, placed in its
// column, so that it gives way as the column's lines do.
El heading(::ui::View<app::Msg> v, const Theme& theme, std::string_view text, const ListColumn& column);

// The columns of the releases and binaries lists, in their header and their
// lines. Where a line is too narrow, the least needed give way first: who
// made a release, then when, then its status; a binary's "delete" its two
// spare cells (it shows 7 of its 9), then the checksum, the target, the
// size and the upload time. The release and the actions never give more.
namespace columns {
using ::ui::element::Size;
inline constexpr ListColumn kRelease{Size::fill(1.2f)};
inline constexpr ListColumn kCreated{Size::fixed(18.0f), 2};
inline constexpr ListColumn kCreatedBy{Size::fixed(10.0f), 1};
inline constexpr ListColumn kStatus{Size::fixed(11.0f), 3};
inline constexpr ListColumn kActivate{Size::fixed(10.0f)};
inline constexpr ListColumn kUploaded{Size::fixed(21.0f), 5};
inline constexpr ListColumn kBinaryRelease{Size::fill(1.0f)};
inline constexpr ListColumn kTarget{Size::fixed(24.0f), 3};
inline constexpr ListColumn kSize{Size::fixed(9.0f), 4};
inline constexpr ListColumn kSha256{Size::fixed(12.0f), 2};
inline constexpr ListColumn kDelete{Size::fixed(9.0f), 1, 7.0f};
}  // namespace columns

// id (Fill 1.2), created_at cut to 16 bytes (18, muted), created_by or "--"
// (10, muted), the status chip (11; Success when active, else Muted) and
// "activate" keyed ("release-activate", id) (10) sending ActivateRelease
// for the service; muted and disabled for the active release or while
// `busy` (an action of the service is in flight), accent otherwise. The
// line carries a cache key made from all it shows, so an unchanged release
// keeps its layout and drawing between frames.
El release_row(::ui::View<app::Msg> v, const Theme& theme, std::string_view service_id, bool busy,
               const api::Release& release);

// uploaded_at (21, muted), release_id or "--" (Fill 1), target (24), the
// size in bytes as format_bytes writes it (9), sha256 cut to 12 bytes (12,
// muted) and "delete" keyed ("artifact-delete", id) (9, danger) asking to
// delete the binary; never disabled.
El artifact_row(::ui::View<app::Msg> v, const Theme& theme, const api::Artifact& artifact);

// The metric's name (Fill 1), its sample count (10, muted) and its last
// value with four decimals, or "--" (16, muted).
El metric_row(::ui::View<app::Msg> v, const Theme& theme, const api::MetricRow& metric);

}  // namespace orvexfe::pages::service
