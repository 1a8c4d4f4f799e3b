#pragma once
// Window tests on Mesa's software Vulkan driver (lavapipe) under a private X
// server, with the Khronos validation layer on and its messages written to a
// log file that must stay empty.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support/xvfb.hpp"

namespace vulkan_test {

class ValidatedWindowTest : public xvfb_test::WindowTest {
 protected:
  static void SetUpTestSuite() {
    xvfb_test::WindowTest::SetUpTestSuite();
    ASSERT_TRUE(std::filesystem::exists("/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json"))
        << "the validation layer is missing (scripts/setup.sh installs vulkan-validationlayers)";
    dir_ = std::filesystem::temp_directory_path() / fmt::format("gfx-gpu-test-{}", getpid());
    std::filesystem::create_directories(dir_);
    log_ = dir_ / "validation.log";
    std::ofstream(dir_ / "vk_layer_settings.txt")
        << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
        << "khronos_validation.report_flags = error,warn,perf\n"
        << "khronos_validation.log_filename = " << log_.string() << "\n";
    setenv("VK_LAYER_SETTINGS_PATH", (dir_ / "vk_layer_settings.txt").c_str(), 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    xvfb_test::WindowTest::TearDownTestSuite();
  }

  // Whatever the validation layer said so far (it writes when the instance
  // goes).
  static std::string validation_log() {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static inline std::filesystem::path dir_, log_;
};

}  // namespace vulkan_test
