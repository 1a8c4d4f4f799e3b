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

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "synhl/grammar/build.hpp"
#include "synhl/grammar/registry.hpp"
#include "synhl/grammar/seed.hpp"

namespace synhl_test {

// The npm package folder of a test grammar.
inline fs::path npm_grammar(std::string_view package) { return fs::path(ORVEX_TEST_GRAMMARS) / package; }

inline std::string slurp_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of seed query file `path` ("ecma/highlights.scm").
inline std::string_view seed_text(std::string_view path) {
  for (const auto& q : synhl::grammar::seed_queries()) {
    if (q.path == path) return q.text;
  }
  ADD_FAILURE() << "no seed file " << path;
  return {};
}

inline void write_file(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command line of the test (never the code under test); its
// exit status.
inline int sh(const std::string& command) { return std::system(command.c_str()); }

// Takes every grammar out of the process-wide registry (loaded libraries go
// to `retired`, as the registry never closes them) and forgets its state.
inline void reset_registry() {
  auto r = synhl::grammar::lock_registry();
  for (auto& [name, library] : r->loaded) r->retired.push_back(std::move(library));
  r->loaded.clear();
  r->queries.clear();
  r->stages.clear();
  r->failed.clear();
  r->status.reset();
}

// Waits until no background load is pending.
inline void wait_idle() {
  auto r = synhl::grammar::lock_registry();
  synhl::grammar::load_condition().wait(r.lock(), [&] { return r->pending.empty(); });
}

// A grammar home for builds and loads: git limited to local repositories
// (GIT_ALLOW_PROTOCOL=file, no system or user configuration beyond the one
// written here), `CC` a script that counts its runs, logs its arguments and
// fails while the file cc-fail exists (and once after cc-fail-once is
// made), short time limits, and an empty
// registry.
class GrammarHome : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    setenv("GIT_ALLOW_PROTOCOL", "file", 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    unsetenv("GIT_SSH_COMMAND");
    write_file(home_ / ".gitconfig",
               "[user]\n\tname = t\n\temail = t@example.invalid\n[init]\n\tdefaultBranch = main\n");
    write_file(cc(),
               "#!/bin/sh\n"
               "echo \"$*\" >> \"$HOME/cc-calls\"\n"
               "if [ -e \"$HOME/cc-fail\" ]; then echo '  cc: broken on purpose  ' >&2; exit 1; fi\n"
               "if [ -e \"$HOME/cc-fail-once\" ]; then rm \"$HOME/cc-fail-once\"; echo 'cc: failed once' "
               ">&2; exit 1; fi\n"
               "exec cc \"$@\"\n");
    fs::permissions(cc(), fs::perms::owner_all);
    setenv("CC", cc().c_str(), 1);
    synhl::grammar::set_time_limits(
        {std::chrono::seconds(20), std::chrono::seconds(60), std::chrono::hours(1)});
    reset_registry();
  }
  void TearDown() override {
    wait_idle();
    reset_registry();
    synhl::grammar::set_time_limits({});
    unsetenv("CC");
    TempHome::TearDown();
  }

  fs::path cc() const { return home_ / "cc.sh"; }
  // The argument lines of every compiler run so far.
  std::vector<std::string> cc_calls() const {
    std::vector<std::string> lines;
    std::ifstream in(home_ / "cc-calls");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::size_t builds() const { return cc_calls().size(); }
  void fail_builds(bool fail) const {
    if (fail) {
      write_file(home_ / "cc-fail", "");
    } else {
      fs::remove(home_ / "cc-fail");
    }
  }

  // grammars.toml with one [[grammar]] per (name, inline source table).
  void manifest(std::initializer_list<std::pair<std::string, std::string>> entries) const {
    std::string text;
    for (const auto& [name, source] : entries)
      text += fmt::format("[[grammar]]\nname = \"{}\"\nsource = {}\n\n", name, source);
    put("grammars.toml", text);
  }
  static std::string path_source(const fs::path& folder) {
    return fmt::format("{{ path = \"{}\" }}", folder.string());
  }

  // A grammar source folder below HOME whose src/parser.c builds the JSON
  // grammar under the entry symbol tree_sitter_<name>; with `abi` the
  // language it yields reports that ABI version instead.
  fs::path json_source(std::string_view name, std::optional<int> abi = {}) const {
    const fs::path folder = home_ / "src" / name;
    const std::string include =
        fmt::format("#include \"{}\"\n", (npm_grammar("tree-sitter-json") / "src" / "parser.c").string());
    const std::string entry =
        abi ? fmt::format(
                  "const TSLanguage *tree_sitter_{}(void) {{\n  static TSLanguage copy;\n"
                  "  copy = *tree_sitter_json();\n  copy.version = {};\n  return &copy;\n}}\n",
                  name, *abi)
            : fmt::format("const TSLanguage *tree_sitter_{}(void) {{ return tree_sitter_json(); }}\n", name);
    write_file(folder / "src" / "parser.c", include + entry);
    return folder;
  }

  // Compiles C `code` into the grammar home's library of grammar `name`.
  void fake_library(std::string_view name, std::string_view code) const {
    const fs::path c = home_ / fmt::format("fake-{}.c", name);
    write_file(c, code);
    fs::create_directories(kiv() / "grammars");
    ASSERT_EQ(sh(fmt::format("cc -shared -fPIC -o '{}' '{}'",
                             (kiv() / "grammars" / (std::string(name) + ".so")).string(), c.string())),
              0);
  }
  // A library whose entry symbol yields a language of ABI `abi`.
  void fake_abi_library(std::string_view name, int abi) const {
    fake_library(name, fmt::format("#include <stdint.h>\nstatic const uint32_t fake[64] = {{{}}};\n"
                                   "const void *tree_sitter_{}(void) {{ return fake; }}\n",
                                   abi, name));
  }

  // Sets the modification time of `path` to `seconds` after the epoch.
  static void set_mtime(const fs::path& path, long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
};

}  // namespace synhl_test
