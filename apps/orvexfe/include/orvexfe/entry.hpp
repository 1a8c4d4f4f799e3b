#pragma once
// The program's entry: the command line, then the client on the terminal or
// in a window.
//
// The server comes from --url, else ORVEX_URL, else the active saved
// account; user and password from --user/--pass, else ORVEX_USER/ORVEX_PASS,
// but with the saved account its own ones (the options then count for
// nothing). An environment variable that is not UTF-8 counts as unset; one
// set to "" is the empty value. With no server anywhere the login screen
// opens. The switches are taken in the order --tui, --cpu, --gpu: the first
// one given decides the front end; none gives the window with the GPU
// renderer and the CPU renderer as its fallback, where a machine whose only
// Vulkan devices are software rasterisers counts as having no GPU (--gpu
// uses such a device).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "orvexfe/accounts/accounts.hpp"

namespace orvexfe {

enum class FrontEnd { Terminal, Cpu, Gpu, GpuOrCpu };

// The server the client talks to from the start.
struct Server {
  std::string url;
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool operator==(const Server&) const = default;
};

struct StartPlan {
  std::optional<Server> server;  // none: the login screen
  bool light = false;
  FrontEnd front_end = FrontEnd::GpuOrCpu;
  bool operator==(const StartPlan&) const = default;
};

// An environment lookup: the variable's value, or null when it is unset.
using Environment = std::function<const char*(const char*)>;

// What to start with, from the parsed flags, the environment and the active
// saved account.
StartPlan plan_start(const command::FlagMap& flags, const Environment& env,
                     const std::optional<accounts::Account>& active);

// Overwrites, in the process's argument memory, every value given to
// --pass/-p (the arguments after such an option up to the next one starting
// with '-'), the password of the credentials in every value given to
// --url/-l ("S" in http://admin:S@host), and the same in the one-argument
// forms --pass=VALUE and --url=VALUE (which the program refuses); any number
// of dashes. So neither shows in the process list while the client runs.
// The copies the parser reads are taken before.
void hide_passwords(int argc, char** argv);

// The program: parses the command line and runs the client. Returns the exit status.
int run(int argc, char** argv);

}  // namespace orvexfe
