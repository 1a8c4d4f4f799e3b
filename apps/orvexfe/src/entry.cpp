/*
 * Starts the client from its command line and keeps passwords out of the visible arguments. run
 * copies the arguments, blanks the passwords in argv, then lets the command parser call run_client
 * with the parsed options. That reads the saved accounts, has plan_start settle server, front end
 * and theme, builds the app and hands it to run_terminal or run_window. Failures travel back as
 * error values, and run turns them into a line on stderr and exit code 1.
 */
#include "orvexfe/entry.hpp"

#include <fmt/format.h>
#include <command/command.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx-gpu/backend.hpp"
#include "gfx-terminal/loop.hpp"
#include "gfx-window/cpu_renderer.hpp"
#include "gfx-window/shell.hpp"
#include "gfx/error.hpp"
#include "gfx/window/settings.hpp"
#include "orvexfe/api/client.hpp"
#include "orvexfe/api/encode.hpp"
#include "orvexfe/api/http.hpp"
#include "orvexfe/app/app.hpp"
#include "orvexfe/worker/worker.hpp"
#include "text/utf8.hpp"
#include "ui/error.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/terminal_mode.hpp"

namespace orvexfe {

namespace {

constexpr const char* kName = "orvexfe";
constexpr const char* kVersion = ORVEXFE_VERSION;
constexpr const char* kDescription = "Orvex admin desktop/TUI client";

// Every option of the program collects values and is optional; a secret
// one's values are never shown.
command::FlagMeta flag_meta(std::string name, std::string short_name, std::string description,
                            bool secret = false) {
  return command::FlagMeta{
      .name = std::move(name),
      .short_name = std::move(short_name),
      .description = std::move(description),
      .required = false,
      .is_bool = false,
      .multiple = true,
      .type_hint = {},
      .secret = secret,
  };
}

// The first value of a value option, when it was given one.
std::optional<std::string> option_value(const command::FlagMap& flags, std::string_view name) {
  auto it = flags.find(name);
  // An option can stand in the map with an empty list, so being found does not yet mean that it
  // has a value. When several were given, the first wins.
  if (it == flags.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

bool switch_on(const command::FlagMap& flags, std::string_view name) { return flags.contains(name); }

// The option, else the environment variable (unset or not UTF-8: absent).
std::optional<std::string> option_or_env(const command::FlagMap& flags, std::string_view name,
                                         const Environment& env, const char* variable) {
  if (auto value = option_value(flags, name)) return value;
  const char* value = env(variable);
  if (value == nullptr || !text::valid(value)) return std::nullopt;
  return std::string(value);
}

gfx::window::WindowConfig window_config() {
  gfx::window::WindowConfig config("Orvex");
  config.zoom = 1.25f;
  config.decorations = false;  // the client draws its own title bar
  config.maximized = true;
  return config;
}

using ClientRuntime = ui::runtime::Runtime<app::App>;

command::RunResult run_terminal(app::App app) {
  ui::set_terminal_mode();
  ClientRuntime runtime(std::move(app));
  auto done = gfx::tui::run(runtime);
  if (!done)
    return std::unexpected(ui::Error::terminal(gfx::Error::terminal(done.error()).display()).display());
  return {};
}

command::RunResult run_window(app::App app, gfx::window::Backend primary,
                              std::optional<gfx::window::Backend> fallback) {
  const auto failed = [](std::string text) {
    return std::unexpected(ui::Error::window(gfx::Error::window(std::move(text)).display()).display());
  };
  auto config = window_config();
  ClientRuntime runtime(std::move(app));
  auto loop = gfx::window::app::create_event_loop();
  if (!loop) return failed(std::move(loop.error()));
  auto done = gfx::window::app::run(std::move(*loop), std::move(config), std::move(runtime),
                                    std::move(primary), std::move(fallback));
  if (!done) return failed(std::move(done.error()));
  return {};
}

// Runs the client with the parsed options.
command::RunResult run_client(const command::FlagMap& flags, const std::vector<std::string>&) {
  // The saved account is read on every start, also when a server is given;
  // a file others may read is first made private.
  accounts::StartUpAccounts saved;
  if (const auto path = accounts::accounts_path()) saved = accounts::start_up_accounts(*path);
  const StartPlan plan = plan_start(
      flags, [](const char* name) { return std::getenv(name); }, saved.active);
  const bool gui = plan.front_end != FrontEnd::Terminal;

  // With a server the app gets a worker that takes over the client; without one it opens on the
  // login screen.
  app::App app = [&] {
    if (!plan.server) return app::App::login_screen(plan.light, gui);
    const Server& s = *plan.server;
    api::Client client(s.url, s.user, s.password);
    return app::App::with_worker(worker::Worker::spawn(std::move(client)), plan.light, gui);
  }();
  if (saved.notice) app.tell_start_up_error(std::move(*saved.notice));

  switch (plan.front_end) {
    case FrontEnd::Terminal:
      return run_terminal(std::move(app));
    case FrontEnd::Cpu:
      return run_window(std::move(app), gfx::window::cpu::cpu_backend(), std::nullopt);
    case FrontEnd::Gpu:
      return run_window(std::move(app), gfx::window::gpu::gpu_backend(), std::nullopt);
    // This choice alone has a second backend, so it leaves the switch for the call below; --cpu
    // and --gpu pass no fallback.
    case FrontEnd::GpuOrCpu:
      break;
  }
  // A software Vulkan device alone draws slower than the CPU renderer.
  return run_window(std::move(app), gfx::window::gpu::gpu_backend({.software_device = false}),
                    gfx::window::cpu::cpu_backend());
}

command::Command command_line() {
  return command::Command::make(kName, kDescription)
      .flag(flag_meta("url", "l", "Orvex admin base URL (env: ORVEX_URL)"))
      .flag(flag_meta("user", "u", "Basic-auth user (env: ORVEX_USER)"))
      .flag(flag_meta("pass", "p", "Basic-auth password (env: ORVEX_PASS)", /*secret=*/true))
      .flag(flag_meta("light", "L", "Light theme"))
      .flag(flag_meta("tui", "t", "Run in the terminal"))
      .flag(flag_meta("cpu", "c", "Force the CPU window backend"))
      .flag(flag_meta("gpu", "g", "Force the GPU window backend"))
      .with_run(run_client);
}

}  // namespace

// The front-end switches are ranked: tui beats cpu, which beats gpu, and with none of them the
// default of StartPlan stands.
StartPlan plan_start(const command::FlagMap& flags, const Environment& env,
                     const std::optional<accounts::Account>& active) {
  StartPlan plan;
  plan.light = switch_on(flags, "light");
  if (switch_on(flags, "tui")) {
    plan.front_end = FrontEnd::Terminal;
  } else if (switch_on(flags, "cpu")) {
    plan.front_end = FrontEnd::Cpu;
  } else if (switch_on(flags, "gpu")) {
    plan.front_end = FrontEnd::Gpu;
  }

  auto url = option_or_env(flags, "url", env, "ORVEX_URL");
  auto user = option_or_env(flags, "user", env, "ORVEX_USER");
  auto pass = option_or_env(flags, "pass", env, "ORVEX_PASS");
  // The URL decides which source is used. Without one, a user or password from options or
  // environment is dropped and the saved account supplies all three parts, so its address is not
  // combined with credentials from elsewhere. With neither, server stays empty.
  if (url) {
    plan.server = Server{std::move(*url), std::move(user), std::move(pass)};
  } else if (active) {
    plan.server = Server{active->url, active->username, active->password};
  }
  return plan;
}

namespace {

// What the values given to an option may hold that no one else may read.
enum class Holds { Nothing, Password, UrlPassword };

// Long and short names must stay in step with the pass and url options in command_line, or a
// renamed option would keep its value visible.
Holds holds(std::string_view key) {
  if (key == "pass" || key == "p") return Holds::Password;
  if (key == "url" || key == "l") return Holds::UrlPassword;
  return Holds::Nothing;
}

void wipe(char* value, Holds what) {
  const std::string_view text = value;
  if (what == Holds::Password) {
    std::memset(value, 0, text.size());
  } else if (what == Holds::UrlPassword) {
    const auto userinfo = api::url_userinfo(text);
    const size_t colon = userinfo ? userinfo->find(':') : std::string_view::npos;
    if (colon == std::string_view::npos) return;
    // The pointer difference is meaningful because userinfo is a view into text. With a userinfo
    // of bob:xy starting at byte 7, colon is 3, from is 11 and two bytes are cleared, so the user
    // name stays readable.
    const size_t from = static_cast<size_t>(userinfo->data() - text.data()) + colon + 1;
    std::memset(value + from, 0, userinfo->size() - colon - 1);
  }
}

}  // namespace

// Overwrites argv itself, since process listings commonly show that memory. Options collect
// several values, so after a separate pass or url each argument without a leading dash counts as
// its value until the next option.
void hide_passwords(int argc, char** argv) {
  Holds values = Holds::Nothing;  // what the arguments after the last option hold
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.empty() || arg.front() != '-') {
      wipe(argv[i], values);
      continue;
    }
    // An argument of dashes alone has no other character; min turns npos into the length, which
    // gives an empty key where substr would otherwise throw.
    const size_t key = std::min(arg.find_first_not_of('-'), arg.size());
    const size_t eq = arg.find('=');
    if (eq == std::string_view::npos) {
      values = holds(arg.substr(key));
    } else {
      // In --pass=ab the key starts at 2 and the equals sign is at 6, so pass is looked up and
      // wiping starts at byte 7. Nothing carries over to the next argument.
      wipe(argv[i] + eq + 1, holds(arg.substr(key, eq - key)));
      values = Holds::Nothing;
    }
  }
}

int run(int argc, char** argv) {
  const command::Command cli = command_line();
  // These copies must be made before hide_passwords, or the parser would receive blanked values.
  // min keeps the range empty when argc is 0 and otherwise skips the program name.
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  if (command::print_version_if_requested(args, kName, kVersion)) return 0;
  hide_passwords(argc, argv);
  api::http::init();

  auto result = cli.run(args);
  if (!result) {
    fmt::print(stderr, "{}: {}\n", kName, result.error().display());
    return 1;
  }
  return 0;
}

}  // namespace orvexfe
