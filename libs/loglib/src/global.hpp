#pragma once
// The process-wide sending end of the writer channel.

#include <atomic>

#include "loglib/writer.hpp"

namespace loglib::detail {

// Set at most once by `init` and never cleared; null while not set up.
extern std::atomic<const Sender*> global_sender;

}  // namespace loglib::detail
