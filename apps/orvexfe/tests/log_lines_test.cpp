// Service log lines: JSON items and raw stream lines into display records,
// the field names of a page, and links in a text.

#include "orvexfe/logs/log_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvexfe/logs/utf8.hpp"

namespace logs = orvexfe::logs;
using logs::LogLine;
using logs::Segment;

namespace {

LogLine from_text(const std::string& line) { return orvexfe::app::collect_log_entries({line}).at(0); }

std::string fmt_line(std::size_t i) { return "line " + std::to_string(i); }

json::Value value(std::string_view text) {
  auto v = json::Value::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

}  // namespace

TEST(LogLines, RecordsFromLines) {
  struct Case {
    std::string line;
    LogLine want;
  };
  const std::vector<Case> cases = {
      {R"({"ts":1700000000123,"level":"INFO","msg":"started","port":8080})",
       {"22:13:20", "info", "started", "port=8080"}},
      {R"({"ts":"2024-01-02T03:04:05Z","message":"m"})", {"2024-01-02T03:04:05Z", "", "m", ""}},
      // An empty text time falls back to a numeric one; text times win over numbers whatever the key.
      {R"({"ts":"","time":0,"msg":"x"})", {"00:00:00", "", "x", ""}},
      {R"({"ts":5,"time":"later","msg":"x"})", {"later", "", "x", ""}},
      // Seconds round toward zero before the day is taken.
      {R"({"ts":-1000,"msg":"x"})", {"23:59:59", "", "x", ""}},
      {R"({"ts":-1,"msg":"x"})", {"00:00:00", "", "x", ""}},
      {R"({"ts":1.5,"msg":"x"})", {"", "", "x", ""}},
      {R"({"ts":18446744073709551615,"timestamp":86399999,"msg":"x"})", {"23:59:59", "", "x", ""}},
      {R"({"level":7,"lvl":"WARN","msg":"x"})", {"", "warn", "x", ""}},
      {R"({"level":"ΣΟΦΟΣ","msg":"x"})", {"", "σοφος", "x", ""}},
      // No message: the whole object, compact, keys in order.
      {R"({ "b": [1, 2], "a" : 1 })", {"", "", R"({"a":1,"b":[1,2]})", "a=1"}},
      {"{}", {"", "", "{}", ""}},
      {R"({"message":"","msg":"hello"})", {"", "", R"({"message":"","msg":"hello"})", ""}},
      {R"({"msg":"m","payload":{"user":"bob","n":{"k":1}}})", {"", "", "m", "payload.user=bob"}},
      {R"({"msg":"m","payload":"flat","line":3})", {"", "", "m", ""}},
      {R"({"msg":"m","h":1,"g":true,"f":0.25,"e":-3,"d":"","c":null,"b":[1],"a":{}})",
       {"", "", "m", "e=-3  f=0.25  g=true  h=1"}},
      {R"({"msg":"m","a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8})",
       {"", "", "m", "a=1  b=2  c=3  d=4  e=5  f=6"}},
      {R"({"msg":"m","x":1.0,"y":1e21})", {"", "", "m", "x=1.0  y=1e21"}},
      // Not JSON, or not an object.
      {"plain words here", {"", "", "plain words here", ""}},
      {R"("{\"msg\":\"inner\"}")", {"", "", R"({"msg":"inner"})", ""}},
      {"[1, 2]", {"", "", "[1,2]", ""}},
      {" 42 ", {"", "", "42", ""}},
      {"null", {"", "", "null", ""}},
      {R"({"msg":"x"} trailing)", {"", "", R"({"msg":"x"} trailing)", ""}},
      {"", {"", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(from_text(c.line), c.want) << c.line;
}

TEST(LogLines, NestingLimit) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(from_text(nested(128)).message, nested(128));  // read as JSON: compact form
  const std::string deep = "[ " + nested(128) + "]";
  EXPECT_EQ(from_text(deep).message, deep);  // 129 levels: kept as the raw text
}

TEST(LogLines, FieldValuesAreCutByCharacters) {
  std::vector<std::string> entries;
  const std::string e48 = std::string(47, 'x') + "é";  // 48 characters, 49 bytes
  logs::format_field_value(entries, "k", json::Value(e48));
  logs::format_field_value(entries, "long_key_is_never_cut", json::Value(std::string(49, 'y')));
  logs::format_field_value(entries, "u", json::Value(std::string(48, 'u') + "ü"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], "k=" + e48);
  EXPECT_EQ(entries[1], "long_key_is_never_cut=" + std::string(47, 'y') + "…");
  EXPECT_EQ(entries[2], "u=" + std::string(47, 'u') + "…");
  entries.resize(6);
  logs::format_field_value(entries, "late", json::Value(1));
  EXPECT_EQ(entries.size(), 6u);
}

TEST(LogLines, PayloadPaths) {
  const std::vector<json::Value> items = {
      value(R"({"msg":"a","zeta":1,"payload":{"user":"u","n":{"deep":1}}})"),
      value(R"({"msg":"b","alpha":1,"payload":"text"})"),
      value(R"({"payload":{}, "ts": 1})"),
      value(R"("not an object")"),
      value("{}"),
  };
  EXPECT_EQ(logs::payload_paths(items),
            (std::vector<std::string>{"alpha", "msg", "payload.n", "payload.user", "ts", "zeta"}));
  EXPECT_TRUE(logs::payload_paths({}).empty());
}

TEST(LogLines, Links) {
  using K = Segment::Kind;
  struct Case {
    std::string text;
    std::vector<Segment> want;
  };
  const std::vector<Case> cases = {
      {"", {{K::Text, ""}}},
      {"no links", {{K::Text, "no links"}}},
      {"see https://example.com/a.", {{K::Text, "see "}, {K::Link, "https://example.com/a"}, {K::Text, "."}}},
      {"(http://x.io/p)", {{K::Text, "("}, {K::Link, "http://x.io/p"}, {K::Text, ")"}}},
      {"http://a then https://b.example", {{K::Text, "http://a then https://b.example"}}},
      {"httpx http:/ https://ok.io,",
       {{K::Text, "httpx http:/ "}, {K::Link, "https://ok.io"}, {K::Text, ","}}},
      {"HTTPS://upper.io", {{K::Text, "HTTPS://upper.io"}}},
      {"a http://one.io\"b\" <https://two.io/x?y=1>`",
       {{K::Text, "a "},
        {K::Link, "http://one.io"},
        {K::Text, "\"b\" <"},
        {K::Link, "https://two.io/x?y=1"},
        {K::Text, ">`"}}},
      {"http://é.io\u00A0next", {{K::Link, "http://é.io"}, {K::Text, "\u00A0next"}}},
      {"end http://x.io/a]});:", {{K::Text, "end "}, {K::Link, "http://x.io/a"}, {K::Text, "]});:"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(logs::linkify(c.text), c.want) << c.text;
}

// A stream's batches joined to a shown list. A word stands for a line whose
// text is the word at a time of its own ("x@2" is the text x at another
// time); "|" opens a connection before the batch that follows it.
TEST(StreamJoin, EachLineJoinsOnce) {
  const auto line = [](std::string_view word) {
    const auto at = word.find('@');
    const std::string text(word.substr(0, at));
    return LogLine{"10:00:" + (at == word.npos ? text : std::string(word.substr(at + 1))), "info", text, ""};
  };
  const auto lines = [&](const std::vector<std::string>& words) {
    std::vector<LogLine> out;
    for (const auto& w : words) out.push_back(line(w));
    return out;
  };
  struct Case {
    const char* what;
    std::vector<std::string> shown;
    std::vector<std::vector<std::string>> batches;  // a batch {"|"} opens a connection
    std::vector<std::string> want;
  };
  const std::vector<std::string> abcde{"a", "b", "c", "d", "e"};
  const std::vector<Case> cases{
      {"replay reaching the end", abcde, {{"|"}, {"c", "d", "e", "f"}}, {"a", "b", "c", "d", "e", "f"}},
      {"replay split over two batches",
       abcde,
       {{"|"}, {"c", "d"}, {"e", "f"}},
       {"a", "b", "c", "d", "e", "f"}},
      {"replay ending inside the tail", abcde, {{"|"}, {"b", "c"}, {"g"}}, {"a", "b", "c", "d", "e", "g"}},
      {"replay ending inside the tail, the rest later",
       abcde,
       {{"|"}, {"b", "c"}, {"d"}, {"e", "g"}},
       {"a", "b", "c", "d", "e", "g"}},
      {"replay with nothing new", abcde, {{"|"}, {"a", "b", "c", "d", "e"}}, abcde},
      {"replay of the last line alone", abcde, {{"|"}, {"e"}, {"f"}}, {"a", "b", "c", "d", "e", "f"}},
      {"duplicates inside a batch after the replay",
       abcde,
       {{"|"}, {"e", "x", "x"}},
       {"a", "b", "c", "d", "e", "x", "x"}},
      {"duplicates inside a batch that matches nothing",
       abcde,
       {{"|"}, {"x", "x"}},
       {"a", "b", "c", "d", "e", "x", "x"}},
      {"a replay of duplicates", {"a", "x"}, {{"|"}, {"x", "x"}}, {"a", "x", "x"}},
      {"a batch older than the whole tail",
       abcde,
       {{"|"}, {"y", "z", "a", "b", "c", "d", "e", "f"}},
       {"a", "b", "c", "d", "e", "f"}},
      {"a batch of nothing shown, then sent again",
       abcde,
       {{"|"}, {"p", "q"}, {"|"}, {"p", "q"}, {"r"}},
       {"a", "b", "c", "d", "e", "p", "q", "r"}},
      {"same text at another time", abcde, {{"|"}, {"e@9"}}, {"a", "b", "c", "d", "e", "e@9"}},
      {"a later batch is never matched",
       abcde,
       {{"|"}, {"e"}, {"e", "f"}},
       {"a", "b", "c", "d", "e", "e", "f"}},
      {"no connection opened", abcde, {{"d", "e"}}, {"a", "b", "c", "d", "e", "d", "e"}},
      {"a replay that breaks off", abcde, {{"|"}, {"c", "d"}, {"x"}}, {"a", "b", "c", "d", "e", "x"}},
      {"the way on that holds is followed",
       {"x", "y", "x", "z"},
       {{"|"}, {"x"}, {"z", "w"}},
       {"x", "y", "x", "z", "w"}},
      {"the longest match that reaches the end",
       {"x", "y", "x", "y"},
       {{"|"}, {"x", "y", "x", "y", "w"}},
       {"x", "y", "x", "y", "w"}},
      {"an empty list", {}, {{"|"}, {"a", "b"}}, {"a", "b"}},
      {"a flaky stream: 2 lines, 1 line, end, again and again",
       abcde,
       {{"|"},
        {"f", "g"},
        {"h"},
        {"|"},
        {"f", "g"},
        {"h"},
        {"|"},
        {"f", "g"},
        {"h"},
        {"|"},
        {"f", "g"},
        {"h"}},
       {"a", "b", "c", "d", "e", "f", "g", "h"}},
  };
  for (const auto& c : cases) {
    std::vector<LogLine> list = lines(c.shown);
    logs::StreamJoin join;
    for (const auto& words : c.batches) {
      if (words == std::vector<std::string>{"|"}) {
        join.restart();
        continue;
      }
      const auto batch = lines(words);
      const std::size_t shown = join.take(list, batch);
      ASSERT_LE(shown, batch.size()) << c.what;
      list.insert(list.end(), batch.begin() + static_cast<std::ptrdiff_t>(shown), batch.end());
    }
    EXPECT_EQ(list, lines(c.want)) << c.what;
  }
}

// Only the newest kJoinTail lines are looked at: a replay reaching further
// back is found by the tail it holds; a lone older line is not found.
TEST(StreamJoin, LooksOnlyAtTheTail) {
  std::vector<LogLine> list;
  for (std::size_t i = 0; i < logs::kJoinTail + 100; ++i) list.push_back({"", "", fmt_line(i), ""});
  std::vector<LogLine> replay(list.begin() + 50, list.end());
  replay.push_back({"", "", "new", ""});
  logs::StreamJoin join;
  join.restart();
  EXPECT_EQ(join.take(list, replay), replay.size() - 1);
  join.restart();
  const std::vector<LogLine> older{list[50], {"", "", "new", ""}};
  EXPECT_EQ(join.take(list, older), 0u);
}

TEST(LogLines, Utf8Repair) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"é€😀", "é€😀"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xE2\x82", "\uFFFD"},                  // cut short: one replacement
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate: three ill-formed bytes
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // overlong
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"x\xF0\x9F\x98", "x\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(logs::utf8_lossy(c.in), c.out);
    EXPECT_EQ(logs::valid_utf8(c.in), c.in == c.out);
  }
}
