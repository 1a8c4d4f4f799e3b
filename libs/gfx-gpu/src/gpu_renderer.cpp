/*
 * Draws scenes into a window through Vulkan and redraws only what changed where it can.
 * GpuRenderer::make builds context, pipeline and resources; after that each render call decides
 * whether a frame is needed, rebuilds the swapchain if recreate_ is set, works out the damage
 * against previous_ and hands over to draw. draw acquires an image, widens the damage by what that
 * image missed, brings glyphs, textures and geometry up to date, then records, submits and
 * presents. previous_, indexed_ and synced_ name the scenes that the last frame, the cull index
 * and the atlas stand for, and comparing them decides between an incremental and a full update.
 * Once surface_lost_ is set, render does nothing more.
 */
#include "gfx-gpu/gpu_renderer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "broken.hpp"
#include "text/utf8.hpp"

namespace gfx::window::gpu {

using Clock = std::chrono::steady_clock;

namespace {

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Compares contents, for the case where an equal scene arrives as a new object. The cheap
// background test comes before the walk over the items.
bool same_scene(const scene::Scene& a, const scene::Scene& b) {
  const Color &x = a.background, &y = b.background;
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a && a.items == b.items;
}

// The stage clock of a frame: each mark records the time since the previous
// one into the frame's stage times.
class StageClock {
 public:
  // Empties the caller's stage list, so the stages of a previous frame do not linger, and starts
  // timing at once.
  explicit StageClock(FrameStages& stages) : stages_(stages), start_(Clock::now()) { stages_ = {}; }
  // A stage that is not `shown` in the start-up line counts there as part
  // of the next one.
  void mark(const char* label, bool shown = true) {
    const Clock::time_point now = Clock::now();
    // With the table full the stage is dropped, but the clock still moves on, so a later mark does
    // not take in its time.
    if (stages_.count < stages_.stages.size()) stages_.stages[stages_.count++] = {label, now - start_, shown};
    start_ = now;
  }
  // "gfx-startup: first render: acquire 0.1ms, ..."
  void print() const {
    std::vector<StageRecord> records;
    Clock::duration carried{};
    for (size_t i = 0; i < stages_.count; ++i) {
      const FrameStages::Stage& stage = stages_.stages[i];
      // Time of hidden stages is carried into the next shown one: a hidden "tessellate" of 2.0 ms
      // followed by a "record" of 0.5 ms prints as "record 2.5ms". A hidden stage at the very end
      // would not be printed.
      carried += stage.time;
      if (!stage.shown) continue;
      // Split into whole seconds and the rest: 1'500'000'000 ns becomes 1 s and 500'000'000 ns.
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(carried).count();
      records.push_back({stage.label, static_cast<uint64_t>(ns / 1'000'000'000),
                         static_cast<uint32_t>(ns % 1'000'000'000)});
      carried = {};
    }
    std::string line = "gfx-startup: first render: ";
    const std::vector<std::string> texts = collect_frame_records(records);
    for (size_t i = 0; i < texts.size(); ++i) line += (i ? ", " : "") + texts[i];
    line += '\n';
    std::fputs(line.c_str(), stderr);
  }

 private:
  FrameStages& stages_;
  Clock::time_point start_;
};

}  // namespace

// Turns records into texts such as "acquire 0.1ms", one per record in the same order. A record of
// 1 s and 500'000'000 ns gives "1500.0ms".
std::vector<std::string> collect_frame_records(std::span<const StageRecord> records) {
  std::vector<std::string> out;
  out.reserve(records.size());
  for (const StageRecord& r : records) {
    const float ms = (static_cast<float>(r.seconds) + static_cast<float>(r.nanos) / 1e9f) * 1000.0f;
    out.push_back(fmt::format("{} {:.1f}ms", r.label, ms));
  }
  return out;
}

namespace {

// Calls `codepoint` for each character of a font 0 text item and `key` for
// each glyph key of another font's, spaces left out.
template <class Codepoint, class Key>
void for_each_glyph(const scene::Item& item, Codepoint&& codepoint, Key&& key) {
  const auto* t = item.get_if<scene::Item::Text>();
  if (!t) return;
  // The same for the whole item, so it is computed once and not per character.
  const uint16_t size_key = font::prop::size_key(t->size);
  ::text::for_each(t->text.view(), [&](char32_t c) {
    if (c == U' ') return;
    // Font 0 is looked up by character alone, so size, bold and italic play no part in its entry.
    // Other fonts need all of them in the key, and the same letter in two sizes is two glyphs.
    if (t->font == 0) {
      codepoint(c);
      return;
    }
    key(font::GlyphKey{static_cast<uint32_t>(c), static_cast<uint8_t>(t->bold),
                       static_cast<uint8_t>(t->italic), t->font, size_key, 0});
  });
}

}  // namespace

// Lists what the atlas must hold for these items, without duplicates and in order of first
// appearance: "abba c" in font 0 gives a, b, c. The sets only filter, while the lists keep the
// order. `out` is emptied first, so the same object can serve frame after frame.
void collect_glyphs(std::span<const scene::Item> items, GlyphsNeeded& out) {
  out.codepoints.clear();
  out.keys.clear();
  std::unordered_set<char32_t> codepoints;
  std::unordered_set<font::GlyphKey, font::GlyphKeyHash> keys;
  for (const scene::Item& item : items)
    for_each_glyph(
        item,
        [&](char32_t c) {
          if (codepoints.insert(c).second) out.codepoints.push_back(c);
        },
        [&](const font::GlyphKey& key) {
          if (keys.insert(key).second) out.keys.push_back(key);
        });
}

// Bitmaps are told apart by id, so two items showing the same one give a single entry, placed
// where it first appears.
std::vector<Bitmap> scene_bitmaps(const scene::Scene& scene) {
  std::vector<Bitmap> out;
  std::unordered_set<uint64_t> ids;
  for (const scene::Item& item : scene.items)
    if (const auto* image = item.get_if<scene::Item::Image>(); image && ids.insert(image->bitmap.id()).second)
      out.push_back(image->bitmap);
  return out;
}

// A unit of the scene is 2 x zoom pixels wide and 4 x zoom high. At zoom 2, the region x 1.2, y
// 0.5, w 3, h 1 spans 4.8 to 16.8 across and 4 to 12 down, which gives offset (4, 4) and size 13x8
// inside a large enough extent.
VkRect2D region_pixels(const Rect& region, uint32_t zoom, VkExtent2D extent) {
  const float sx = 2.0f * static_cast<float>(zoom), sy = 4.0f * static_cast<float>(zoom);
  // NaN and negatives to 0, then limited to `hi`.
  const auto side = [](float v, uint32_t hi) -> uint32_t {
    // Written as a negation because any comparison with NaN is false, so NaN lands here too.
    if (!(v > 0)) return 0;
    // The limit is tested before the cast, as converting a float beyond the range of uint32_t is
    // undefined.
    if (!(v < static_cast<float>(hi))) return hi;
    return static_cast<uint32_t>(v);
  };
  // Starts are rounded down and ends up, so a pixel that the region only touches is included.
  // Otherwise its edge would keep old content.
  uint32_t x0 = side(std::floor(region.x * sx), extent.width);
  uint32_t y0 = side(std::floor(region.y * sy), extent.height);
  const uint32_t x1 = side(std::ceil((region.x + region.w) * sx), extent.width);
  const uint32_t y1 = side(std::ceil((region.y + region.h) * sy), extent.height);
  // At least one pixel each way, and that pixel inside the extent.
  x0 = std::min(x0, extent.width > 0 ? extent.width - 1 : 0);
  y0 = std::min(y0, extent.height > 0 ? extent.height - 1 : 0);
  // A region wholly below a 100 pixel high extent has y0 pulled back to 99 and y1 limited to 100,
  // so it ends up as the last row and not as an empty rectangle.
  return {{static_cast<int32_t>(x0), static_cast<int32_t>(y0)},
          {std::max<uint32_t>(x1 > x0 ? x1 - x0 : 0, 1), std::max<uint32_t>(y1 > y0 ? y1 - y0 : 0, 1)}};
}

// An error return drops `r`, whose destructor goes through shutdown, so each object is stored in
// its member before the next step can fail.
std::expected<std::unique_ptr<GpuRenderer>, std::string> GpuRenderer::make(
    const std::shared_ptr<WindowHandle>& window, const GpuOptions& options) {
  std::unique_ptr<GpuRenderer> r(new GpuRenderer());
  r->debug_startup_ = std::getenv("GFX_DEBUG_STARTUP") != nullptr;
  auto ctx = context::GpuContext::make(*window, options.loader_library);
  if (!ctx) return std::unexpected(std::move(ctx.error()));
  r->ctx_ = std::move(*ctx);
  // Tested before any pipeline work. The caller can recognise this refusal by its fixed text, and
  // options.software_device lifts it.
  if (!options.software_device && context::software_only(r->ctx_->presentable_types()))
    return std::unexpected(std::string(kSoftwareOnly));
  const Clock::time_point pipeline_start = Clock::now();
  const vk::DeviceFns& fns = r->ctx_->device_fns();
  const VkDevice device = r->ctx_->device();

  auto pass = create_render_pass(fns, device, r->ctx_->format());
  if (!pass) return std::unexpected(pass.error());
  r->render_pass_ = *pass;
  auto set_layout = create_descriptor_set_layout(fns, device);
  if (!set_layout) return std::unexpected(set_layout.error());
  r->set_layout_ = *set_layout;
  auto layout = create_pipeline_layout(fns, device, r->set_layout_);
  if (!layout) return std::unexpected(layout.error());
  r->pipeline_layout_ = *layout;
  auto pipeline = create_graphics_pipelines(fns, device, r->pipeline_layout_, r->render_pass_);
  if (!pipeline) return std::unexpected(pipeline.error());
  r->pipeline_ = *pipeline;
  const VkExtent2D extent = r->ctx_->extent();
  auto framebuffers =
      create_framebuffers(fns, device, r->render_pass_, r->ctx_->image_views(), extent.width, extent.height);
  if (!framebuffers) return std::unexpected(framebuffers.error());
  r->framebuffers_ = std::move(*framebuffers);
  auto set = allocate_descriptor_sets(fns, device, r->set_layout_);
  if (!set) return std::unexpected(set.error());
  r->descriptors_ = *set;

  const Clock::time_point resources_start = Clock::now();
  r->dev_.device = device;
  // A pointer into the context's own table, so dev_ is usable only while ctx_ lives. That is why
  // the resources are destroyed before the context.
  r->dev_.fns = &fns;
  r->ctx_->instance_fns().vkGetPhysicalDeviceMemoryProperties(r->ctx_->physical_device(), &r->dev_.memory);
  r->dev_.pool = r->ctx_->command_pool();
  r->dev_.queue = r->ctx_->queue();
  r->dev_.descriptor_set = r->descriptors_.set;
  auto res = renderer::GpuResources::make(r->dev_);
  if (!res) return std::unexpected(res.error());
  r->res_ = std::move(*res);
  if (r->debug_startup_)
    std::fputs(
        fmt::format("gfx-startup: gpu pipeline +{:.1f}ms, renderer +{:.1f}ms\n",
                    ms_between(pipeline_start, resources_start), ms_between(resources_start, Clock::now()))
            .c_str(),
        stderr);

  // No image has been drawn yet, so the first frame on each one covers the full area.
  r->image_frames_.assign(r->ctx_->images().size(), kNever);
  r->window_ = window;
  std::fputs("gfx: renderer: gpu (vulkan)\n", stderr);
  return r;
}

// The resources need the device for their release, so the context goes last, and explicitly here,
// before the other members are destroyed.
GpuRenderer::~GpuRenderer() {
  shutdown();
  ctx_.reset();
}

// Needs an idle device, which the caller has to ensure. The context itself stays alive. Handles
// are nulled afterwards, so a second shutdown skips them and render sees from pipeline_ that there
// is nothing to draw with.
void GpuRenderer::destroy_pipeline() {
  const vk::DeviceFns& fns = ctx_->device_fns();
  const VkDevice device = ctx_->device();
  if (res_) {
    res_->destroy(dev_);
    res_.reset();
  }
  destroy_framebuffers(fns, device, framebuffers_);
  if (pipeline_) fns.vkDestroyPipeline(device, pipeline_, nullptr);
  if (pipeline_layout_) fns.vkDestroyPipelineLayout(device, pipeline_layout_, nullptr);
  if (set_layout_) fns.vkDestroyDescriptorSetLayout(device, set_layout_, nullptr);
  // Destroying the pool frees the descriptor set with it.
  if (descriptors_.pool) fns.vkDestroyDescriptorPool(device, descriptors_.pool, nullptr);
  if (render_pass_) fns.vkDestroyRenderPass(device, render_pass_, nullptr);
  pipeline_ = VK_NULL_HANDLE;
  pipeline_layout_ = VK_NULL_HANDLE;
  set_layout_ = VK_NULL_HANDLE;
  descriptors_ = {};
  render_pass_ = VK_NULL_HANDLE;
}

// May be called ahead of the destructor, which calls it again. Besides the GPU objects it lets go
// of the scenes held for comparison.
void GpuRenderer::shutdown() {
  if (!ctx_) return;
  (void)ctx_->device_fns().vkDeviceWaitIdle(ctx_->device());
  destroy_pipeline();
  previous_.reset();
  indexed_.reset();
  synced_.reset();
}

// The size given here is ignored, because render receives the current one with each frame.
// Clearing previous_ keeps render from skipping an unchanged scene, and the zeroed counter starts
// a new round of transform checks.
void GpuRenderer::resize(uint32_t, uint32_t) {
  recreate_ = true;
  previous_.reset();
  transform_checks_ = 0;
}

// Answers in window orientation, the reverse of the swap in choose_extent: images of 1920x1080
// under a quarter turn give 1080x1920.
std::optional<PixelSize> GpuRenderer::surface_size() const {
  if (surface_lost_ || !ctx_) return std::nullopt;
  VkSurfaceCapabilitiesKHR caps{};
  if (ctx_->surface_fns().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(ctx_->physical_device(), ctx_->surface(),
                                                                    &caps) != VK_SUCCESS)
    return std::nullopt;
  const VkExtent2D e = caps.currentExtent;
  // Zero sides and the "swapchain decides" value carry no usable size, so they count as unknown.
  if (e.width == 0 || e.width == 0xFFFFFFFFu || e.height == 0) return std::nullopt;
  if (context::rotated(ctx_->pre_transform())) return PixelSize{e.height, e.width};
  return PixelSize{e.width, e.height};
}

// True means rebuilt, false that the surface is lost, and an error stands for any other failure.
std::expected<bool, std::string> GpuRenderer::recreate(uint32_t width, uint32_t height) {
  // Kept even if the surface grants another size, so that render can tell a size already asked for
  // from a new one.
  requested_ = {width, height};
  transform_checks_ = 0;
  // Errors arrive here as text only, so a lost surface is recognised by the result name in it.
  // Changing how failed words its messages would affect this test.
  const auto lost = [&](const std::string& error) {
    if (error.find("SURFACE_LOST") == std::string::npos) return false;
    surface_lost_ = true;
    previous_.reset();
    return true;
  };
  if (auto ok = ctx_->recreate_swapchain(width, height); !ok) {
    if (lost(ok.error())) return false;
    return std::unexpected(std::move(ok.error()));
  }
  const vk::DeviceFns& fns = ctx_->device_fns();
  destroy_framebuffers(fns, ctx_->device(), framebuffers_);
  const VkExtent2D extent = ctx_->extent();
  auto framebuffers = create_framebuffers(fns, ctx_->device(), render_pass_, ctx_->image_views(),
                                          extent.width, extent.height);
  if (!framebuffers) {
    if (lost(framebuffers.error())) return false;
    return std::unexpected(std::move(framebuffers.error()));
  }
  framebuffers_ = std::move(*framebuffers);
  // Frame numbers and damage describe the old images. Kept, they would let a new image pass for
  // partly up to date.
  history_.clear();
  image_frames_.assign(ctx_->images().size(), kNever);
  // Cleared only after everything has succeeded, so an attempt that ended early is repeated by the
  // next render.
  recreate_ = false;
  // The new images hold nothing yet: whatever the scene, draw them whole.
  previous_.reset();
  return true;
}

// False means that nothing was drawn, because there was no need or no surface. `w` and `h` are
// pixels in window orientation, and `z` is the zoom, which has to be at least 1 as it divides
// below.
std::expected<bool, std::string> GpuRenderer::render(const SharedScene& scene, uint32_t w, uint32_t h,
                                                     uint32_t z) {
  if (surface_lost_ || !pipeline_ || !scene) return false;
  if (!recreate_) {
    // The pointer comparison settles the usual case of the same scene object, and the contents are
    // compared only if it fails.
    if (previous_ && previous_->width == w && previous_->height == h && previous_->zoom == z &&
        (previous_->scene == scene || same_scene(*previous_->scene, *scene)))
      return false;
    // Counts from 0 to 29, so after a resize or rebuild the transform is confirmed 30 times and
    // then no longer queried. This catches a turn that the surface reports a little late. A failed
    // query does not count.
    if (transform_checks_ <= 29) {
      VkSurfaceCapabilitiesKHR caps{};
      if (ctx_->surface_fns().vkGetPhysicalDeviceSurfaceCapabilitiesKHR(
              ctx_->physical_device(), ctx_->surface(), &caps) == VK_SUCCESS) {
        // Compares what would be chosen now with what was chosen, not the raw current transform.
        // On a surface that keeps offering identity, a turn therefore causes no rebuild.
        if (context::choose_pre_transform(caps) != ctx_->pre_transform()) {
          recreate_ = true;
          previous_.reset();
          transform_checks_ = 0;
        } else {
          ++transform_checks_;
        }
      }
    }
  }
  if (!recreate_) {
    const VkExtent2D e = ctx_->extent();
    const bool turned = context::rotated(ctx_->pre_transform());
    const VkExtent2D expected = turned ? VkExtent2D{h, w} : VkExtent2D{w, h};
    // Without the second test, a surface that clamps would rebuild for every frame: asked for
    // 50x50 but held at 100x100, the extent never matches, yet requested_ shows that this size has
    // been tried.
    if ((e.width != expected.width || e.height != expected.height) && !(requested_ == PixelSize{w, h})) {
      recreate_ = true;
      previous_.reset();
    }
  }
  if (recreate_) {
    auto ok = recreate(w, h);
    if (!ok || !*ok) return ok;
  }
  const float zf = static_cast<float>(z);
  // The window in scene units: 800x600 pixels at zoom 1 are 400 by 150.
  const Rect viewport{0, 0, static_cast<float>(w) / (2.0f * zf), static_cast<float>(h) / (4.0f * zf)};
  // Also fills changed_, which draw and holds_glyphs_and_images read, so it has to run before them
  // for each frame.
  const damage::Damage d = damage::frame_damage(previous_, scene, w, h, z, viewport, &changed_);
  if (d.is_none()) return false;
  // Damage that is neither none nor a rectangle means the whole viewport.
  return draw(scene, w, h, z, viewport, d.is_rect() ? d.rect : viewport);
}

// Tells whether atlas and textures already serve the new scene, by looking only at the items that
// changed. That holds only if they were in step with the previous scene at the same zoom, which
// the first test demands.
bool GpuRenderer::holds_glyphs_and_images(const scene::Scene& scene, uint32_t z) {
  if (!synced_ || !previous_ || synced_ != previous_->scene || !changed_.known || z != res_->text.scale)
    return false;
  const std::span<const scene::Item> before = previous_->scene->items;
  // The position indexes both lists. An image on either side, whether appearing, replaced or
  // leaving, calls for the full sync.
  for (const size_t p : changed_.positions)
    if (scene.items[p].kind() == scene::Item::Kind::Image || before[p].kind() == scene::Item::Kind::Image)
      return false;
  // After the first missing glyph the lookups stop, although the walk itself goes on.
  bool held = true;
  for (const size_t p : changed_.positions)
    for_each_glyph(
        scene.items[p], [&](char32_t c) { held = held && res_->text.cells.cell_of(c).has_value(); },
        [&](const font::GlyphKey& key) { held = held && !renderer::texture::is_new_glyph(res_->text, key); });
  return held;
}

// An answer from the seam replaces the Vulkan call and leaves `image` untouched, so draw goes on
// with its initial 0. The real call signals image_available, which the submit waits for.
VkResult GpuRenderer::acquire(uint32_t& image) {
  if (seam_.acquire)
    if (std::optional<VkResult> answer = seam_.acquire()) return *answer;
  return ctx_->swapchain_fns().vkAcquireNextImageKHR(ctx_->device(), ctx_->swapchain(), UINT64_MAX,
                                                     ctx_->image_available(), VK_NULL_HANDLE, &image);
}

// `damage` is what changed since the previous frame, in scene units. The area really drawn can be
// larger, since the acquired image may be several frames old. An out-of-date or lost surface at
// the acquire returns true without a frame.
std::expected<bool, std::string> GpuRenderer::draw(const SharedScene& scene, uint32_t w, uint32_t h,
                                                   uint32_t z, const Rect& viewport, const Rect& damage) {
  const vk::DeviceFns& fns = ctx_->device_fns();
  const VkDevice device = ctx_->device();
  StageClock stages(stages_);
  // The command buffer, the uniform block and the geometry exist once and are reused, so the GPU
  // has to be done with the last frame before anything is written.
  const VkFence fence = ctx_->in_flight();
  (void)fns.vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);

  uint32_t image = 0;
  switch (const VkResult r = acquire(image)) {
    case VK_SUCCESS:
    // A suboptimal swapchain has still delivered an image, so the frame goes ahead.
    case VK_SUBOPTIMAL_KHR:
      break;
    case VK_ERROR_OUT_OF_DATE_KHR:
      recreate_ = true;
      return true;
    case VK_ERROR_SURFACE_LOST_KHR:
      surface_lost_ = true;
      previous_.reset();
      return true;
    default:
      return std::unexpected(vk::failed("acquire image", r));
  }
  if (image >= framebuffers_.size()) broken("gpu: acquired image without a framebuffer");
  // Reset only once an image is in hand. Done earlier, the returns in the switch would leave the
  // fence unsignalled with no submit to signal it, and the next wait would never end.
  if (VkResult r = fns.vkResetFences(device, 1, &fence); r != VK_SUCCESS)
    return std::unexpected(vk::failed("reset fences", r));
  stages.mark("acquire");

  Rect region = viewport;
  if (image < image_frames_.size() && image_frames_[image] != kNever) {
    // If this image was last drawn as frame 5 and frame 8 is now due, it lacks the changes of
    // frames 6 and 7, and these are joined with the current damage. Where the history cannot give
    // a rectangle, the whole viewport is drawn.
    const damage::Damage missed = damage::damage_since(history_, image_frames_[image]);
    region = missed.is_none()   ? damage
             : missed.is_rect() ? damage::union_rect(missed.rect, damage)
                                : viewport;
  }
  const VkExtent2D extent = ctx_->extent();
  // region_pixels computes upright coordinates, so under any other transform the full extent is
  // drawn.
  const VkRect2D area = region == viewport || ctx_->pre_transform() != VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                            ? VkRect2D{{0, 0}, extent}
                            : region_pixels(region, z, extent);

  // The cull index follows the scene: updated where the diff names the
  // changed items of the scene it describes, built anew otherwise.
  if (changed_.known && previous_ && indexed_ == previous_->scene) {
    cull_index_.update(scene->items, changed_.positions);
  } else {
    cull_index_.rebuild(scene->items);
  }
  // If a later step fails, this scene differs from previous_ in the next frame, and the index is
  // then built anew.
  indexed_ = scene;

  if (!holds_glyphs_and_images(*scene, z)) {
    // Cleared before the updates, so that a failure between here and the end leaves the atlas
    // marked as out of step and the next frame does the full pass.
    synced_.reset();
    collect_glyphs(scene->items, glyphs_);
    if (auto ok = renderer::update_text_atlas(*res_, dev_, z, glyphs_.codepoints, glyphs_.keys); !ok)
      return std::unexpected(std::move(ok.error()));
    if (auto ok = renderer::sync_scene_images(*res_, dev_, scene_bitmaps(*scene)); !ok)
      return std::unexpected(std::move(ok.error()));
    // Past the atlas's caps some glyphs stay out: every frame then asks again.
    if (renderer::texture::collect_new_codepoints(res_->text, glyphs_.codepoints).empty() &&
        renderer::texture::collect_glyph_keys(res_->text, glyphs_.keys).empty())
      synced_ = scene;
  } else {
    synced_ = scene;
  }
  stages.mark("atlas+images");

  tessellate::VideoPlacement video;
  if (res_->video) {
    const renderer::GpuTexture& t = res_->video->textures.texture;
    const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
    // Inset by half a texel, to the centres of the outermost texels, so that filtering does not
    // reach past the edge. At a width of 1920, u runs from 0.5/1920 to 1919.5/1920.
    video.uv0 = {0.5f / tw, 0.5f / th};
    video.uv1 = {(tw - 0.5f) / tw, (th - 0.5f) / th};
    video.image_id = res_->video->id;
    video.kind =
        res_->video->textures.nv12() ? tessellate::VideoPlacement::kNv12 : tessellate::VideoPlacement::kRgba;
  }
  // A partial frame tessellates only what can reach its area; the scissors
  // keep every pixel outside the area as it was.
  const bool whole = area.offset.x == 0 && area.offset.y == 0 && area.extent.width == extent.width &&
                     area.extent.height == extent.height;
  if (whole) {
    tessellate::tessellate_scene(scene->items, static_cast<float>(w), static_cast<float>(h), z, res_->text,
                                 res_->lookup, video, vertices_, indices_, tess_);
  } else {
    const tessellate::DrawArea part{
        {static_cast<float>(area.offset.x), static_cast<float>(area.offset.y),
         static_cast<float>(area.extent.width), static_cast<float>(area.extent.height)},
        &cull_index_};
    tessellate::tessellate_scene(scene->items, static_cast<float>(w), static_cast<float>(h), z, res_->text,
                                 res_->lookup, video, vertices_, indices_, tess_, part);
  }
  if (auto ok = renderer::upload_geometry(*res_, dev_, std::as_bytes(std::span(vertices_)), indices_); !ok)
    return std::unexpected(std::move(ok.error()));
  // Comes after the upload, but the index count and the batches are still read below, so trimming
  // may only give back spare capacity. The peaks passed are at least the current sizes.
  trim_scratch(Clock::now());
  stages.mark("tessellate", false);

  const tessellate::Ubo ubo = uniform_block(ctx_->pre_transform(), extent, w, h);
  std::memcpy(res_->uniform_mapped, &ubo, sizeof ubo);

  FrameRecording rec;
  rec.render_pass = render_pass_;
  rec.framebuffer = framebuffers_[image];
  rec.pipeline = pipeline_;
  rec.layout = pipeline_layout_;
  rec.set = descriptors_.set;
  rec.vertices = res_->vertex.buffer;
  rec.indices = res_->index.buffer;
  rec.extent = extent;
  rec.area = area;
  rec.background = scene->background;
  rec.index_count = indices_.size();
  rec.batches = tess_.batches;
  if (auto ok = record_frame(fns, ctx_->command_buffer(), rec); !ok)
    return std::unexpected(std::move(ok.error()));
  last_area_ = area;
  stages.mark("record");

  if (auto ok = submit_and_present(image); !ok) return std::unexpected(std::move(ok.error()));
  stages.mark("submit+present");
  if (frames_drawn_ == 0 && debug_startup_) stages.print();

  ++frames_drawn_;
  // The damage is stored and not the wider region: what this image had to catch up on is no news
  // to the others, which compare with their own last frame.
  history_.push(frames_drawn_, damage);
  image_frames_[image] = frames_drawn_;
  previous_ = damage::PreviousFrame{scene, w, h, z};
  return true;
}

// Chains the GPU work: the submit waits for the acquired image and signals the image's own
// semaphore, and the present waits for that one. `image` must come from a successful acquire.
std::expected<void, std::string> GpuRenderer::submit_and_present(uint32_t image) {
  // Only the writing of colour has to wait for the image, so vertex work can start earlier.
  const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  const VkSemaphore wait = ctx_->image_available();
  const VkSemaphore signal = ctx_->render_finished()[image];
  const VkCommandBuffer cmd = ctx_->command_buffer();
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.waitSemaphoreCount = 1;
  submit.pWaitSemaphores = &wait;
  submit.pWaitDstStageMask = &stage;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &cmd;
  submit.signalSemaphoreCount = 1;
  submit.pSignalSemaphores = &signal;
  // The fence is signalled when this work completes, and the next draw waits for it.
  if (VkResult r = ctx_->device_fns().vkQueueSubmit(ctx_->queue(), 1, &submit, ctx_->in_flight());
      r != VK_SUCCESS)
    return std::unexpected(vk::failed("submit", r));
  const VkSwapchainKHR swapchain = ctx_->swapchain();
  VkPresentInfoKHR present{};
  present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  present.waitSemaphoreCount = 1;
  present.pWaitSemaphores = &signal;
  present.swapchainCount = 1;
  present.pSwapchains = &swapchain;
  present.pImageIndices = &image;
  VkResult r = ctx_->swapchain_fns().vkQueuePresentKHR(ctx_->queue(), &present);
  // Unlike in acquire, the real call has been made by now, and the seam can only change its
  // result.
  if (seam_.present) r = seam_.present(r);
  switch (r) {
    case VK_SUCCESS:
    case VK_SUBOPTIMAL_KHR:
      return {};
    case VK_ERROR_OUT_OF_DATE_KHR:
      // The frame still counts as drawn, and the next render rebuilds the swapchain first.
      recreate_ = true;
      return {};
    case VK_ERROR_SURFACE_LOST_KHR:
      surface_lost_ = true;
      return {};
    default:
      return std::unexpected(vk::failed("present", r));
  }
}

// Gives back scratch memory after a burst. Peaks are gathered on every call, but trimming happens
// at most once in 10 seconds, and on the first call at once. One large frame in that time
// therefore keeps its capacity until the following round.
void GpuRenderer::trim_scratch(Clock::time_point now) {
  vertex_peak_ = std::max(vertex_peak_, vertices_.size());
  index_peak_ = std::max(index_peak_, indices_.size());
  batch_peak_ = std::max(batch_peak_, tess_.batches.size());
  clip_peak_ = std::max(clip_peak_, tess_.clips.size());
  contour_peak_ = std::max(contour_peak_, tess_.polygon.points().size());
  if (last_trim_ && now - *last_trim_ < std::chrono::seconds(10)) return;
  trim_list(vertices_, vertex_peak_);
  trim_list(indices_, index_peak_);
  trim_list(tess_.batches, batch_peak_);
  trim_list(tess_.clips, clip_peak_);
  // At least 1, so that a peak of 0 does not make every capacity look too large.
  const size_t contour_floor = std::max<size_t>(contour_peak_, 1);
  // Dropped above four times the peak: with a peak of 10, a capacity of 40 stays and 41 goes. The
  // second test is needed because the integer division gives 10 for both.
  if (tess_.polygon.point_capacity() / 4 >= contour_floor &&
      tess_.polygon.point_capacity() != 4 * contour_floor)
    tess_.polygon = scene::Contours{};
  // The next period starts from the current sizes, so an old peak does not hold memory for ever.
  vertex_peak_ = vertices_.size();
  index_peak_ = indices_.size();
  batch_peak_ = tess_.batches.size();
  clip_peak_ = tess_.clips.size();
  contour_peak_ = tess_.polygon.points().size();
  last_trim_ = now;
}

}  // namespace gfx::window::gpu
