/*
 * Builds the JSON lines of log records and hands them to the writer. append_head writes the fixed
 * fields, PayloadKeys writes the arguments under keys prepared beforehand from their source text,
 * and send_line queues the finished line, or prints it to standard error while no sender is set.
 * The thread's label and a reusable line buffer are thread-local, so using them takes no lock.
 * flush blocks until the writer has dealt with what was queued before it.
 */
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>

#include "global.hpp"
#include "loglib/record.hpp"
#include "text.hpp"
#include "text/props.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace loglib {
namespace {

// Relaxed order is enough, since the numbers only have to differ.
std::atomic<std::uint64_t> next_thread_number{1};

// The number is taken once and survives relabel, so a renamed thread can still be matched. Thread
// 7 is labelled "7#7" without a name and "io#7" after being named "io".
struct ThreadInfo {
  std::uint64_t number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
  std::string label;

  // On Linux the main thread's id equals the process id.
  ThreadInfo() { relabel(gettid() == getpid() ? std::string_view("main") : std::string_view()); }

  void relabel(std::string_view name) {
    const fmt::format_int n(number);
    label.assign(name.empty() ? std::string_view(n.data(), n.size()) : name);
    label.push_back('#');
    label.append(n.data(), n.size());
  }
};

thread_local ThreadInfo this_thread;

}  // namespace

namespace detail {
const std::string& thread_label_ref() { return this_thread.label; }
}  // namespace detail

namespace {

struct LineBufferSlot {
  // A buffer grown past this by a long line is let go when given back.
  static constexpr std::size_t kKeptBytes = 16 * 1024;
  std::string text;
  // Set while a line is being built in text, so that a nested log call on the same thread does not
  // overwrite it.
  bool taken = false;
};

thread_local LineBufferSlot line_buffer_slot;

}  // namespace

namespace detail {

// Returns null when this thread's buffer is already in use. A successful take must be paired with
// give_back_line_buffer, or later calls on the thread keep getting null.
std::string* take_line_buffer() noexcept {
  LineBufferSlot& slot = line_buffer_slot;
  if (slot.taken) return nullptr;
  slot.taken = true;
  slot.text.clear();
  return &slot.text;
}

void give_back_line_buffer() noexcept {
  LineBufferSlot& slot = line_buffer_slot;
  // Swapping with an empty string releases the memory, which clear would keep.
  if (slot.text.capacity() > LineBufferSlot::kKeptBytes) std::string().swap(slot.text);
  slot.taken = false;
}

}  // namespace detail

std::string thread_label() { return this_thread.label; }

void set_thread_name(std::string_view name) {
  this_thread.relabel(name);
  // The system takes at most 15 bytes and a terminating null and rejects longer names, so the name
  // is cut here; the label keeps it whole. The zeroed array supplies the terminator.
  char system_name[16] = {};
  name.copy(system_name, std::min<std::size_t>(name.size(), 15));
  pthread_setname_np(pthread_self(), system_name);
}

// Turns an argument's source text into a key: letters, digits and dots stay, and a run of other
// characters becomes one underscore. For example "&foo->bar" gives "foo_bar", and
// "items[0].size()" gives "items_0_.size" once the outer underscores are stripped.
std::string payload_key(std::string_view expression) {
  const std::string repaired = text::repair(expression);
  std::string_view s = text::trim(repaired);
  if (!s.empty() && s.front() == '&') s = text::trim(s.substr(1));
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);

  std::string key;
  key.reserve(s.size());
  bool after_underscore = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t c = text::next(s, i);
    if (c == '.' || text::is_alphanumeric(c)) {
      key.append(s.substr(start, i - start));
      after_underscore = false;
    } else if (c == '_') {
      key.push_back('_');
      after_underscore = true;
    } else {
      if (!after_underscore) key.push_back('_');
      after_underscore = true;
    }
  }
  const auto first = key.find_first_not_of('_');
  // An expression made of symbols alone yields an empty key.
  if (first == std::string::npos) return {};
  return key.substr(first, key.find_last_not_of('_') - first + 1);
}

std::int64_t now_millis() noexcept {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

namespace detail {

// Leaves the record open after "payload": the caller has to append one JSON value and the closing
// brace.
void append_head(std::string& out, std::int64_t timestamp_ms, LogLevel level, std::string_view thread,
                 std::string_view module, std::string_view function, std::string_view message) {
  out += "{\"timestamp\":";
  append_integer(out, timestamp_ms);
  out += ",\"level\":\"";
  out += level.name();
  out += "\",\"thread\":";
  json::append_quoted(out, thread);
  out += ",\"module\":";
  json::append_quoted(out, module);
  out += ",\"function\":";
  json::append_quoted(out, function);
  out += ",\"message\":";
  json::append_quoted(out, message);
  out += ",\"payload\":";
}

}  // namespace detail

namespace {

void report_lost(std::string_view line) {
  std::string text = "failed to send log message: sending on a closed channel, Original log: ";
  text += line;
  text.push_back('\n');
  detail::write_stderr(text);
}

}  // namespace

void send_line(std::string_view line) {
  // Acquire pairs with the exchange in init, so a pointer seen here leads to a fully built Sender.
  const Sender* sender = detail::global_sender.load(std::memory_order_acquire);
  if (sender == nullptr) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line).push_back('\n');
    detail::write_stderr(text);
    return;
  }
  if (!sender->send_line(line)) report_lost(line);
}

void flush() {
  const Sender* sender = detail::global_sender.load(std::memory_order_acquire);
  if (sender == nullptr) return;
  std::promise<void> ack;
  auto done = ack.get_future();
  if (!sender->send_flush(ack)) return;
  // wait, unlike get, does not throw when the writer ends and drops the promise unanswered, so
  // this returns in that case too.
  done.wait();
}

std::string PerfSpan::format(std::int64_t timestamp_ms, LogLevel level, std::string_view thread,
                             std::string_view name, std::string_view module, std::string_view function,
                             std::string_view file, std::uint32_t line, std::chrono::nanoseconds elapsed) {
  // A negative duration is clamped to 0 first, because the cast to unsigned would turn it into a
  // huge number.
  const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0));
  // Whole seconds and the remainder are converted separately: 1,500,000,000 ns gives 1 + 0.5
  // seconds, so 1500 ms.
  const double ms =
      (static_cast<double>(ns / 1'000'000'000) + static_cast<double>(ns % 1'000'000'000) / 1e9) * 1000;
  std::string out;
  out.reserve(224 + file.size() + name.size());
  detail::append_head(out, timestamp_ms, level, thread, module, function, "perf span");
  // The payload's keys in sorted order.
  out += "{\"elapsed_ms\":";
  json::append_double(out, ms);
  out += ",\"elapsed_us\":";
  detail::append_unsigned(out, ns / 1000);
  out += ",\"file\":";
  json::append_quoted(out, file);
  out += ",\"line\":";
  detail::append_unsigned(out, line);
  out += ",\"rss_bytes\":null,\"rss_delta_bytes\":null,\"span\":";
  json::append_quoted(out, name);
  out += "}}";
  return out;
}

void PerfSpan::finish() noexcept {
  // Taken before formatting, so that building the line does not count towards the span.
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  send_line(format(now_millis(), level_, detail::thread_label_ref(), name_, module_, function_, file_, line_,
                   std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed)));
}

namespace detail {

// Splits at commas outside brackets and quotes. The text a, f(b, c), "x,y" gives three pieces,
// which keep their surrounding spaces and point into the caller's text.
std::vector<std::string_view> split_arguments(std::string_view text) {
  std::vector<std::string_view> pieces;
  if (text::trim(text).empty()) return pieces;
  int depth = 0;
  char quote = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the literal.
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    switch (c) {
      case '"':
        quote = c;
        break;
      case '\'':
        // A digit separator (1'000) is not a character literal.
        if (i == 0 || !::text::is_alphanumeric(static_cast<unsigned char>(text[i - 1]))) quote = c;
        break;
      case '(':
      case '[':
      case '{':
        ++depth;
        break;
      case ')':
      case ']':
      case '}':
        --depth;
        break;
      case ',':
        if (depth == 0) {
          pieces.push_back(text.substr(start, i - start));
          start = i + 1;
        }
        break;
      default:
        break;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Does the key work once, so that write only walks two ready lists. For keys b, a, b the sorted
// indexes are 1, 0, 2; index 0 is dropped as a repeat, leaving order_ as 1, 2 with the prefixes
// for a and b.
PayloadKeys::PayloadKeys(std::string_view arguments_text, std::size_t count) {
  const auto pieces = split_arguments(arguments_text);
  keys_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Source text that does not split into one piece per argument (a comma
    // inside template arguments) falls back to numbered keys.
    keys_.push_back(pieces.size() == count ? payload_key(pieces[i]) : fmt::format_int(i).str());
  }
  std::vector<std::size_t> sorted(count);
  std::iota(sorted.begin(), sorted.end(), std::size_t{0});
  // Stability keeps equal keys in argument order, which lets the loop below pick the last one.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [this](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    // A key given twice holds the value of its last argument.
    if (k + 1 < sorted.size() && keys_[sorted[k + 1]] == keys_[sorted[k]]) continue;
    std::string prefix;
    json::append_quoted(prefix, keys_[sorted[k]]);
    prefix.push_back(':');
    prefixes_.push_back(std::move(prefix));
    order_.push_back(sorted[k]);
  }
}

// args must be in the original argument order and reach every index in order_, as no bounds are
// checked.
void PayloadKeys::write(std::string& out, const ArgRef* args) const {
  out.push_back('{');
  for (std::size_t k = 0; k < order_.size(); ++k) {
    if (k != 0) out.push_back(',');
    out += prefixes_[k];
    const ArgRef& arg = args[order_[k]];
    arg.write(out, arg.value);
  }
  out.push_back('}');
}

}  // namespace detail
}  // namespace loglib
