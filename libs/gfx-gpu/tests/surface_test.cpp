// Surface creation over a stand-in Vulkan entry: which pairs are refused
// before any Vulkan call, and which create call each pair makes with which
// fields.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx-gpu/surface.hpp"

namespace r = gfx::window::gpu::renderer;

namespace {

// What the stand-in entry saw.
struct Seen {
  std::vector<std::string> asked;  // names looked up through the entry
  std::string called;              // the create call made
  VkStructureType type{};
  const void* first = nullptr;   // display / connection / hinstance / native window
  uint64_t second = 0;           // window id, surface or hwnd
  VkResult answer = VK_SUCCESS;  // what create calls return
  bool offer = true;             // whether the entry knows the create calls
};
// The create functions are plain C function pointers with no user-data argument, so what they see
// and what they should answer pass through this one object. A test sets answer or offer before
// calling create_surface and reads the rest afterwards.
Seen seen;

// Shared tail of the create functions, which store the native fields first because their layouts
// differ. The surface handle is written even when answer is an error, so a failing case shows that
// the result code decides, not a non-null handle.
template <class Info>
VkResult record(const char* name, const Info* info, VkSurfaceKHR* out) {
  seen.called = name;
  seen.type = info->h.sType;
  *out = reinterpret_cast<VkSurfaceKHR>(uintptr_t{0x5000});
  return seen.answer;
}

// The create-info layouts share their head; the rest is read per call.
struct Head {
  VkStructureType sType;
  const void* pNext;
  VkFlags flags;
};
// Must match VkXlibSurfaceCreateInfoKHR byte for byte: the function is reached through a cast
// pointer, so the compiler cannot report a mismatch. An Xlib Window is an unsigned long, hence the
// type of id.
struct PtrId {
  Head h;
  void* p;
  unsigned long id;
};
// An XCB window id is 32 bits wide. Reading it as unsigned long would take in padding where long
// has 64 bits.
struct PtrU32 {
  Head h;
  void* p;
  uint32_t id;
};
// Serves two create infos of the same shape: Wayland holds display then surface, Win32 holds
// hinstance then hwnd.
struct PtrPtr {
  Head h;
  void* a;
  void* b;
};
struct Ptr {
  Head h;
  void* p;
};

VkResult VKAPI_PTR create_xlib(VkInstance, const PtrId* i, const VkAllocationCallbacks*, VkSurfaceKHR* s) {
  seen.first = i->p;
  seen.second = i->id;
  return record("xlib", i, s);
}
VkResult VKAPI_PTR create_xcb(VkInstance, const PtrU32* i, const VkAllocationCallbacks*, VkSurfaceKHR* s) {
  seen.first = i->p;
  seen.second = i->id;
  return record("xcb", i, s);
}
// Not a Vulkan signature itself: the two wrappers below drop the instance and allocator and add
// the name. The second pointer is kept as an integer so that one field can hold window ids and
// pointers alike.
VkResult VKAPI_PTR create_pair(const char* name, const PtrPtr* i, VkSurfaceKHR* s) {
  seen.first = i->a;
  seen.second = reinterpret_cast<uintptr_t>(i->b);
  return record(name, i, s);
}
VkResult VKAPI_PTR create_wayland(VkInstance, const PtrPtr* i, const VkAllocationCallbacks*,
                                  VkSurfaceKHR* s) {
  return create_pair("wayland", i, s);
}
VkResult VKAPI_PTR create_win32(VkInstance, const PtrPtr* i, const VkAllocationCallbacks*, VkSurfaceKHR* s) {
  return create_pair("win32", i, s);
}
VkResult VKAPI_PTR create_android(VkInstance, const Ptr* i, const VkAllocationCallbacks*, VkSurfaceKHR* s) {
  seen.first = i->p;
  seen.second = 0;
  return record("android", i, s);
}

// Plays the part of vkGetInstanceProcAddr. The name is logged before offer is looked at, so a
// lookup that yields null still counts as asked.
PFN_vkVoidFunction VKAPI_PTR entry(VkInstance, const char* name) {
  seen.asked.emplace_back(name);
  if (!seen.offer) return nullptr;
  const std::string n = name;
  if (n == "vkCreateXlibSurfaceKHR") return reinterpret_cast<PFN_vkVoidFunction>(&create_xlib);
  if (n == "vkCreateXcbSurfaceKHR") return reinterpret_cast<PFN_vkVoidFunction>(&create_xcb);
  if (n == "vkCreateWaylandSurfaceKHR") return reinterpret_cast<PFN_vkVoidFunction>(&create_wayland);
  if (n == "vkCreateWin32SurfaceKHR") return reinterpret_cast<PFN_vkVoidFunction>(&create_win32);
  if (n == "vkCreateAndroidSurfaceKHR") return reinterpret_cast<PFN_vkVoidFunction>(&create_android);
  return nullptr;
}

void* ptr(uintptr_t v) { return reinterpret_cast<void*>(v); }
const VkInstance kInstance = reinterpret_cast<VkInstance>(uintptr_t{0x77});

class SurfaceTest : public ::testing::Test {
 protected:
  // The state is global, so without this reset a test would start with the names and answers left
  // by the one before it.
  void SetUp() override { seen = Seen{}; }
};

TEST_F(SurfaceTest, RefusedPairsMakeNoVulkanCall) {
  struct Case {
    r::RawDisplayHandle display;
    r::RawWindowHandle window;
    std::string error;
  };
  // Besides mismatched kinds, this covers matching X11 kinds with a null handle. The kinds are
  // compared first: a null XCB connection with an Xlib window reports the pair, not the missing
  // connection. In the messages pointers print in hex and window ids in decimal.
  const Case cases[] = {
      {r::XlibDisplay{ptr(0x10)}, r::WaylandWindow{ptr(0x20)},
       "unsupported display/window handle pair: Xlib { display: 0x10 } / Wayland { surface: 0x20 }"},
      {r::WindowsDisplay{}, r::XlibWindow{7},
       "unsupported display/window handle pair: Windows / Xlib { window: 7 }"},
      {r::WindowsDisplay{}, r::AndroidNdkWindow{ptr(0x30)},
       "unsupported display/window handle pair: Windows / AndroidNdk { native_window: 0x30 }"},
      {r::XcbDisplay{nullptr}, r::XcbWindow{9}, "xcb display handle without a connection"},
      {r::XcbDisplay{nullptr}, r::XlibWindow{9},
       "unsupported display/window handle pair: Xcb { connection: none } / Xlib { window: 9 }"},
      {r::XlibDisplay{nullptr}, r::XlibWindow{9}, "xlib display handle without a display"},
      {r::AppKitDisplay{}, r::AppKitWindow{ptr(0x40)},
       "unsupported display/window handle pair: AppKit / AppKit { ns_view: 0x40 }"},
      {r::OtherDisplay{"haiku"}, r::OtherWindow{"haiku"},
       "unsupported display/window handle pair: Other { system: \"haiku\" } / Other { system: \"haiku\" }"},
  };
  for (const Case& c : cases) {
    auto got = r::create_surface(&entry, kInstance, c.display, c.window);
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error(), c.error);
  }
  // The log is not reset inside the loop, so one check at the end covers all the pairs.
  EXPECT_TRUE(seen.asked.empty());
}

TEST_F(SurfaceTest, EachPairCallsItsExtensionWithItsFields) {
  struct Case {
    r::RawDisplayHandle display;
    r::RawWindowHandle window;
    const char* function;
    const char* called;
    VkStructureType type;
    const void* first;
    uint64_t second;
  };
  // The last two columns follow the create info's field order, not the handle's: Win32Window{0x14,
  // 0x15} holds the hwnd first, yet is expected as first 0x15 (hinstance) and second 0x14 (hwnd).
  const Case cases[] = {
      {r::XlibDisplay{ptr(0x10)}, r::XlibWindow{0x1234}, "vkCreateXlibSurfaceKHR", "xlib",
       VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR, ptr(0x10), 0x1234},
      {r::XcbDisplay{ptr(0x11)}, r::XcbWindow{0x99}, "vkCreateXcbSurfaceKHR", "xcb",
       VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR, ptr(0x11), 0x99},
      {r::WaylandDisplay{ptr(0x12)}, r::WaylandWindow{ptr(0x13)}, "vkCreateWaylandSurfaceKHR", "wayland",
       VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR, ptr(0x12), 0x13},
      // Without an instance handle the call gets a null one.
      {r::WindowsDisplay{}, r::Win32Window{ptr(0x14), nullptr}, "vkCreateWin32SurfaceKHR", "win32",
       VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR, nullptr, 0x14},
      {r::WindowsDisplay{}, r::Win32Window{ptr(0x14), ptr(0x15)}, "vkCreateWin32SurfaceKHR", "win32",
       VK_STRUCTURE_TYPE_WIN32_SURFACE_CREATE_INFO_KHR, ptr(0x15), 0x14},
      {r::AndroidDisplay{}, r::AndroidNdkWindow{ptr(0x16)}, "vkCreateAndroidSurfaceKHR", "android",
       VK_STRUCTURE_TYPE_ANDROID_SURFACE_CREATE_INFO_KHR, ptr(0x16), 0},
  };
  for (const Case& c : cases) {
    // Lookups accumulate in asked, so without this the second case would find two names where one
    // is expected.
    seen = Seen{};
    auto got = r::create_surface(&entry, kInstance, c.display, c.window);
    ASSERT_TRUE(got) << c.function << ": " << got.error();
    EXPECT_EQ(*got, reinterpret_cast<VkSurfaceKHR>(uintptr_t{0x5000}));
    EXPECT_EQ(seen.asked, std::vector<std::string>{c.function});
    EXPECT_EQ(seen.called, c.called);
    EXPECT_EQ(seen.type, c.type) << c.function;
    EXPECT_EQ(seen.first, c.first) << c.function;
    EXPECT_EQ(seen.second, c.second) << c.function;
  }
}

TEST_F(SurfaceTest, FailedCreateAndMissingExtensionAreSurfaceErrors) {
  // The lookup still succeeds here; only the create call fails.
  seen.answer = VK_ERROR_OUT_OF_HOST_MEMORY;
  auto failed = r::create_surface(&entry, kInstance, r::XlibDisplay{ptr(0x10)}, r::XlibWindow{5});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "failed to create surface: A host memory allocation has failed");

  seen = Seen{};
  seen.answer = VK_ERROR_NATIVE_WINDOW_IN_USE_KHR;
  failed = r::create_surface(&entry, kInstance, r::WaylandDisplay{ptr(1)}, r::WaylandWindow{ptr(2)});
  ASSERT_FALSE(failed);
  // This result is reported by its enum name without the VK_ prefix, whereas the memory error
  // above gets a sentence.
  EXPECT_EQ(failed.error(), "failed to create surface: ERROR_NATIVE_WINDOW_IN_USE_KHR");

  seen = Seen{};
  seen.offer = false;
  failed = r::create_surface(&entry, kInstance, r::XcbDisplay{ptr(1)}, r::XcbWindow{2});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "failed to create surface: A requested extension is not supported");
  // Holds only because seen was reset above; otherwise "wayland" would remain from the previous
  // call.
  EXPECT_TRUE(seen.called.empty());
}

// The display kind alone decides, so default-constructed handles are enough. AppKit has an
// extension name here although create_surface refuses the AppKit pair.
TEST(RequiredSurfaceExtension, PerDisplayKind) {
  struct Case {
    r::RawDisplayHandle display;
    const char* want;
  };
  const Case cases[] = {
      {r::AppKitDisplay{}, "VK_EXT_metal_surface"},  {r::XlibDisplay{}, "VK_KHR_xlib_surface"},
      {r::XcbDisplay{}, "VK_KHR_xcb_surface"},       {r::WaylandDisplay{}, "VK_KHR_wayland_surface"},
      {r::WindowsDisplay{}, "VK_KHR_win32_surface"}, {r::AndroidDisplay{}, "VK_KHR_android_surface"},
  };
  for (const Case& c : cases) {
    auto got = r::required_surface_extension(c.display);
    ASSERT_TRUE(got) << c.want;
    EXPECT_STREQ(*got, c.want);
  }
  auto other = r::required_surface_extension(r::OtherDisplay{"kmsdrm"});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "unsupported display handle: Other { system: \"kmsdrm\" }");
}

}  // namespace
