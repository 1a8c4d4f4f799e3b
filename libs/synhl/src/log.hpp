#pragma once
// Log records of the grammar code, with the function name and payload given
// explicitly (a loader thread's records name the closure it runs in).

#include <string_view>

#include "loglib/record.hpp"

namespace synhl::detail {

template <class Payload>
void log_record(loglib::LogLevel level, std::string_view function, std::string_view message,
                const Payload& payload) {
  if (!loglib::enabled(level)) return;
  loglib::send_line(
      loglib::format_entry(level, loglib::thread_label(), "synhl::grammar", function, message, payload));
}

}  // namespace synhl::detail
