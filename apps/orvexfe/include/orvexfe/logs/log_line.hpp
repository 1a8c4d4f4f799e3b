#pragma once
// Service log lines as the views show them: a time of day, a level, a
// message and a short line of extra fields, from a JSON log item or from a
// raw line of the live stream; the field names a page of items uses; and a
// text split into plain runs and web links.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace orvexfe::logs {

struct LogLine {
  std::string timestamp;  // as the line gave it, or "hh:mm:ss" (UTC) from epoch milliseconds
  std::string level;      // lower case
  std::string message;
  std::string fields;  // at most six "key=value" entries, two spaces apart

  bool operator==(const LogLine&) const = default;
};

struct Segment {
  enum class Kind : uint8_t { Text, Link };
  Kind kind = Kind::Text;
  std::string text;

  bool operator==(const Segment&) const = default;
};

// At most this many entries make a line's fields, each value cut to this many characters.
inline constexpr size_t kMaxFields = 6;
inline constexpr size_t kMaxFieldChars = 48;

LogLine parse_log_line(const json::Value& value);

// Appends "key=value" for a string, number or boolean with a non-empty text,
// the text cut to 47 characters and "…" when longer than 48; nothing once
// `entries` holds six, nor for null, arrays and objects.
void format_field_value(std::vector<std::string>& entries, std::string_view key, const json::Value& value);

// The distinct keys of the objects among `items`, sorted; the keys of a
// "payload" object stand as "payload.{key}" instead of "payload".
std::vector<std::string> payload_paths(const std::vector<json::Value>& items);

// The text as plain runs and http(s) links, covering it in order; an empty
// text gives one empty run.
std::vector<Segment> linkify(std::string_view text);

// How many lines at the start of `incoming` also end `shown` (whole lines,
// every field equal): the longest such overlap, at most the shorter length.
std::size_t shared_edge(std::span<const LogLine> shown, std::span<const LogLine> incoming);

}  // namespace orvexfe::logs

namespace orvexfe::app {

// One record per raw line, in order: each line read as JSON, or as a string
// holding the whole line when it is not JSON.
std::vector<logs::LogLine> collect_log_entries(const std::vector<std::string>& lines);

}  // namespace orvexfe::app
