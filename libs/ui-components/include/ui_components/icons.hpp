#pragma once
// The icons the client draws: each one's SVG path data (a 24-unit box, as
// element::icon takes it) and the one character that stands for it in
// terminal cells, where a vector shape could only tint a block of cell
// backgrounds. element::icon looks its path up here, so an icon built from
// one of these paths shows its character in the terminal and its vector
// shape in the window.
//
//   auto back = element::icon<Msg>(v, icons::back.path, 1.6f);  // '←' in cells
//
// Edges: a path that is not in the table (compared byte for byte) has no
// character, and such an icon draws nothing in cells. Every character here
// is one cell wide.

#include <span>
#include <string_view>

namespace ui_components::icons {

struct Icon {
  std::string_view path;
  char32_t cell;
};

// Header and navigation.
inline constexpr Icon back{"M15 19l-7-7 7-7", U'←'};
inline constexpr Icon reload{
    "M23 4v6h-6M1 20v-6h6M20.49 9A9 9 0 005.64 5.64L1 10m22 4l-4.64 4.36A9 9 0 013.51 15", U'↻'};
inline constexpr Icon sun{
    "M12 8a4 4 0 100 8 4 4 0 000-8zM12 1v2M12 21v2M4.22 4.22l1.42 1.42M18.36 18.36l1.42 1.42M1 12h2M21 "
    "12h2M4.22 19.78l1.42-1.42M18.36 5.64l1.42-1.42",
    U'☀'};
inline constexpr Icon moon{"M21 12.79A9 9 0 1111.21 3 7 7 0 0021 12.79z", U'☾'};
inline constexpr Icon close{"M18 6L6 18M6 6l12 12", U'✕'};

// Top tabs.
inline constexpr Icon services{"M2 2h20v8H2zM2 14h20v8H2zM6 6h.01M6 18h.01", U'≣'};
inline constexpr Icon upstreams{
    "M2 12A10 10 0 1022 12A10 10 0 102 12M2 12h20M12 2a15.3 15.3 0 014 10 15.3 15.3 0 01-4 10 15.3 15.3 0 "
    "01-4-10 15.3 15.3 0 014-10z",
    U'⊕'};
inline constexpr Icon package{
    "M16.5 9.4L7.5 4.21M21 16V8a2 2 0 00-1-1.73l-7-4a2 2 0 00-2 0l-7 4A2 2 0 002 8v8a2 2 0 001 1.73l7 4a2 2 "
    "0 002 0l7-4A2 2 0 0021 16zM3.27 6.96L12 12.01l8.73-5.05M12 22.08V12",
    U'▣'};
inline constexpr Icon apps{"M17 2H7a2 2 0 00-2 2v16a2 2 0 002 2h10a2 2 0 002-2V4a2 2 0 00-2-2zM12 18h.01",
                           U'▯'};
inline constexpr Icon secrets{
    "M21 2l-2 2m-7.61 7.61a5.5 5.5 0 11-7.778 7.778 5.5 5.5 0 017.777-7.777zm0 0L15.5 7.5m0 0l3 3L22 "
    "7l-3-3m-3.5 3.5L19 4",
    U'⚷'};
inline constexpr Icon alerts{"M18 8A6 6 0 006 8c0 7-3 9-3 9h18s-3-2-3-9M10.3 21a2 2 0 003.4 0", U'⚑'};
inline constexpr Icon metrics{"M22 12h-4l-3 9L9 3l-3 9H2", U'∿'};

// Service tabs (releases use `package`, metrics `metrics`).
inline constexpr Icon overview{"M3 9l9-7 9 7v11a2 2 0 01-2 2H5a2 2 0 01-2-2zM9 22V12h6v10", U'⌂'};
inline constexpr Icon logs{"M4 17l6-6-6-6M12 19h8", U'›'};
inline constexpr Icon env{"M4 21v-7M4 10V3M12 21v-9M12 8V3M20 21v-5M20 12V3M1 14h6M9 8h6M17 16h6", U'☷'};
inline constexpr Icon binaries{
    "M22 12H2M5.45 5.11L2 12v6a2 2 0 002 2h16a2 2 0 002-2v-6l-3.45-6.89A2 2 0 0016.76 4H7.24a2 2 0 "
    "00-1.79 1.11zM6 16h.01M10 16h.01",
    U'▭'};

// Toast levels.
inline constexpr Icon success{"M22 11.08V12a10 10 0 11-5.93-9.14M22 4L12 14.01l-3-3", U'✓'};
inline constexpr Icon error{"M12 2A10 10 0 1012 22 10 10 0 0012 2zM15 9l-6 6M9 9l6 6", U'‼'};
inline constexpr Icon info{"M12 2A10 10 0 1012 22 10 10 0 0012 2zM12 16v-4M12 8h.01", U'ℹ'};

// Every icon above, once.
[[nodiscard]] std::span<const Icon> all() noexcept;

// The character of the icon with this path data; 0 when it is not in the table.
[[nodiscard]] char32_t cell_char(std::string_view path) noexcept;

}  // namespace ui_components::icons
