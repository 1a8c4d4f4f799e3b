#pragma once
// Log records of the grammar code and the highlighter, with the function name
// and payload given explicitly (a loader thread's records name the closure it
// runs in).

#include <string_view>

#include "loglib/record.hpp"

namespace synhl::detail {

template <class Payload>
void log_record_in(std::string_view module, loglib::LogLevel level, std::string_view function,
                   std::string_view message, const Payload& payload) {
  if (!loglib::enabled(level)) return;
  loglib::send_line(loglib::format_entry(level, loglib::thread_label(), module, function, message, payload));
}

template <class Payload>
void log_record(loglib::LogLevel level, std::string_view function, std::string_view message,
                const Payload& payload) {
  log_record_in("synhl::grammar", level, function, message, payload);
}

}  // namespace synhl::detail
