// Starts the client program (build/bin/orvexfe, beside this one) against
// the fake admin server, in a private temporary HOME and XDG_STATE_HOME as
// the tests run it, lets it reach the dashboard and settle, then
// measures over an idle period, the worker polling every 5 seconds:
//   window:   the program's CPU time and wake-ups (context switches) per
//             second, in all and per thread, its window focused (--cpu;
//             needs DISPLAY and xdotool; idle_window.sh starts an Xvfb)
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

#include "beside.hpp"
#include "support/client_program.hpp"
#include "worker_fake_server.hpp"

namespace {

using namespace std::chrono;
using bench_client::program;
using orvexfe::testkit::ClientHome;
using orvexfe::testkit::FakeOrvex;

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

// Context switches of each thread of a process, by thread id and name:
// voluntary ones are wake-ups (the thread blocked and was woken), the others
// preemptions (another thread took the core: a measure of the machine's
// load more than of the program). Beside them, the thread's time on a CPU
// in nanoseconds (schedstat), finer than the clock ticks of stat.
struct ThreadCount {
  size_t wake_ups = 0;
  size_t preempted = 0;
  unsigned long long cpu_ns = 0;
};

std::map<std::string, ThreadCount> thread_counts(pid_t pid) {
  std::map<std::string, ThreadCount> threads;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "status");
    std::string name;
    ThreadCount count;
    for (std::string line; std::getline(in, line);) {
      const auto value = [&] { return std::stoull(line.substr(line.find(':') + 1)); };
      if (line.starts_with("Name:")) name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.starts_with("voluntary_ctxt_switches:")) count.wake_ups = value();
      if (line.starts_with("nonvoluntary_ctxt_switches:")) count.preempted = value();
    }
    std::ifstream(task.path() / "schedstat") >> count.cpu_ns;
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
  // Focused, as a user looking at it: the worker polls only then. Without a
  // window manager nothing else gives the window the keyboard focus.
  if (std::system("timeout 60 xdotool search --sync --onlyvisible --name '^Orvex$' windowfocus --sync "
                  ">/dev/null 2>&1") != 0)
    std::fprintf(stderr, "window: could not focus the program's window\n");
  // Start-up, the first poll, and the toast of its alert: shown for 5 s,
  // then faded out. What follows is the steady state.
  std::this_thread::sleep_for(9s);
  const size_t requests0 = server.server.request_count();
  const double c0 = cpu_seconds(pid);
  const auto w0 = thread_counts(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = cpu_seconds(pid) - c0;
  const auto w1 = thread_counts(pid);
  size_t wakes = 0, preempted = 0;
  double threads_ns = 0;  // the threads alive at both ends
  std::string by_thread;
  for (const auto& [thread, count] : w1) {
    const auto before = w0.find(thread);
    const ThreadCount start = before == w0.end() ? ThreadCount{} : before->second;
    const size_t n = count.wake_ups - start.wake_ups;
    const size_t p = count.preempted - start.preempted;
    const double ns = double(count.cpu_ns - start.cpu_ns);
    wakes += n;
    preempted += p;
    threads_ns += ns;
    if (n + p > 0)
      by_thread += fmt::format("  {}: {:.2f} wake-ups/s, {:.2f} preempted/s, {:.3f}% of one core\n", thread,
                               double(n) / seconds, double(p) / seconds, 100.0 * ns / 1e9 / seconds);
  }
  const size_t requests = server.server.request_count() - requests0;
  kill(pid, SIGTERM);
  client.wait();
  std::printf(
      "window idle %d s: %.3f s CPU (%.2f%% of one core; by thread %.3f%%), %.1f wake-ups/s, %.1f "
      "preempted/s, %zu requests\n",
      seconds, cpu, 100.0 * cpu / seconds, 100.0 * threads_ns / 1e9 / seconds, double(wakes) / seconds,
      double(preempted) / seconds, requests);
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
