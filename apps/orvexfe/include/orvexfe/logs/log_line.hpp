#pragma once
// Service log lines as the views show them: a time of day, a level, a
// message and a short line of extra fields, from a JSON log item or from a
// raw line of the live stream; the field names a page of items uses; and a
// text split into plain runs and web links.

#include <cstddef>
#include <cstdint>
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

// Where the lines of a live stream join the list already shown, so that no
// line is shown twice. Each connection of the stream (and a newest page that
// replaces the list under it) first sends again lines the list may end with:
// those lines are looked for among the newest kJoinTail lines of the list
// (every field equal, in order) and dropped, wherever they end: at the end
// of the list, or inside it with the rest to follow in the connection's next
// batches. Lines after them are new. Once a line is new, or a batch matches
// nothing shown, every later line of the connection is new, so identical
// lines inside the stream all stay.
//
// Per batch, at a connection's start: the batch's first lines match the
// tail from some line on, up to the end of the list or of the batch (the
// longest match that reaches the list's end wins, else every match that
// runs out with the batch is followed on); or else the batch holds the whole
// tail, its earlier lines being older than the tail (dropped with it); or
// else nothing is dropped.
class StreamJoin {
 public:
  // The lines that come next open a connection (or meet a replaced list).
  void restart();
  // How many of the first lines of `batch`, the next lines the stream
  // brings, `shown` holds already: the caller appends the rest.
  std::size_t take(std::span<const LogLine> shown, std::span<const LogLine> batch);

 private:
  enum class Phase : uint8_t { Opening, Following, Live };
  Phase phase_ = Phase::Live;
  // While following: for each way the lines so far can lie in the list, how
  // many list lines, up to its end, they have yet to match.
  std::vector<std::size_t> pending_;
};

// How many of the list's newest lines a connection's first lines are looked for in.
inline constexpr std::size_t kJoinTail = 500;

}  // namespace orvexfe::logs

namespace orvexfe::app {

// One record per raw line, in order: each line read as JSON, or as a string
// holding the whole line when it is not JSON.
std::vector<logs::LogLine> collect_log_entries(const std::vector<std::string>& lines);

}  // namespace orvexfe::app
