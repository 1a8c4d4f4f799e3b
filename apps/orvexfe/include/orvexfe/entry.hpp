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
#include <span>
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
// --pass/-p (the tokens after such a flag up to the next one starting with
// '-'), and the value of the one-argument forms --pass=VALUE and -p=VALUE
// (which the program refuses), so that the password does not show in the
// process list. The copies the parser reads are taken before.
void hide_passwords(int argc, char** argv);

// Where the value starts in an argument of the form --pass=VALUE or -p=VALUE
// (with any number of dashes), else nothing.
std::optional<size_t> inline_password_at(std::string_view arg);

// The arguments as the parser reads them, with every part that could be a
// password replaced by "…", so that no error text can show it: what follows
// the first "=" of an argument starting with "-" ("--password=…", "-p=…"),
// the rest of a one-dash cluster that starts with p or P and is no option
// ("-p…" for -pSECRET), and an argument starting with "-" that is no option
// and follows an argument starting with "-" whose name starts with p or P
// (--pass, -p, --password, --PASS; it becomes "-…": a password that begins
// with "-"). `options` are the declared long and short names. A masked
// argument still starts with "-", so the parser refuses what it would have
// refused, and names it without the password.
std::vector<std::string> mask_possible_passwords(std::vector<std::string> args,
                                                 std::span<const std::string> options);

// The program: parses the command line and runs the client. Returns the exit status.
int run(int argc, char** argv);

}  // namespace orvexfe
