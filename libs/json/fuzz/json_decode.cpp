// Feeds arbitrary bytes to the reader, the generic value and a record decoder.
// Nothing may crash, hang or read outside the input; what parses must write
// back to text that parses to the same value; read over an earlier value it
// must give what a fresh read gives.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/decode.hpp"

namespace {

struct Limits {
  std::optional<uint64_t> memory_mb;
  std::optional<double> cpu_percent;
  static constexpr auto json_record() {
    return json::record("Limits", json::optional_defaulted("memory_mb", &Limits::memory_mb),
                        json::optional_defaulted("cpu_percent", &Limits::cpu_percent));
  }
  bool operator==(const Limits&) const = default;
};

struct Sample {
  std::string id;
  bool enabled = false;
  std::optional<uint32_t> pid;
  std::vector<uint16_t> ports;
  int64_t version = 0;
  std::optional<Limits> limits;
  std::map<std::string, std::string> env;
  json::Value extra;
  static constexpr auto json_record() {
    return json::record("Sample", json::required("id", &Sample::id),
                        json::defaulted("enabled", &Sample::enabled), json::optional("pid", &Sample::pid),
                        json::defaulted("ports", &Sample::ports), json::required("version", &Sample::version),
                        json::optional_defaulted("limits", &Sample::limits),
                        json::defaulted("env", &Sample::env), json::defaulted("extra", &Sample::extra));
  }
  bool operator==(const Sample&) const = default;
};

// Every member set and lists longer than most inputs', to be read over.
std::vector<Sample> earlier() {
  auto v = json::from_text<std::vector<Sample>>(
      R"([{"id":"an identifier longer than the inline room","enabled":true,"pid":7,"ports":[1,2,3,4,5],
           "version":-3,"limits":{"memory_mb":512,"cpu_percent":1.5},"env":{"K":"V"},"extra":{"a":[1,"s"]}},
          ["second",true,9,[8],4,[1,null],{"X":"Y"},"text"],{"id":"third","version":0}])");
  if (!v) std::abort();
  return *std::move(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto v = json::Value::parse(text)) {
    for (bool pretty : {false, true}) {
      const auto again = json::Value::parse(v->dump(pretty));
      if (!again || !(*again == *v)) {
        // NaN cannot come out of the reader, so the round trip must hold.
        std::abort();
      }
    }
  } else if (v.error().line == 0 || v.error().message.empty()) {
    std::abort();
  }

  const auto fresh = json::from_text<std::vector<Sample>>(text);
  std::vector<Sample> over = earlier();
  const auto read_over = json::from_text_into(text, over);
  if (fresh.has_value() != read_over.has_value()) std::abort();
  if (fresh ? !(over == *fresh) : read_over.error().text() != fresh.error().text()) std::abort();
  (void)json::from_text<Sample>(text);
  (void)json::from_text<std::map<std::string, std::vector<std::optional<double>>>>(text);

  // A shallow allowance must fail cleanly at its limit.
  json::Reader shallow(text, 3);
  (void)shallow.skip_value();
  return 0;
}
