/*
 * Turns log entries, given as JSON values or raw text lines, into rows of time, level, message and
 * remaining fields, splits text into links and plain pieces, and matches a stream against rows
 * already shown. collect_log_entries parses each line and passes the value to parse_log_line,
 * which collects the field entries through format_field_value. StreamJoin compares such rows to
 * find how much of a stream repeats the end of the shown list. It keeps state between batches; the
 * free functions keep none.
 */
#include "orvexfe/logs/log_line.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <span>

#include <fmt/format.h>

#include "json/reader.hpp"
#include "json/text.hpp"
#include "text/case.hpp"
#include "text/space.hpp"
#include "text/utf8.hpp"

namespace orvexfe::logs {

namespace {

constexpr std::array<std::string_view, 3> kTimeKeys{"ts", "timestamp", "time"};
constexpr std::array<std::string_view, 2> kLevelKeys{"level", "lvl"};
constexpr std::array<std::string_view, 3> kMessageKeys{"message", "msg", "line"};
constexpr std::string_view kPayload = "payload";

bool is_reserved(std::string_view key) {
  for (auto group :
       {std::span<const std::string_view>(kTimeKeys), std::span<const std::string_view>(kLevelKeys),
        std::span<const std::string_view>(kMessageKeys)})
    if (std::find(group.begin(), group.end(), key) != group.end()) return true;
  return key == kPayload;
}

// The first of `keys` whose value is a string.
template <size_t N>
const std::string* first_string(const json::Value& object, const std::array<std::string_view, N>& keys) {
  for (auto key : keys)
    if (const json::Value* v = object.find(key))
      if (const std::string* s = v->as_string()) return s;
  return nullptr;
}

// "hh:mm:ss" of the UTC time `ms` milliseconds after the epoch.
std::string time_of_day(int64_t ms) {
  const int64_t seconds = ms / 1000;
  int64_t day_second = seconds % 86'400;
  // Division truncates towards zero, so a time before the epoch can leave a negative remainder:
  // -1000 ms gives -1, which becomes 86399 and prints as 23:59:59.
  if (day_second < 0) day_second += 86'400;
  return fmt::format("{:02}:{:02}:{:02}", day_second / 3600, day_second % 3600 / 60, day_second % 60);
}

// Text under a time key is passed on unchanged and goes before a number under another key;
// integers are read as milliseconds since the epoch.
std::string timestamp_of(const json::Value& object) {
  if (const std::string* text = first_string(object, kTimeKeys); text != nullptr && !text->empty())
    return *text;
  for (auto key : kTimeKeys)
    if (const json::Value* v = object.find(key); v != nullptr && v->is_integer())
      if (const auto ms = v->as_i64()) return time_of_day(*ms);
  return {};
}

// Number of characters in `s` and the byte offset where character `limit` starts.
size_t char_offset(std::string_view s, size_t limit, size_t& count) {
  count = 0;
  // Stays at the full length when s ends before character number limit. In "aéb" with limit 2 the
  // é takes two bytes, so offset becomes 3, and count goes on to 3.
  size_t offset = s.size();
  for (size_t i = 0; i < s.size(); ++count) {
    if (count == limit) offset = i;
    i += text::decode_per_byte(s, i).len;
  }
  return offset;
}

}  // namespace

void format_field_value(std::vector<std::string>& entries, std::string_view key, const json::Value& value) {
  if (entries.size() >= kMaxFields) return;
  std::string entry;
  entry.reserve(key.size() + 1 + 24);
  entry.append(key).push_back('=');
  const size_t start = entry.size();
  switch (value.kind()) {
    case json::Value::Kind::String: {
      const std::string& s = *value.as_string();
      size_t count = 0;
      // One character is given up for the ellipsis, so a cut value is exactly kMaxFieldChars long,
      // and a value of just that length stays whole.
      const size_t cut = char_offset(s, kMaxFieldChars - 1, count);
      if (count > kMaxFieldChars) {
        entry.append(s, 0, cut).append("\u2026");
      } else {
        entry.append(s);
      }
      break;
    }
    case json::Value::Kind::Bool:
      entry.append(*value.as_bool() ? "true" : "false");
      break;
    case json::Value::Kind::Unsigned:
      fmt::format_to(std::back_inserter(entry), "{}", *value.as_u64());
      break;
    case json::Value::Kind::Signed:
      fmt::format_to(std::back_inserter(entry), "{}", *value.as_i64());
      break;
    case json::Value::Kind::Float:
      json::append_double(entry, *value.as_f64());
      break;
    default:
      return;
  }
  if (entry.size() == start) return;  // an empty text makes no entry
  // Numbers are at most 24 characters, so only strings are ever cut.
  entries.push_back(std::move(entry));
}

LogLine parse_log_line(const json::Value& value) {
  LogLine line;
  const json::Value::Object* object = value.as_object();
  if (object == nullptr) {
    const std::string* s = value.as_string();
    line.message = s != nullptr ? *s : value.dump();
    return line;
  }

  line.timestamp = timestamp_of(value);
  if (const std::string* level = first_string(value, kLevelKeys)) line.level = text::lower(*level);
  if (const std::string* message = first_string(value, kMessageKeys); message != nullptr && !message->empty())
    line.message = *message;
  else
    line.message = value.dump();

  std::vector<std::string> entries;
  for (const auto& [key, v] : *object) {
    if (entries.size() >= kMaxFields) break;
    if (key == kPayload) {
      // Payload members are lifted one level: an n of 1 beside a payload with id 7 gives n=1 and
      // payload.id=7. A payload that is not an object adds nothing.
      if (const json::Value::Object* payload = v.as_object())
        for (const auto& [inner, inner_value] : *payload)
          format_field_value(entries, std::string(kPayload) + "." + inner, inner_value);
      continue;
    }
    if (is_reserved(key)) continue;
    format_field_value(entries, key, v);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i != 0) line.fields += "  ";
    line.fields += entries[i];
  }
  return line;
}

std::vector<std::string> payload_paths(const std::vector<json::Value>& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) {
    const json::Value::Object* object = item.as_object();
    if (object == nullptr) continue;
    for (const auto& [key, v] : *object) {
      if (key != kPayload) {
        paths.push_back(key);
      } else if (const json::Value::Object* payload = v.as_object()) {
        for (const auto& member : *payload) paths.push_back(std::string(kPayload) + "." + member.first);
      }
    }
  }
  // unique drops just neighbouring repeats, so the sort must come first.
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

std::vector<Segment> linkify(std::string_view text) {
  std::vector<Segment> out;
  if (text.empty()) {
    out.push_back({Segment::Kind::Text, {}});
    return out;
  }
  std::string_view rest = text;
  for (;;) {
    size_t start = rest.find("http");
    while (start != std::string_view::npos && !rest.substr(start).starts_with("http://") &&
           !rest.substr(start).starts_with("https://"))
      start = rest.find("http", start + 4);
    if (start == std::string_view::npos) break;

    size_t end = start;
    while (end < rest.size()) {
      const auto d = text::decode_per_byte(rest, end);
      if (text::is_white_space(d.cp) || d.cp == '"' || d.cp == '\'' || d.cp == '<' || d.cp == '>' ||
          d.cp == '`')
        break;
      end += d.len;
    }
    std::string_view link = rest.substr(start, end - start);
    // A link followed by ")." loses both characters here; they stay in rest and come out as text.
    while (!link.empty() && std::string_view("),.:;]}").find(link.back()) != std::string_view::npos)
      link.remove_suffix(1);
    if (link.size() < 9) break;  // the whole rest stays text

    if (start > 0) out.push_back({Segment::Kind::Text, std::string(rest.substr(0, start))});
    out.push_back({Segment::Kind::Link, std::string(link)});
    rest.remove_prefix(start + link.size());
  }
  if (!rest.empty()) out.push_back({Segment::Kind::Text, std::string(rest)});
  return out;
}

void StreamJoin::restart() {
  phase_ = Phase::Opening;
  pending_.clear();
}

// Returns how many lines at the front of batch are already in shown. pending_ holds the possible
// overlaps, each a count of lines at the end of shown that the stream has yet to repeat. With A B
// C shown, a batch B C D fits at 2 and returns 2, leaving D as new. Once Live, it returns 0 until
// restart.
std::size_t StreamJoin::take(std::span<const LogLine> shown, std::span<const LogLine> batch) {
  if (phase_ == Phase::Live || batch.empty()) return 0;
  const std::size_t tail = std::min(shown.size(), kJoinTail);
  if (phase_ == Phase::Opening) {
    pending_.clear();
    for (std::size_t n = tail; n > 0; --n) pending_.push_back(n);
  }
  // Each way on takes as many lines as it has left or the batch holds.
  std::size_t reached_end = 0;
  std::vector<std::size_t> going;
  for (const std::size_t n : pending_) {
    if (n > shown.size()) continue;  // the list was replaced meanwhile
    const std::size_t k = std::min(n, batch.size());
    if (!std::ranges::equal(batch.first(k), shown.subspan(shown.size() - n, k))) continue;
    // The overlap is complete when all n lines matched; otherwise the batch ran out first and n -
    // k lines remain. With A B C shown, a batch of just B leaves 1, so the next batch must begin
    // with C.
    if (k == n)
      reached_end = std::max(reached_end, n);
    else
      going.push_back(n - k);
  }
  const bool opening = phase_ == Phase::Opening;
  phase_ = Phase::Live;
  pending_.clear();
  // The longest completed overlap wins: with X X shown and X X Y coming in, both X lines count as
  // repeated.
  if (reached_end > 0) return reached_end;
  if (!going.empty()) {
    phase_ = Phase::Following;
    // These counts run from the end of shown, so they fit the next call only if no lines are added
    // there in between.
    pending_ = std::move(going);
    return batch.size();
  }
  if (opening && tail > 0) {
    // The stream may also begin before the compared tail, so the whole tail is looked for further
    // inside the batch. Offset 0 was covered above with n equal to tail.
    const auto whole = shown.last(tail);
    for (std::size_t i = 1; i + tail <= batch.size(); ++i)
      if (std::ranges::equal(batch.subspan(i, tail), whole)) return i + tail;
  }
  return 0;
}

}  // namespace orvexfe::logs

namespace orvexfe::app {

std::vector<logs::LogLine> collect_log_entries(const std::vector<std::string>& lines) {
  std::vector<logs::LogLine> out;
  out.reserve(lines.size());
  for (const auto& line : lines) {
    // Up to 128 levels of nesting are read; deeper text counts as plain.
    json::Reader reader(line, 129);
    json::Value value;
    // A line that is not one complete JSON value becomes a string value, which parse_log_line
    // takes over as the message, so each input line yields one row.
    if (!json::Value::read(reader, value) || !reader.finish()) value = json::Value(line);
    out.push_back(logs::parse_log_line(value));
  }
  return out;
}

}  // namespace orvexfe::app
