#pragma once
// Well-formedness of the SVG documents the tests make, checked by xmllint.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support/tmux.hpp"

namespace diag_test {

// xmllint's complaints about the document, or "" when it is well-formed.
inline std::string xml_errors(const std::string& svg) {
  static int serial = 0;
  const auto path = std::filesystem::path(testing::TempDir()) /
                    ("libdiag_svg_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".svg");
  std::ofstream(path, std::ios::binary) << svg;
  const std::string out =
      tmux_test::run_command("xmllint --noout '" + path.string() + "' 2>&1; echo \"exit $?\"");
  std::filesystem::remove(path);
  return out == "exit 0\n" ? "" : out;
}

}  // namespace diag_test
