#include "orvexfe/entry.hpp"

#include <fmt/format.h>
#include <command/command.hpp>

#include <string>
#include <vector>

namespace orvexfe {

namespace {

constexpr const char* kName = "orvexfe";
constexpr const char* kVersion = ORVEXFE_VERSION;
constexpr const char* kDescription = "Orvex admin desktop/TUI client";

// Every option of the program collects values and is optional.
command::FlagMeta flag_meta(std::string name, std::string short_name, std::string description) {
  return command::FlagMeta{
      .name = std::move(name),
      .short_name = std::move(short_name),
      .description = std::move(description),
      .required = false,
      .is_bool = false,
      .multiple = true,
      .type_hint = {},
  };
}

// Runs the client with the parsed options.
command::RunResult run_client(const command::FlagMap&, const std::vector<std::string>&) { return {}; }

command::Command command_line() {
  return command::Command::make(kName, kDescription)
      .flag(flag_meta("url", "l", "Orvex admin base URL (env: ORVEX_URL)"))
      .flag(flag_meta("user", "u", "Basic-auth user (env: ORVEX_USER)"))
      .flag(flag_meta("pass", "p", "Basic-auth password (env: ORVEX_PASS)"))
      .flag(flag_meta("light", "L", "Light theme"))
      .flag(flag_meta("tui", "t", "Run in the terminal"))
      .flag(flag_meta("cpu", "c", "Force the CPU window backend"))
      .flag(flag_meta("gpu", "g", "Force the GPU window backend"))
      .with_run(run_client);
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (command::print_version_if_requested(args, kName, kVersion)) return 0;

  auto result = command_line().run(args);
  if (!result) {
    fmt::print(stderr, "{}: {}\n", kName, result.error().display());
    return 1;
  }
  return 0;
}

}  // namespace orvexfe
