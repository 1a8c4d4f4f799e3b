#pragma once
// The drawing machinery of the GPU renderer: the render pass, the descriptor
// set layout and its one set, the graphics pipeline of the two quad
// programs, the framebuffers, and the recording of one frame's command
// buffer from its draw batches.
//
// The render pass clears and stores only its render area (load CLEAR, store
// STORE, PRESENT_SRC_KHR before and after), so a frame may redraw part of a
// swapchain image and keep the rest. One pipeline (alpha blending, viewport
// and scissor dynamic, no culling, no depth) and one descriptor set serve
// the whole frame; batches change only the scissor.
//
// At the edges: a batch of no indices, or whose scissor comes out empty
// after cutting to the frame rectangle, records nothing; scissor corners
// that are NaN count as 0. A frame of no indices still begins and ends the
// render pass, so its render area is cleared to the background.
//
// Creation errors are the step's text with the Vulkan result's text
// ("Failed to create render pass: {}", "Failed to create framebuffer: {}",
// ...); what a failing step made is released before it returns.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx-gpu/tessellate.hpp"
#include "gfx-gpu/vk.hpp"
#include "gfx/color.hpp"
#include "gfx/geom.hpp"

namespace gfx::window::gpu {

// "<what>: <result text>" for a failed pipeline step.
std::string pipeline_error(std::string_view what, VkResult result);

// One colour attachment of `format`, cleared and stored over the render
// area, PRESENT_SRC_KHR before and after.
std::expected<VkRenderPass, std::string> create_render_pass(const vk::DeviceFns& fns, VkDevice device,
                                                            VkFormat format);
// Binding 0 the uniform block (vertex), 1 to 5 combined image samplers
// (fragment).
std::expected<VkDescriptorSetLayout, std::string> create_descriptor_set_layout(const vk::DeviceFns& fns,
                                                                               VkDevice device);
std::expected<VkPipelineLayout, std::string> create_pipeline_layout(const vk::DeviceFns& fns, VkDevice device,
                                                                    VkDescriptorSetLayout set_layout);
// The quad pipeline; its shader modules are made and destroyed here
// ("Failed to create shader module: {}", "Failed to create graphics
// pipeline: {}").
std::expected<VkPipeline, std::string> create_graphics_pipelines(const vk::DeviceFns& fns, VkDevice device,
                                                                 VkPipelineLayout layout,
                                                                 VkRenderPass render_pass);
// One framebuffer per view ("Failed to create framebuffer: {}"; the ones
// made before are destroyed).
std::expected<std::vector<VkFramebuffer>, std::string> create_framebuffers(const vk::DeviceFns& fns,
                                                                           VkDevice device,
                                                                           VkRenderPass render_pass,
                                                                           std::span<const VkImageView> views,
                                                                           uint32_t width, uint32_t height);
void destroy_framebuffers(const vk::DeviceFns& fns, VkDevice device,
                          std::vector<VkFramebuffer>& framebuffers);

// The pool of one set (one uniform buffer, five samplers) and that set
// ("Failed to create descriptor pool: {}", "Failed to allocate descriptor
// sets: {}").
struct DescriptorSet {
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
};
std::expected<DescriptorSet, std::string> allocate_descriptor_sets(const vk::DeviceFns& fns, VkDevice device,
                                                                   VkDescriptorSetLayout layout);

// The scissor of a batch: its clip in pixels widened to whole pixels,
// limited to the extent and cut to the frame rectangle; none when empty.
std::optional<VkRect2D> batch_scissor(const Rect& clip, VkExtent2D extent, const VkRect2D& frame);

// The uniform block for a swapchain of `extent` under `transform`, for a
// window of width × height pixels.
tessellate::Ubo uniform_block(VkSurfaceTransformFlagBitsKHR transform, VkExtent2D extent, uint32_t width,
                              uint32_t height);

// What the recording of one frame reads.
struct FrameRecording {
  VkRenderPass render_pass = VK_NULL_HANDLE;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkDescriptorSet set = VK_NULL_HANDLE;
  VkBuffer vertices = VK_NULL_HANDLE;
  VkBuffer indices = VK_NULL_HANDLE;
  VkExtent2D extent{};
  VkRect2D area{};  // the render area: cleared, then drawn over
  Color background;
  size_t index_count = 0;
  std::span<const tessellate::DrawBatch> batches;
};

// Records the frame into `cmd`: reset ("reset cmd: {}"), begin ("begin cmd:
// {}"), the render pass clearing `area` with the background (alpha 1), the
// draws when there are indices, end ("end cmd: {}").
std::expected<void, std::string> record_frame(const vk::DeviceFns& fns, VkCommandBuffer cmd,
                                              const FrameRecording& frame);

// The draws inside the begun render pass: viewport, frame scissor,
// pipeline, set and buffers once, then one indexed draw per batch under
// its own scissor.
void record_draws(const vk::DeviceFns& fns, VkCommandBuffer cmd, const FrameRecording& frame);

}  // namespace gfx::window::gpu
