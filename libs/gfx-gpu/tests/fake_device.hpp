#pragma once
// A device function table that records instead of drawing: handles are
// counters, memory is host memory, and every release of a handle that is
// not alive is noted as a fault. Calls can be made to fail by name.
// One fake at a time (the table's functions find it through a global).

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx-gpu/buffers.hpp"
#include "gfx-gpu/resources.hpp"

namespace fake {

struct Copy {
  uint64_t image;
  VkBufferImageCopy region;
};

struct Barrier {
  uint64_t image;
  VkImageLayout from, to;
};

struct Device {
  gfx::window::gpu::vk::DeviceFns fns{};
  uint64_t next = 1;
  std::set<uint64_t> alive;
  std::vector<std::string> faults;       // releases of dead handles
  std::map<std::string, VkResult> fail;  // call name -> result while set
  std::map<std::string, int> calls;
  std::map<uint64_t, std::vector<uint8_t>> memory;  // allocation -> bytes
  std::map<uint64_t, uint64_t> buffer_size;
  std::map<uint64_t, VkImageCreateInfo> image_info;
  std::map<uint64_t, uint64_t> view_image;
  std::map<uint32_t, uint64_t> bound_view;  // binding -> view
  std::vector<Copy> copies;
  std::vector<Barrier> barriers;
  std::vector<uint64_t> fence_waits;
  std::vector<uint64_t> submitted_fences;

  Device();
  ~Device();

  gfx::window::gpu::renderer::DeviceRefs refs() const;

  // Calls that touch the device (creation, copies, submissions, descriptor
  // writes), for "nothing happened" checks.
  int device_work() const;

  uint64_t make() {
    const uint64_t h = next++;
    alive.insert(h);
    return h;
  }
  void release(const char* what, uint64_t h) {
    if (!h) return;
    if (!alive.erase(h)) faults.push_back(std::string(what) + " of a dead handle");
  }
  bool failing(const char* name) {
    ++calls[name];
    return fail.contains(name);
  }
};

template <class H>
uint64_t id(H handle) {
  return reinterpret_cast<uint64_t>(handle);
}
template <class H>
H handle(uint64_t id) {
  return reinterpret_cast<H>(id);
}

// The renderer's resources made on the recording device; destroyed at the
// end, when no release may have hit a dead handle.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = gfx::window::gpu::renderer::GpuResources::make(dev_);
    ASSERT_TRUE(made) << made.error();
    res_ = std::move(*made);
  }
  void TearDown() override {
    res_.destroy(dev_);
    EXPECT_TRUE(fake_.faults.empty()) << fake_.faults.front();
  }

  Device fake_;
  gfx::window::gpu::renderer::DeviceRefs dev_ = fake_.refs();
  gfx::window::gpu::renderer::GpuResources res_;
};

}  // namespace fake
