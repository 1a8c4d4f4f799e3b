#pragma once
// The GPU renderer as the window shell sees it. Each render compares the
// scene with the one presented last and draws nothing when they are equal;
// otherwise it keeps the swapchain matching the window, acquires an image,
// brings the glyph atlas and the textures up to date, and redraws only the
// part of the image that is out of date: this frame's damage joined with
// the damage of every frame presented since the image was last drawn (the
// damage history keeps 8 frames; an image older than that, never drawn, or
// of a new swapchain is redrawn whole). A rotated surface always redraws
// whole images.
//
// The work follows the redrawn part: only the items that can reach it are
// tessellated and uploaded (through a cull index kept across frames and
// updated where the scene changed), so the pixels there are those of a
// whole redraw. When the scene differs from the last one only in items
// that are not images and whose glyphs the atlas holds, the atlas and the
// textures are not looked at again.
//
// At the edges: an out-of-date acquisition or presentation rebuilds the
// swapchain on the next render, and the rebuilt swapchain's images are all
// drawn whole (the previous frame is forgotten whenever the swapchain is
// recreated). A lost surface is never an error: from then on every render
// answers false and surface_size none. Device errors come back as the
// frame's text ("acquire image: {}", "submit: {}", "present: {}", ...); the
// state stays as it was at the failing step.
//
// Creation prints "gfx: renderer: gpu (vulkan)" to standard error; with
// GFX_DEBUG_STARTUP set, the start-up timing lines too, and the first frame
// its stage times ("gfx-startup: first render: acquire 0.1ms, ...").
//
// UI thread only; one frame in flight.

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gfx-gpu/backend.hpp"
#include "gfx-gpu/context.hpp"
#include "gfx-gpu/pipeline.hpp"
#include "gfx-gpu/resources.hpp"
#include "gfx-gpu/tessellate.hpp"
#include "gfx/bitmap.hpp"
#include "gfx/font/prop.hpp"
#include "gfx/window/damage.hpp"
#include "gfx/window/renderer.hpp"

namespace gfx::window::gpu {

// A timed stage of the first frame.
struct StageRecord {
  std::string label;
  uint64_t seconds = 0;
  uint32_t nanos = 0;
};
// "<label> <ms with one decimal>ms" per record, in order.
std::vector<std::string> collect_frame_records(std::span<const StageRecord> records);

// The glyphs a scene's text needs, spaces left out, each once in order of
// first appearance: code points of font 0, glyph keys (phase 0) of the
// others.
struct GlyphsNeeded {
  std::vector<char32_t> codepoints;
  std::vector<font::GlyphKey> keys;
};
void collect_glyphs(std::span<const scene::Item> items, GlyphsNeeded& out);

// The distinct bitmaps of the scene's Image items (by id), in order of
// first appearance.
std::vector<Bitmap> scene_bitmaps(const scene::Scene& scene);

// The pixels of a redraw region (cells) at zoom step z: outward to whole
// pixels, NaN and negatives as 0, limited to the extent, at least one pixel
// each way.
VkRect2D region_pixels(const Rect& region, uint32_t zoom, VkExtent2D extent);

// Shrinks a list whose capacity exceeds four times max(peak, 1) to the next
// power of two of `peak` (never below its length).
template <class T>
void trim_list(std::vector<T>& list, size_t peak);

// The times of a frame's steps, in order: "acquire", "atlas+images",
// "tessellate" (with the upload), "record", "submit+present". The start-up
// line counts the tessellation as part of "record".
struct FrameStages {
  struct Stage {
    const char* label = "";
    std::chrono::steady_clock::duration time{};
    bool shown = true;
  };
  std::array<Stage, 6> stages{};
  size_t count = 0;
};

// Where the device's acquire and present results pass, so tests can answer
// for the device. `acquire`, when set and answering a result, is taken
// instead of acquiring (no image is acquired); `present` sees the device's
// present result and answers the one the frame acts on.
struct FrameSeam {
  std::function<std::optional<VkResult>()> acquire;
  std::function<VkResult(VkResult)> present;
};

class GpuRenderer final : public Renderer {
 public:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
  static constexpr size_t kHistory = 8;

  // The renderer of a window; the errors of each creation step.
  static std::expected<std::unique_ptr<GpuRenderer>, std::string> make(
      const std::shared_ptr<WindowHandle>& window, const GpuOptions& options = {});

  GpuRenderer(const GpuRenderer&) = delete;
  GpuRenderer& operator=(const GpuRenderer&) = delete;
  ~GpuRenderer() override;

  std::expected<bool, std::string> render(const SharedScene& scene, uint32_t width, uint32_t height,
                                          uint32_t zoom_step) override;
  void resize(uint32_t width, uint32_t height) override;
  std::optional<PixelSize> surface_size() const override;
  void shutdown() override;

  // Trims the frame lists (see trim_list) on the first call and then at
  // most every 10 seconds; the peaks are raised on every call.
  void trim_scratch(std::chrono::steady_clock::time_point now);

  // What tests look at.
  void set_seam(FrameSeam seam) { seam_ = std::move(seam); }
  const damage::DamageHistory& history() const { return history_; }
  std::span<const uint64_t> image_frames() const { return image_frames_; }
  uint64_t frames_drawn() const { return frames_drawn_; }
  const VkRect2D& last_area() const { return last_area_; }
  bool surface_lost() const { return surface_lost_; }
  bool remembers_frame() const { return previous_.has_value(); }
  context::GpuContext& context() { return *ctx_; }
  const std::vector<tessellate::Vertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const tessellate::TessState& tess() const { return tess_; }
  // The step times of the last frame drawn (or begun).
  const FrameStages& last_stages() const { return stages_; }

 private:
  GpuRenderer() = default;
  void destroy_pipeline();
  std::expected<bool, std::string> recreate(uint32_t width, uint32_t height);
  std::expected<bool, std::string> draw(const SharedScene& scene, uint32_t w, uint32_t h, uint32_t z,
                                        const Rect& viewport, const Rect& damage);
  VkResult acquire(uint32_t& image);
  // Whether the atlas and the textures hold what `scene` needs at zoom step
  // z without looking at all of it: they were brought up to date for the
  // previous frame, and the scene differs from it only in known items that
  // are not images and whose glyphs the atlas holds.
  bool holds_glyphs_and_images(const scene::Scene& scene, uint32_t z);
  // Submits the recorded frame and presents the image ("submit: {}",
  // "present: {}"); out of date and surface lost set their flags.
  std::expected<void, std::string> submit_and_present(uint32_t image);

  std::unique_ptr<context::GpuContext> ctx_;
  std::shared_ptr<WindowHandle> window_;
  bool debug_startup_ = false;
  VkRenderPass render_pass_ = VK_NULL_HANDLE;
  VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  DescriptorSet descriptors_;
  std::vector<VkFramebuffer> framebuffers_;
  renderer::DeviceRefs dev_;
  std::optional<renderer::GpuResources> res_;

  damage::DamageHistory history_;
  std::vector<uint64_t> image_frames_;
  std::vector<tessellate::Vertex> vertices_;
  std::vector<uint32_t> indices_;
  tessellate::TessState tess_;
  GlyphsNeeded glyphs_;
  // What the last frame's diff named, the cull index of `indexed_`, and the
  // scene whose glyphs and images the atlas and textures hold in full.
  damage::ChangedItems changed_;
  scene::resolve::CullIndex cull_index_;
  SharedScene indexed_;
  SharedScene synced_;
  FrameStages stages_;
  PixelSize requested_;
  std::optional<damage::PreviousFrame> previous_;
  uint64_t frames_drawn_ = 0;
  bool recreate_ = false;
  bool surface_lost_ = false;
  uint8_t transform_checks_ = 0;
  VkRect2D last_area_{};
  FrameSeam seam_;

  // Trimming.
  size_t vertex_peak_ = 0, index_peak_ = 0, batch_peak_ = 0, clip_peak_ = 0, contour_peak_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_trim_;
};

}  // namespace gfx::window::gpu

// ---- Template definitions ----

#include <bit>

template <class T>
void gfx::window::gpu::trim_list(std::vector<T>& list, size_t peak) {
  const size_t p = std::max<size_t>(peak, 1);
  // Shrink only when the capacity exceeds 4p (4p cannot overflow once
  // p <= capacity / 4).
  if (p > list.capacity() / 4 || list.capacity() == 4 * p) return;
  const size_t target = std::max(std::bit_ceil(p), list.size());
  std::vector<T> smaller;
  smaller.reserve(target);
  smaller.insert(smaller.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  list.swap(smaller);
}
