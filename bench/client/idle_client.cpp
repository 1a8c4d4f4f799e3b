// Starts the client program (build/bin/orvexfe, beside this one) against
// the fake admin server, in a private temporary HOME and XDG_STATE_HOME as
// the tests run it, lets it reach the dashboard and settle, then
// measures over an idle period, the worker polling every 5 seconds:
//   window:   the program's CPU time and wake-ups (context switches) per
//             second, in all and per thread (--cpu; needs DISPLAY)
//   terminal: the bytes it writes to its terminal (--tui in a pseudo-terminal)
//
//   bench_client_idle [seconds=60] [window|terminal|both]

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "support/client_program.hpp"
#include "worker_fake_server.hpp"

namespace {

using namespace std::chrono;
using orvexfe::testkit::ClientHome;
using orvexfe::testkit::FakeOrvex;

std::string program() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvexfe").string();
}

// User plus system CPU seconds of a process.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Context switches of each thread of a process, by thread id and name: each
// one is a wake-up (a thread that blocked and was woken, or was preempted).
std::map<std::string, size_t> wake_ups(pid_t pid) {
  std::map<std::string, size_t> threads;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string name;
    size_t count = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("Name:")) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
        count += std::stoull(line.substr(line.find(':') + 1));
    }
    threads[task.path().filename().string() + " " + name] = count;
  }
  return threads;
}

int window(FakeOrvex& server, int seconds) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) {
    std::fprintf(stderr, "window: DISPLAY is not set\n");
    return 1;
  }
  const ClientHome home(program());
  auto client = home.start({"--cpu", "--url", server.server.url()}, {std::string("DISPLAY=") + display});
  const pid_t pid = client.pid();
  std::this_thread::sleep_for(3s);  // start-up, first poll, fades
  const size_t requests0 = server.server.request_count();
  const double c0 = cpu_seconds(pid);
  const auto w0 = wake_ups(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = cpu_seconds(pid) - c0;
  const auto w1 = wake_ups(pid);
  size_t wakes = 0;
  std::string by_thread;
  for (const auto& [thread, count] : w1) {
    const auto before = w0.find(thread);
    const size_t n = count - (before == w0.end() ? 0 : before->second);
    wakes += n;
    if (n > 0) by_thread += fmt::format("  {}: {:.2f}/s\n", thread, double(n) / seconds);
  }
  const size_t requests = server.server.request_count() - requests0;
  kill(pid, SIGTERM);
  client.wait();
  std::printf("window idle %d s: %.3f s CPU (%.2f%% of one core), %.1f wake-ups/s, %zu requests\n", seconds,
              cpu, 100.0 * cpu / seconds, double(wakes) / seconds, requests);
  std::fputs(by_thread.c_str(), stdout);
  return 0;
}

int terminal(FakeOrvex& server, int seconds) {
  const ClientHome home(program());
  const std::string script = home.script({"--tui", "--url", server.server.url()});
  winsize size{};
  size.ws_col = 120;
  size.ws_row = 32;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    // The launcher sets the terminal type and the private home, then becomes the program.
    execl("/bin/sh", "sh", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Drains the terminal until `until`, counting what it read.
  const auto drain = [&](steady_clock::time_point until) {
    size_t bytes = 0;
    char buf[65536];
    for (auto now = steady_clock::now(); now < until; now = steady_clock::now()) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, int(duration_cast<milliseconds>(until - now).count()) + 1) <= 0) continue;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      bytes += size_t(n);
    }
    return bytes;
  };
  const size_t startup = drain(steady_clock::now() + 3s);
  const size_t requests0 = server.server.request_count();
  const double c0 = cpu_seconds(pid);
  const size_t idle = drain(steady_clock::now() + std::chrono::seconds(seconds));
  const double cpu = cpu_seconds(pid) - c0;
  const size_t requests = server.server.request_count() - requests0;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  std::printf(
      "terminal idle %d s: %zu bytes written (%zu at start-up), %.3f s CPU (%.2f%% of one core), %zu "
      "requests\n",
      seconds, idle, startup, cpu, 100.0 * cpu / seconds, requests);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::string which = argc > 2 ? argv[2] : "both";
  FakeOrvex server;
  // The alert arrives once, at the first poll; later polls find nothing new.
  server.server.on_sequence(
      "GET", "/api/alerts",
      {orvexfe::testkit::reply(
           200,
           R"({"success":true,"data":{"data":[{"id":"a1","timestamp":1000,"topic":"t","message":"m"}],"total":1}})"),
       orvexfe::testkit::reply(200, R"({"success":true,"data":{"data":[],"total":0}})")});
  int status = 0;
  if (which == "window" || which == "both") status |= window(server, seconds);
  if (which == "terminal" || which == "both") status |= terminal(server, seconds);
  return status;
}
