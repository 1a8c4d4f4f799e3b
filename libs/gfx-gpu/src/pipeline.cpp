/*
 * Creates the Vulkan objects for drawing batches of blended triangles into presentable images, and
 * records a frame with them. The set layout feeds the pipeline layout, which together with the
 * render pass feeds the pipeline; framebuffers need the same render pass, and the descriptor pool
 * is sized to match the set layout. Each creation function returns its handle to the caller, who
 * then owns it, or an error string after destroying what it had made so far. Per frame,
 * record_frame opens the render pass and record_draws issues one indexed draw per batch, clipped
 * by batch_scissor to the area being redrawn.
 */
#include "gfx-gpu/pipeline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "gfx-gpu/shaders.hpp"

namespace gfx::window::gpu {

std::string pipeline_error(std::string_view what, VkResult result) { return vk::failed(what, result); }

// Describes one colour attachment that is cleared, drawn to and kept for presentation. There is no
// depth buffer, so what lies on top depends on draw order alone.
std::expected<VkRenderPass, std::string> create_render_pass(const vk::DeviceFns& fns, VkDevice device,
                                                            VkFormat format) {
  VkAttachmentDescription color{};
  color.format = format;
  color.samples = VK_SAMPLE_COUNT_1_BIT;
  // The clear touches only the render area given when the pass begins. Pixels outside it survive,
  // which makes partial redraws possible.
  color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  // Starting from the present layout instead of UNDEFINED keeps the old contents of the image. In
  // return, the image must already be in that layout when the pass begins, so a new swapchain
  // image needs a transition first.
  color.initialLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  color.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  const VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &ref;
  // Makes the layout transition at the start of the pass wait for the colour output stage. Without
  // it, the implicit dependency begins at the top of the pipe, and the transition could run before
  // a semaphore wait placed at colour output.
  VkSubpassDependency dependency{};
  dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
  dependency.dstSubpass = 0;
  dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  dependency.srcAccessMask = 0;
  dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  VkRenderPassCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  info.attachmentCount = 1;
  info.pAttachments = &color;
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 1;
  info.pDependencies = &dependency;
  VkRenderPass pass = VK_NULL_HANDLE;
  if (VkResult r = fns.vkCreateRenderPass(device, &info, nullptr, &pass); r != VK_SUCCESS)
    return std::unexpected(pipeline_error("Failed to create render pass", r));
  return pass;
}

std::expected<VkDescriptorSetLayout, std::string> create_descriptor_set_layout(const vk::DeviceFns& fns,
                                                                               VkDevice device) {
  // Binding 0 is the uniform block, visible to the vertex stage; bindings 1 to 5 are combined
  // image samplers for the fragment stage. The shaders, this layout and the pool in
  // allocate_descriptor_sets have to agree on these numbers and types.
  VkDescriptorSetLayoutBinding bindings[6]{};
  for (uint32_t b = 0; b < 6; ++b) {
    bindings[b].binding = b;
    bindings[b].descriptorCount = 1;
    bindings[b].descriptorType =
        b == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    bindings[b].stageFlags = b == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
  }
  const VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO, nullptr, 0,
                                             6, bindings};
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  if (VkResult r = fns.vkCreateDescriptorSetLayout(device, &info, nullptr, &layout); r != VK_SUCCESS)
    return std::unexpected(pipeline_error("Failed to create descriptor set layout", r));
  return layout;
}

std::expected<VkPipelineLayout, std::string> create_pipeline_layout(const vk::DeviceFns& fns, VkDevice device,
                                                                    VkDescriptorSetLayout set_layout) {
  VkPipelineLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  info.setLayoutCount = 1;
  info.pSetLayouts = &set_layout;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  if (VkResult r = fns.vkCreatePipelineLayout(device, &info, nullptr, &layout); r != VK_SUCCESS)
    return std::unexpected(pipeline_error("Failed to create pipeline layout", r));
  return layout;
}

namespace {

std::expected<VkShaderModule, std::string> shader_module(const vk::DeviceFns& fns, VkDevice device,
                                                         std::span<const uint32_t> words) {
  // Vulkan takes the code size in bytes, hence size_bytes() and not size(): 3 words are 12 bytes.
  const VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, nullptr, 0,
                                      words.size_bytes(), words.data()};
  VkShaderModule module = VK_NULL_HANDLE;
  if (VkResult r = fns.vkCreateShaderModule(device, &info, nullptr, &module); r != VK_SUCCESS)
    return std::unexpected(pipeline_error("Failed to create shader module", r));
  return module;
}

}  // namespace

// Builds the single pipeline used for all batches. It can be used only with the given render pass
// or a compatible one.
std::expected<VkPipeline, std::string> create_graphics_pipelines(const vk::DeviceFns& fns, VkDevice device,
                                                                 VkPipelineLayout layout,
                                                                 VkRenderPass render_pass) {
  auto vert = shader_module(fns, device, shaders::quad_vertex());
  if (!vert) return std::unexpected(vert.error());
  auto frag = shader_module(fns, device, shaders::quad_fragment());
  if (!frag) {
    // The vertex module already exists here and has no other owner, so it must be freed before
    // leaving.
    fns.vkDestroyShaderModule(device, *vert, nullptr);
    return std::unexpected(frag.error());
  }

  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0].sType = stages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = *vert;
  stages[0].pName = "main";
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = *frag;
  stages[1].pName = "main";

  using tessellate::Vertex;
  const VkVertexInputBindingDescription binding{0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
  // The locations 0 to 4 must match the inputs of the vertex shader. The offsets come from Vertex
  // itself, so reordering its fields is harmless, but changing a field's type also needs a new
  // format here.
  const VkVertexInputAttributeDescription attributes[] = {
      {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex, pos)},
      {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex, uv)},
      {2, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Vertex, color)},
      {3, 0, VK_FORMAT_R32_SFLOAT, offsetof(Vertex, tex)},
      {4, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Vertex, extra)},
  };
  VkPipelineVertexInputStateCreateInfo input{};
  input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  input.vertexBindingDescriptionCount = 1;
  input.pVertexBindingDescriptions = &binding;
  // Has to equal the number of entries in attributes; an attribute added there is ignored until
  // this count is raised.
  input.vertexAttributeDescriptionCount = 5;
  input.pVertexAttributeDescriptions = attributes;

  VkPipelineInputAssemblyStateCreateInfo assembly{};
  assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  // Every three indices form a separate triangle, with no strips and no restart index.
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

  VkPipelineViewportStateCreateInfo viewport{};
  viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  // Only the counts are given, as both values are dynamic state. The pipeline thus does not depend
  // on the window size, but each command buffer must set viewport and scissor before drawing.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;

  VkPipelineRasterizationStateCreateInfo raster{};
  raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  // Nothing is culled, so triangles may be wound either way and frontFace removes none.
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1.0f;

  VkPipelineMultisampleStateCreateInfo multisample{};
  multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

  VkPipelineColorBlendAttachmentState blend{};
  // Colours are expected with straight, not premultiplied, alpha: result = src * a + dst * (1 -
  // a). White at a = 0.25 over black gives 0.25.
  blend.blendEnable = VK_TRUE;
  blend.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
  blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  blend.colorBlendOp = VK_BLEND_OP_ADD;
  // Alpha uses factor ONE so that an opaque target stays opaque: 0.25 + 1 * 0.75 = 1. With
  // SRC_ALPHA here it would fall to 0.0625 + 0.75 = 0.8125.
  blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  blend.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  blend.alphaBlendOp = VK_BLEND_OP_ADD;
  blend.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                         VK_COLOR_COMPONENT_A_BIT;
  VkPipelineColorBlendStateCreateInfo blending{};
  blending.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  blending.attachmentCount = 1;
  blending.pAttachments = &blend;

  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{};
  dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamic_states;

  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pColorBlendState = &blending;
  info.pDynamicState = &dynamic;
  info.layout = layout;
  info.renderPass = render_pass;
  info.subpass = 0;
  VkPipeline pipeline = VK_NULL_HANDLE;
  const VkResult r = fns.vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
  // The modules are needed only while the pipeline is being created, so they are freed on success
  // and failure alike, before the result is tested.
  fns.vkDestroyShaderModule(device, *vert, nullptr);
  fns.vkDestroyShaderModule(device, *frag, nullptr);
  if (r != VK_SUCCESS) return std::unexpected(pipeline_error("Failed to create graphics pipeline", r));
  return pipeline;
}

// Makes one framebuffer per view in the same order, so the index of a swapchain image also selects
// its framebuffer. Width and height must not exceed the size of the views.
std::expected<std::vector<VkFramebuffer>, std::string> create_framebuffers(const vk::DeviceFns& fns,
                                                                           VkDevice device,
                                                                           VkRenderPass render_pass,
                                                                           std::span<const VkImageView> views,
                                                                           uint32_t width, uint32_t height) {
  std::vector<VkFramebuffer> out;
  out.reserve(views.size());
  for (VkImageView view : views) {
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = render_pass;
    info.attachmentCount = 1;
    info.pAttachments = &view;
    info.width = width;
    info.height = height;
    info.layers = 1;
    VkFramebuffer fb = VK_NULL_HANDLE;
    if (VkResult r = fns.vkCreateFramebuffer(device, &info, nullptr, &fb); r != VK_SUCCESS) {
      // All or nothing: the framebuffers made before the failing one are destroyed, so the caller
      // has nothing to free.
      destroy_framebuffers(fns, device, out);
      return std::unexpected(pipeline_error("Failed to create framebuffer", r));
    }
    out.push_back(fb);
  }
  return out;
}

void destroy_framebuffers(const vk::DeviceFns& fns, VkDevice device,
                          std::vector<VkFramebuffer>& framebuffers) {
  // The GPU must have finished with the framebuffers before this call. Clearing the vector
  // afterwards makes a second call do nothing.
  for (VkFramebuffer fb : framebuffers) fns.vkDestroyFramebuffer(device, fb, nullptr);
  framebuffers.clear();
}

std::expected<DescriptorSet, std::string> allocate_descriptor_sets(const vk::DeviceFns& fns, VkDevice device,
                                                                   VkDescriptorSetLayout layout) {
  // Room for exactly one set of the layout above: one uniform buffer and five image samplers. More
  // bindings there need larger numbers here.
  const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 5}};
  // The flags are 0, so the set cannot be freed on its own; it goes away with the pool. Keeping
  // the pool alive is therefore a condition for using the set.
  const VkDescriptorPoolCreateInfo pool_info{
      VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO, nullptr, 0, 1, 2, sizes};
  DescriptorSet out;
  if (VkResult r = fns.vkCreateDescriptorPool(device, &pool_info, nullptr, &out.pool); r != VK_SUCCESS)
    return std::unexpected(pipeline_error("Failed to create descriptor pool", r));
  const VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO, nullptr, out.pool,
                                          1, &layout};
  if (VkResult r = fns.vkAllocateDescriptorSets(device, &alloc, &out.set); r != VK_SUCCESS) {
    // Destroying the pool is the whole cleanup, since no set was handed out.
    fns.vkDestroyDescriptorPool(device, out.pool, nullptr);
    return std::unexpected(pipeline_error("Failed to allocate descriptor sets", r));
  }
  // The descriptors are still unwritten; they have to be filled in before the set is used for
  // drawing.
  return out;
}

// Intersects a batch's clip with the image and with the area being redrawn; nullopt means nothing
// of the batch is visible. Edges are rounded outwards so that partly covered pixels stay in. With
// x = 10.4 and w = 20.2 the clip spans 10 to 31; a frame area from 16 to 24 then cuts it to 16 to
// 24, 8 wide.
std::optional<VkRect2D> batch_scissor(const Rect& clip, VkExtent2D extent, const VkRect2D& frame) {
  // Floats to pixel corners; NaN gives 0 (the comparisons below are false
  // for it).
  const auto corner = [](float v, float hi) -> int64_t {
    if (!(v > 0)) return 0;
    if (!(v < hi)) return static_cast<int64_t>(hi);
    return static_cast<int64_t>(v);
  };
  const auto far = [](float v) -> int64_t {
    if (!(v > 0)) return 0;
    // The cap is applied before the cast because converting an infinite or huge float to an
    // integer is undefined. 2^32 exceeds any 32-bit extent, so the later min with the extent
    // decides the edge.
    if (!(v < 4294967296.0f)) return int64_t{1} << 32;
    return static_cast<int64_t>(std::ceil(v));
  };
  const int64_t ew = extent.width, eh = extent.height;
  const int64_t x0 = corner(std::floor(clip.x), static_cast<float>(ew));
  const int64_t y0 = corner(std::floor(clip.y), static_cast<float>(eh));
  // The far edge comes from the original position, not from the clamped x0. A clip at x = -5 with
  // width 20 thus ends at 15, not at 20.
  const int64_t x1 = far(clip.x + clip.w), y1 = far(clip.y + clip.h);
  // A negative clip size gives 0 here, and the result never reaches past the image edge.
  const int64_t w = std::min(std::max<int64_t>(x1 - x0, 0), ew - x0);
  const int64_t h = std::min(std::max<int64_t>(y1 - y0, 0), eh - y0);
  const int64_t l = std::max<int64_t>(x0, frame.offset.x), t = std::max<int64_t>(y0, frame.offset.y);
  const int64_t r = std::min<int64_t>(x0 + w, int64_t{frame.offset.x} + frame.extent.width);
  const int64_t b = std::min<int64_t>(y0 + h, int64_t{frame.offset.y} + frame.extent.height);
  // Empty intersections end here, so the unsigned casts below see only positive sizes and the
  // offsets are never negative, as Vulkan requires.
  if (r <= l || b <= t) return std::nullopt;
  return VkRect2D{{static_cast<int32_t>(l), static_cast<int32_t>(t)},
                  {static_cast<uint32_t>(r - l), static_cast<uint32_t>(b - t)}};
}

// Fills the uniform data for a surface whose images are rotated against the window. Here width and
// height are the window's size before rotation, while extent is the size of the image actually
// drawn to.
tessellate::Ubo uniform_block(VkSurfaceTransformFlagBitsKHR transform, VkExtent2D extent, uint32_t width,
                              uint32_t height) {
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  tessellate::Ubo u;
  u.screen_size = {static_cast<float>(extent.width), static_cast<float>(extent.height)};
  switch (transform) {
    // The values fit a mapping of x * rot_a + y * rot_b + rot_t, which is (y, w - x) here. With w
    // = 100 and h = 50, the corner (100, 0) goes to (0, 0) and (0, 50) goes to (50, 100), filling
    // an image 50 wide and 100 high.
    case VK_SURFACE_TRANSFORM_ROTATE_90_BIT_KHR:
      u.rot_a = {0, -1};
      u.rot_b = {1, 0};
      u.rot_t = {0, w};
      break;
    case VK_SURFACE_TRANSFORM_ROTATE_180_BIT_KHR:
      u.rot_a = {-1, 0};
      u.rot_b = {0, -1};
      u.rot_t = {w, h};
      break;
    // The opposite turn, (h - y, x): with h = 50, the origin goes to (50, 0).
    case VK_SURFACE_TRANSFORM_ROTATE_270_BIT_KHR:
      u.rot_a = {0, 1};
      u.rot_b = {-1, 0};
      u.rot_t = {h, 0};
      break;
    // Identity, and the mirrored transforms too, leave the rotation fields as Ubo's construction
    // set them.
    default:
      break;
  }
  return u;
}

// Must run inside a render pass, between its begin and end. State set here lasts for all batches;
// only the scissor changes from one to the next.
void record_draws(const vk::DeviceFns& fns, VkCommandBuffer cmd, const FrameRecording& frame) {
  // The viewport covers the whole image even when only a part is redrawn. Shrinking it to the area
  // would scale the geometry; the scissor does the limiting.
  const VkViewport viewport{
      0, 0, static_cast<float>(frame.extent.width), static_cast<float>(frame.extent.height), 0, 1};
  fns.vkCmdSetViewport(cmd, 0, 1, &viewport);
  fns.vkCmdSetScissor(cmd, 0, 1, &frame.area);
  fns.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, frame.pipeline);
  fns.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, frame.layout, 0, 1, &frame.set, 0,
                              nullptr);
  const VkDeviceSize offset = 0;
  fns.vkCmdBindVertexBuffers(cmd, 0, 1, &frame.vertices, &offset);
  // Indices are 32-bit, so first_index counts whole indices, not bytes. The vertex offset of the
  // draw is 0, so indices refer to the vertex buffer as a whole.
  fns.vkCmdBindIndexBuffer(cmd, frame.indices, 0, VK_INDEX_TYPE_UINT32);
  // Batches are drawn in list order, which decides what covers what, because blending has no depth
  // test to help it. Sorting them by clip or texture would change the picture.
  for (const tessellate::DrawBatch& b : frame.batches) {
    if (b.index_count == 0) continue;
    const std::optional<VkRect2D> scissor = batch_scissor(b.clip, frame.extent, frame.area);
    // A batch without a visible part is skipped, since Vulkan does not allow drawing outside the
    // render area.
    if (!scissor) continue;
    fns.vkCmdSetScissor(cmd, 0, 1, &*scissor);
    fns.vkCmdDrawIndexed(cmd, b.index_count, 1, b.first_index, 0, 0);
  }
}

// Records one complete frame but does not submit it. After an error the command buffer must not be
// submitted.
std::expected<void, std::string> record_frame(const vk::DeviceFns& fns, VkCommandBuffer cmd,
                                              const FrameRecording& frame) {
  // The GPU must no longer be using this buffer, and its pool must allow resetting single buffers.
  if (VkResult r = fns.vkResetCommandBuffer(cmd, 0); r != VK_SUCCESS)
    return std::unexpected(vk::failed("reset cmd", r));
  // One-time submit means each recording is submitted once at most; the next frame records again.
  const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                       VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
  if (VkResult r = fns.vkBeginCommandBuffer(cmd, &begin); r != VK_SUCCESS)
    return std::unexpected(vk::failed("begin cmd", r));
  VkClearValue clear{};
  clear.color.float32[0] = frame.background.r;
  clear.color.float32[1] = frame.background.g;
  clear.color.float32[2] = frame.background.b;
  // The cleared background is opaque, and the alpha blending of the pipeline keeps it so.
  clear.color.float32[3] = 1.0f;
  VkRenderPassBeginInfo pass{};
  pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  pass.renderPass = frame.render_pass;
  pass.framebuffer = frame.framebuffer;
  pass.renderArea = frame.area;
  pass.clearValueCount = 1;
  pass.pClearValues = &clear;
  fns.vkCmdBeginRenderPass(cmd, &pass, VK_SUBPASS_CONTENTS_INLINE);
  // A frame without indices still begins and ends the pass, because the clear and the layout
  // transitions happen there. The area then shows the plain background, and no buffers are bound.
  if (frame.index_count > 0) record_draws(fns, cmd, frame);
  fns.vkCmdEndRenderPass(cmd);
  if (VkResult r = fns.vkEndCommandBuffer(cmd); r != VK_SUCCESS)
    return std::unexpected(vk::failed("end cmd", r));
  return {};
}

}  // namespace gfx::window::gpu
