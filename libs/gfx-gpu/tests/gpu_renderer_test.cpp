// The GPU renderer in a window on the software Vulkan driver under the
// validation layer: scenes read back from the X server against the CPU
// renderer, partial redraws against whole ones byte for byte, the frame's
// skip rules, swapchain recreation, surface loss and the backend's
// refusals.

#include "gfx-gpu/gpu_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "../../gfx/tests/font_support.hpp"
#include "gfx-gpu/backend.hpp"
#include "gfx/image/band_render.hpp"
#include "test_support/pixel_compare.hpp"
#include "vulkan_window_test.hpp"

namespace gpu = gfx::window::gpu;
using gfx::Bitmap;
using gfx::Color;
using gfx::Rect;
using gfx::scene::Item;
using gfx::scene::Scene;

namespace {

constexpr int kW = 192, kH = 128;  // 24 × 8 cells at zoom step 4
constexpr uint32_t kZoom = 4;
const Color kBackground = Color::rgb(0.1f, 0.12f, 0.15f);

using Pixels = std::vector<uint32_t>;
std::shared_ptr<const Scene> shared(Scene s) { return std::make_shared<const Scene>(std::move(s)); }

Scene base() {
  Scene s;
  s.background = kBackground;
  return s;
}

void add_text(Scene& s, float x, float y, std::string t, uint16_t font = 0,
              Color c = Color::rgb(0.9f, 0.9f, 0.8f)) {
  Item::Text item;
  item.text = t;
  item.pos = {x, y};
  item.color = c;
  item.font = font;
  s.items.emplace_back(std::move(item));
}

Bitmap pattern_bitmap(uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = 128;
      p[3] = 255;
    }
  return *Bitmap::rgba(w, h, std::move(px));
}

Bitmap nv12_frame(uint32_t w, uint32_t h) {
  std::vector<uint8_t> luma(size_t{w} * h), chroma(size_t{w} * h / 2);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) luma[size_t{y} * w + x] = static_cast<uint8_t>(16 + (x * 219) / (w - 1));
  for (size_t i = 0; i < chroma.size(); i += 2) {
    chroma[i] = 90;
    chroma[i + 1] = 170;
  }
  return *Bitmap::nv12(w, h, std::move(luma), std::move(chroma), {.video = true});
}

// The CPU renderer's picture of a scene.
Pixels cpu_picture(const Scene& s) {
  Pixels px(size_t{kW} * kH, s.background.to_xrgb());
  gfx::image::bands::render_scene_at_zoom(s, px, kW, kH, kZoom);
  return px;
}

using pixel_compare::Difference;
Difference compare(const Pixels& got, const Pixels& want) {
  return pixel_compare::compare(got, want, kW, kH);
}

class GpuRendererTest : public vulkan_test::ValidatedWindowTest {
 protected:
  void TearDown() override {
    renderers_.clear();
    EXPECT_EQ(validation_log(), "");
    ValidatedWindowTest::TearDown();
  }

  gpu::GpuRenderer* make(SDL_Window* win) {
    auto r = gpu::GpuRenderer::make(handle(win));
    if (!r) {
      ADD_FAILURE() << r.error();
      return nullptr;
    }
    renderers_.push_back(std::move(*r));
    return renderers_.back().get();
  }

  // Reads the window until `done` holds for its pixels (the driver hands
  // frames to the X server on its own thread), or gives the last read after
  // five seconds.
  Pixels await(SDL_Window* win, const std::function<bool(const Pixels&)>& done) {
    Pixels px;
    const uint32_t end = SDL_GetTicks() + 5000;
    do {
      px = read_back(win, kW, kH);
      if (done(px)) break;
      SDL_Delay(2);
    } while (!SDL_TICKS_PASSED(SDL_GetTicks(), end));
    return px;
  }
  Pixels await_equal(SDL_Window* win, const Pixels& want) {
    return await(win, [&](const Pixels& px) { return px == want; });
  }

  std::vector<std::unique_ptr<gpu::GpuRenderer>> renderers_;
};

TEST_F(GpuRendererTest, DrawsScenesAsTheCpuRendererDoes) {
  const Bitmap image = pattern_bitmap(16, 12);
  const Bitmap video = nv12_frame(32, 16);
  gfx::scene::Path star;
  star.move_to(4, 0.5f).line_to(7, 7.5f).line_to(0.5f, 3).line_to(7.5f, 3).line_to(1, 7.5f).close();
  // Edge pixels of rounded shapes differ more than 32: the tessellation's
  // anti-aliasing fringe lies inside the edge, so the outermost pixel row
  // inside the shape is part covered, where the CPU renderer covers it
  // fully. Their limit is the measured difference.
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    int edge_limit = 32;
  };
  const Case cases[] = {
      {"rects",
       [](Scene& s) {
         s.items.emplace_back(Item::FillRect{{1, 1, 8, 3}, Color::rgb(0.8f, 0.2f, 0.1f)});
         s.items.emplace_back(Item::FillRect{{5, 2, 10, 4}, Color::rgba(0.1f, 0.6f, 0.9f, 0.5f)});
       }},
      {"rounded rects",
       [](Scene& s) {
         s.items.emplace_back(Item::FillRect{{2, 1, 12, 5}, Color::rgb(0.3f, 0.7f, 0.3f), 1.0f});
       },
       98},
      {"outlines",
       [](Scene& s) {
         s.items.emplace_back(Item::StrokeRect{{1, 1, 9, 4}, Color::rgb(1, 1, 0)});
         s.items.emplace_back(Item::StrokeRect{{12, 1, 10, 5}, Color::rgb(0, 1, 1), 1.0f});
       },
       146},
      {"cell text", [](Scene& s) { add_text(s, 1, 1, "Hello, GPU {x} 0123"); }},
      {"registered-face text", [](Scene& s) { add_text(s, 1, 2, "Proportional Wg", font_test::sans_id()); }},
      {"image",
       [&](Scene& s) {
         s.items.emplace_back(Item::Image{{2, 1, 8, 3}, image});
       }},
      {"nv12 video",
       [&](Scene& s) {
         s.items.emplace_back(Item::Image{{4, 2, 16, 4}, video});
       }},
      {"shadow",
       [](Scene& s) {
         s.items.emplace_back(
             Item::Shadow{{4, 2, 12, 3}, Color::rgba(0, 0, 0, 0.8f), {0.5f, 0.25f}, 0.5f, 2});
         s.items.emplace_back(Item::FillRect{{4, 2, 12, 3}, Color::rgb(0.9f, 0.9f, 0.9f), 0.5f});
       },
       164},
      {"clip path",
       [&](Scene& s) {
         s.items.emplace_back(Item::PushClipPath{gfx::scene::Path::circle(12, 4, 3.5f)});
         s.items.emplace_back(Item::FillRect{{0, 0, 24, 8}, Color::rgb(0.9f, 0.5f, 0.1f)});
         s.items.emplace_back(Item::PopClip{});
       }},
  };
  SDL_Window* win = open_window(kW, kH);
  ASSERT_NE(win, nullptr);
  gpu::GpuRenderer* r = make(win);
  ASSERT_NE(r, nullptr);
  Difference worst;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s = base();
    c.build(s);
    const Pixels want = cpu_picture(s);
    auto drawn = r->render(shared(std::move(s)), kW, kH, kZoom);
    ASSERT_TRUE(drawn && *drawn) << (drawn ? "" : drawn.error());
    const Pixels got = await(win, [&](const Pixels& px) {
      const Difference d = compare(px, want);
      return d.interior <= 2 && d.any <= c.edge_limit;
    });
    const Difference d = compare(got, want);
    std::cout << "gpu vs cpu, " << c.name << ": interior " << d.interior << ", any " << d.any << "\n";
    EXPECT_LE(d.interior, 2);
    EXPECT_LE(d.any, c.edge_limit);
    worst.interior = std::max(worst.interior, d.interior);
    worst.any = std::max(worst.any, d.any);
  }
  RecordProperty("max_interior_difference", worst.interior);
  RecordProperty("max_difference", worst.any);
}

// A row of labels of which one changes per frame; the frames go round the
// swapchain's images, so each image is brought up to date with the damage
// of the frames it missed.
Scene labels(int frame) {
  Scene s = base();
  s.items.emplace_back(Item::FillRect{{0, 0, 24, 1}, Color::rgb(0.2f, 0.3f, 0.5f)});
  for (int i = 0; i < 4; ++i) {
    const int version = frame / 4 + (i < frame % 4 ? 1 : 0);
    add_text(s, 1, 1.0f + static_cast<float>(i) * 1.5f,
             "row " + std::to_string(i) + " v" + std::to_string(version));
  }
  s.items.emplace_back(Item::StrokeRect{{14, 2, 8, 4}, Color::rgb(0.7f, 0.7f, 0.2f), 1.0f});
  return s;
}

// A changing label in the middle row, with neighbours whose edges, blur,
// fringes and glyphs reach into the region redrawn around it from above,
// below and the sides, and items far from it that a partial frame leaves
// out. The label's digit and face change from frame to frame.
Scene crowded(int frame, const Bitmap& image) {
  Scene s = base();
  const Color amber = Color::rgba(0.9f, 0.6f, 0.1f, 0.9f);
  s.shadow({2, 5.3f, 8, 1.5f}, Color::rgba(0, 0, 0, 0.8f), 0.5f, 1.5f, 0.2f, 0.3f);
  s.fill_rounded_rect({2, 5.3f, 8, 1.5f}, Color::rgb(0.3f, 0.5f, 0.8f), 0.5f);
  s.stroke_rounded_rect({1.5f, 0.4f, 10, 1.55f}, amber, 0.6f);
  gfx::scene::Path wedge;
  wedge.move_to(0.2f, 1.5f).line_to(2.8f, 3.5f).line_to(0.2f, 5.7f).close();
  s.fill_stroke_path(wedge, Color::rgba(0.2f, 0.8f, 0.4f, 0.7f),
                     gfx::scene::Stroke::solid(Color::rgb(0.9f, 0.9f, 0.9f), 0.3f));
  add_text(s, 3, 4.1f, "Wg below", font_test::sans_id());
  s.image({14, 1.6f, 4, 1.2f}, image);
  s.fill_rect({20, 6.5f, 3, 1}, amber);  // far from the label
  s.push_clip({12, 0, 12, 8});
  s.stroke_rounded_rect({11, 2, 12, 3}, amber, 1);
  s.pop_clip();
  // The registered face's glyphs of each new digit are new to the atlas.
  add_text(s, 3, 3, "label " + std::to_string(frame % 5), frame % 2 ? 0 : font_test::sans_id());
  return s;
}

// Runs of changed frames, each scene drawn by a renderer and by a reference
// beside it that draws every frame whole. In the crowded scene a partial
// frame also leaves items out.
TEST_F(GpuRendererTest, ChangedFramesEqualAWholeRedraw) {
  const Bitmap image = pattern_bitmap(16, 12);
  struct Run {
    const char* name;
    std::function<Scene(int)> scene;
    int frames;
    bool leaves_out;
  };
  const Run runs[] = {
      {"labels", labels, 12, false},
      {"crowded", [&](int frame) { return crowded(frame, image); }, 10, true},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    SDL_Window* win = open_window(kW, kH);
    // The reference beside it, not over it.
    SDL_Window* ref_win = SDL_CreateWindow("reference", 400, 300, kW, kH, SDL_WINDOW_SHOWN);
    ASSERT_TRUE(win && ref_win);
    windows_.push_back(ref_win);
    ASSERT_TRUE(wait_for(SDL_WINDOWEVENT_EXPOSED));
    gpu::GpuRenderer* r = make(win);
    gpu::GpuRenderer* ref = make(ref_win);
    ASSERT_TRUE(r && ref);
    bool partial = false;
    for (int frame = 0; frame < run.frames; ++frame) {
      SCOPED_TRACE(frame);
      const auto scene = shared(run.scene(frame));
      ref->resize(kW, kH);  // the reference draws every frame whole
      auto a = ref->render(scene, kW, kH, kZoom);
      auto b = r->render(scene, kW, kH, kZoom);
      ASSERT_TRUE(a && *a && b && *b);
      const VkRect2D area = r->last_area();
      const bool part =
          area.extent.width < static_cast<uint32_t>(kW) || area.extent.height < static_cast<uint32_t>(kH);
      partial |= part;
      if (part && run.leaves_out) {
        EXPECT_LT(r->vertices().size(), ref->vertices().size());
      }
      const Pixels want = await(ref_win, [&](const Pixels& px) { return px != Pixels(px.size(), 0); });
      const Pixels got = await_equal(win, want);
      ASSERT_EQ(got, want);
    }
    EXPECT_TRUE(partial) << "every frame redrew the whole image";
    EXPECT_EQ(r->history().size(), gpu::GpuRenderer::kHistory);
  }
}

TEST_F(GpuRendererTest, SkipsEqualScenesAndRedrawsWholeAfterAResize) {
  SDL_Window* win = open_window(kW, kH);
  ASSERT_NE(win, nullptr);
  gpu::GpuRenderer* r = make(win);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->surface_size(), (gfx::window::PixelSize{kW, kH}));
  const auto scene = shared(labels(0));
  EXPECT_EQ(r->render(scene, kW, kH, kZoom), true);
  EXPECT_EQ(r->render(scene, kW, kH, kZoom), false);
  EXPECT_EQ(r->render(shared(labels(0)), kW, kH, kZoom), false) << "an equal copy";
  EXPECT_EQ(r->frames_drawn(), 1u);

  r->resize(kW, kH);
  EXPECT_EQ(r->render(scene, kW, kH, kZoom), true);
  EXPECT_EQ(r->history().size(), 1u);
  EXPECT_EQ(r->last_area().extent.width, static_cast<uint32_t>(kW));
  EXPECT_EQ(r->last_area().extent.height, static_cast<uint32_t>(kH));
  EXPECT_EQ(std::ranges::count(r->image_frames(), gpu::GpuRenderer::kNever),
            static_cast<long>(r->image_frames().size()) - 1);
}

TEST_F(GpuRendererTest, ARecreatedSwapchainIsDrawnWhole) {
  SDL_Window* win = open_window(kW, kH);
  ASSERT_NE(win, nullptr);
  gpu::GpuRenderer* r = make(win);
  ASSERT_NE(r, nullptr);
  const auto first = shared(labels(0));
  ASSERT_EQ(r->render(first, kW, kH, kZoom), true);

  // Acquisition out of date: nothing drawn, the swapchain is rebuilt by the
  // next render, which draws the new images whole even for the scene last
  // drawn.
  int acquisitions = 0;
  r->set_seam({[&]() -> std::optional<VkResult> {
                 if (acquisitions++ == 0) return VK_ERROR_OUT_OF_DATE_KHR;
                 return std::nullopt;
               },
               nullptr});
  EXPECT_EQ(r->render(shared(labels(1)), kW, kH, kZoom), true);
  EXPECT_EQ(r->frames_drawn(), 1u);
  EXPECT_EQ(r->render(first, kW, kH, kZoom), true);
  EXPECT_EQ(r->frames_drawn(), 2u);
  EXPECT_EQ(r->last_area().extent.width, static_cast<uint32_t>(kW));
  EXPECT_EQ(r->last_area().extent.height, static_cast<uint32_t>(kH));

  // Presentation out of date: the frame counts, the next render rebuilds.
  r->set_seam({nullptr, [](VkResult) { return VK_ERROR_OUT_OF_DATE_KHR; }});
  EXPECT_EQ(r->render(shared(labels(2)), kW, kH, kZoom), true);
  r->set_seam({});
  EXPECT_EQ(r->render(shared(labels(2)), kW, kH, kZoom), true);
  EXPECT_EQ(r->history().size(), 1u) << "the history restarts with the swapchain";
}

TEST_F(GpuRendererTest, ALostSurfaceEndsDrawingWithoutAnError) {
  struct Case {
    const char* name;
    gpu::FrameSeam seam;
  };
  const Case cases[] = {
      {"acquire", {[]() -> std::optional<VkResult> { return VK_ERROR_SURFACE_LOST_KHR; }, nullptr}},
      {"present", {nullptr, [](VkResult) { return VK_ERROR_SURFACE_LOST_KHR; }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SDL_Window* win = open_window(kW, kH);
    ASSERT_NE(win, nullptr);
    gpu::GpuRenderer* r = make(win);
    ASSERT_NE(r, nullptr);
    r->set_seam(c.seam);
    EXPECT_EQ(r->render(shared(labels(0)), kW, kH, kZoom), true);
    EXPECT_TRUE(r->surface_lost());
    EXPECT_EQ(r->render(shared(labels(1)), kW, kH, kZoom), false);
    EXPECT_EQ(r->surface_size(), std::nullopt);
    r->shutdown();
    renderers_.clear();
  }
}

TEST_F(GpuRendererTest, TheBackendRefusesWithoutALoaderOrWithOnlyASoftwareDevice) {
  SDL_Window* win = open_window(kW, kH);
  ASSERT_NE(win, nullptr);
  auto missing = gpu::gpu_backend({.loader_library = "liborvex-missing-vulkan.so.1"})(handle(win));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Failed to load Vulkan entry: ")) << missing.error();

  auto software = gpu::gpu_backend({.software_device = false})(handle(win));
  ASSERT_FALSE(software);
  EXPECT_EQ(software.error(), gpu::kSoftwareOnly);

  auto accepted = gpu::gpu_backend()(handle(win));
  ASSERT_TRUE(accepted) << accepted.error();
}

}  // namespace
