// Feeds arbitrary bytes to the log-line parsing as the live stream would
// (repaired UTF-8) and as they come. Nothing may crash; a record keeps at most
// six fields, links cover the text exactly and start with a scheme, and the
// UTF-8 repair yields well-formed text and keeps well-formed text as it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "orvexfe/logs/log_line.hpp"
#include "text/utf8.hpp"

namespace {

using namespace orvexfe;

void check_line(const std::string& text) {
  const auto entries = app::collect_log_entries({text});
  if (entries.size() != 1) std::abort();
  const logs::LogLine& line = entries[0];
  std::string joined;
  for (const auto& segment : logs::linkify(line.message)) {
    if (segment.kind == logs::Segment::Kind::Link) {
      if (!segment.text.starts_with("http://") && !segment.text.starts_with("https://")) std::abort();
      if (segment.text.size() < 9) std::abort();
    }
    joined += segment.text;
  }
  if (joined != line.message) std::abort();

  if (auto value = json::Value::parse(text)) {
    std::vector<std::string> fields;
    if (const auto* object = value->as_object())
      for (const auto& [key, v] : *object) logs::format_field_value(fields, key, v);
    if (fields.size() > logs::kMaxFields) std::abort();
    (void)logs::payload_paths({*value});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string repaired = text::repair(raw);
  if (!text::valid(repaired)) std::abort();
  if (text::valid(raw) != (repaired == raw)) std::abort();
  check_line(repaired);
  check_line(std::string(raw));
  return 0;
}
