#pragma once
// Test helpers: a temporary HOME for the test process and the test grammars.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

extern "C" {
const TSLanguage* tree_sitter_json();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_markdown();
const TSLanguage* tree_sitter_markdown_inline();
}

namespace synhl_test {

namespace fs = std::filesystem;

// Points HOME at a fresh folder for the test and removes it afterwards.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "synhl-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    setenv("HOME", tmpl.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  // The grammar home below the temporary HOME.
  fs::path kiv() const { return home_ / ".kiv"; }

  // Writes `bytes` to `path` below the grammar home, creating folders.
  void put(const fs::path& relative, std::string_view bytes) const {
    const fs::path p = kiv() / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path home_;
};

}  // namespace synhl_test
