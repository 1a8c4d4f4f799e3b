#pragma once
// The dashboard-like scene of the renderer benchmarks: 1920 × 1080 pixels at
// zoom step 5 (a cell of 10 × 20 pixels, 192 × 54 cells), about 3,000 items:
// a title bar, a sidebar, a services table of 48 rows with 30 number cells
// each, status pills (rounded fills and outlines), progress bars, row
// outlines, sparklines (stroked paths) and a toast with a shadow.

#include <cstdint>
#include <memory>
#include <string>

#include "gfx/color.hpp"
#include "gfx/scene/path.hpp"
#include "gfx/scene/scene.hpp"

namespace bench_scenes {

using gfx::Color;
using gfx::scene::Item;
using gfx::scene::Scene;

inline constexpr uint32_t kW = 1920, kH = 1080, kZoom = 5;

inline void text(Scene& s, float x, float y, std::string t, Color c, float size = 1) {
  Item::Text item;
  item.text = t;
  item.pos = {x, y};
  item.color = c;
  item.size = size;
  s.items.emplace_back(std::move(item));
}

inline std::string row_text(int row, int version) {
  std::string t = "svc-" + std::to_string(row) + "  running  pid " +
                  std::to_string(4000 + row * 7 + version) + "  cpu " +
                  std::to_string((row * 13 + version) % 100) + "%  mem " + std::to_string(100 + row * 3) +
                  " MiB  up 3d 4h";
  t.resize(80, ' ');
  return t;
}

// A services table: title bar, sidebar, 48 rows of columns, pills, bars and
// sparklines, a toast with a shadow. `version` changes the text of row 20.
inline std::shared_ptr<Scene> dashboard(int version) {
  auto s = std::make_shared<Scene>();
  s->background = Color::hex(0x111418);
  s->fill_rect({0, 0, 192, 2}, Color::hex(0x1b1f24));
  text(*s, 1, 0.5f, "Orvex  services  upstreams  packages  apps  secrets  alerts  metrics",
       Color::hex(0xd0d4da));
  s->fill_rect({0, 2, 24, 52}, Color::hex(0x161a1e));
  for (int i = 0; i < 20; ++i)
    text(*s, 1, 3 + static_cast<float>(i) * 2, "nav item " + std::to_string(i), Color::hex(0x9aa4ae));
  for (int row = 0; row < 48; ++row) {
    const float y = 3 + static_cast<float>(row);
    if (row % 2) s->fill_rect({25, y, 166, 1}, Color::hex(0x15191d));
    // The status line as one text of 80 characters, as a table row lowers.
    text(*s, 26, y, row_text(row, row == 20 ? version : 0), Color::hex(0xc8ccd2));
    // Cells of the remaining columns, one text item per word.
    for (int c = 0; c < 30; ++c) {
      const float x = 107 + static_cast<float>(c) * 2.6f;
      s->fill_rect({x - 0.2f, y + 0.1f, 2.4f, 0.8f}, Color::rgba(0.2f, 0.25f, 0.3f, 0.5f));
      text(*s, x, y, std::to_string((row * 31 + c * 7) % 97),
           Color::rgba(0.7f, 0.75f, 0.8f, c % 3 ? 1.0f : 0.6f));
    }
    s->fill_rounded_rect({185, y + 0.1f, 5, 0.8f}, Color::hex(row % 5 ? 0x1f6f3f : 0x7f2f2f), 0.3f);
    s->stroke_rounded_rect({185, y + 0.1f, 5, 0.8f}, Color::hex(0x3a4450), 0.3f);
    s->fill_rect({26, y + 0.85f, static_cast<float>((row * 17) % 60), 0.1f},
                 Color::rgba(0.3f, 0.6f, 1, 0.5f));
    s->stroke_rect({25, y, 166, 1}, Color::rgba(1, 1, 1, 0.04f));
    gfx::scene::Path spark;
    spark.move_to(170, y + 0.8f);
    for (int k = 1; k < 12; ++k)
      spark.line_to(170 + static_cast<float>(k) * 1.2f,
                    y + 0.2f + 0.6f * static_cast<float>((row * 7 + k * 5) % 10) / 10);
    s->stroke_path(std::move(spark), 0.15f, Color::hex(0x5fa8ff));
  }
  s->shadow({140, 46, 40, 5}, Color::rgba(0, 0, 0, 0.6f), 0.4f, 0.6f, 0, 0.3f);
  s->fill_rounded_rect({140, 46, 40, 5}, Color::hex(0x262c33), 0.4f);
  text(*s, 142, 47, "restart requested for svc-20", Color::hex(0xe8eaed));
  return s;
}

}  // namespace bench_scenes
