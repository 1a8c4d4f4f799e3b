#pragma once
// Starting a thread the program cannot run without. The thread carries
// `name` as its system name (cut to the 15 bytes the system keeps), which
// shows in debuggers and process lists. When the system cannot start a thread
// there is nothing sound left to do: the program prints "failed to spawn
// thread" on standard error and aborts.

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace chan {

template <class F>
std::thread spawn_or_die(std::string_view name, F&& f) {
  std::thread thread;
  try {
    thread = std::thread(std::forward<F>(f));
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  char system_name[16] = {};
  name.copy(system_name, std::min<std::size_t>(name.size(), 15));
  pthread_setname_np(thread.native_handle(), system_name);
  return thread;
}

}  // namespace chan
