/*
 * Checks in a single process how a log call becomes one line of JSON. The macro's argument text is
 * split into pieces, each piece becomes a payload key, the keys are sorted, and the values are
 * written beside them after the fixed fields. Early tests call these steps directly with fixed
 * times and labels, so whole lines can be compared; the macro tests at the end run the full path.
 * No test sets up a logger, because the macro tests rely on records reaching standard error, where
 * they capture them.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "loglib/loglib.hpp"

namespace {

using loglib::LogLevel;

// Apart from letter case the whole text must match: blanks are not trimmed, and neither shortened
// nor longer forms are accepted.
TEST(LogLevel, ParsesNamesWithoutCaseAndNothingElse) {
  const std::vector<std::pair<const char*, std::optional<LogLevel>>> cases = {
      {"trace", LogLevel::Trace},
      {"DEBUG", LogLevel::Debug},
      {"Info", LogLevel::Info},
      {"WARN", LogLevel::Warn},
      {"Warn", LogLevel::Warn},
      {"ERROR", LogLevel::Error},
      {"", std::nullopt},
      {" warn", std::nullopt},
      {"warn ", std::nullopt},
      {"Warning", std::nullopt},
      {"err", std::nullopt},
      {"verbose", std::nullopt},
      {"\xc3\x89rror", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(LogLevel::parse(text), want) << '"' << text << '"';
}

// Codes 0 to 4 follow rising severity and index the names, so code 3 is "warn". Reordering the
// codes would break both the comparisons and this table.
TEST(LogLevel, OrderedByteWithLowerCaseNames) {
  static_assert(sizeof(LogLevel) == 1);
  EXPECT_LT(LogLevel(LogLevel::Trace), LogLevel::Debug);
  EXPECT_LT(LogLevel(LogLevel::Warn), LogLevel::Error);
  const char* names[] = {"trace", "debug", "info", "warn", "error"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LogLevel(static_cast<LogLevel::Code>(i)).name(), names[i]);
}

// Outer blanks, a leading "&" and outer punctuation go, dots stay, and a run of other characters
// becomes one underscore. An underscore already in the text is kept: in "a(_b" the bracket adds
// one before it, giving "a__b", while in "a_(b" the bracket follows one and adds none. The literal
// with \xff is in two parts because the hex escape would otherwise take in the "b".
TEST(PayloadKey, DerivedFromExpressionText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"&bytes", "bytes"},
      {"mode.name()", "mode.name"},
      {"&parsed_tree", "parsed_tree"},
      {"a + b", "a_b"},
      {"\"total size\"", "total_size"},
      {"a_(b", "a_b"},
      {"a(_b", "a__b"},
      {"()", ""},
      {"&error.to_string()", "error.to_string"},
      {"  & \t name \n", "name"},
      {"\"", ""},
      {"\xc3\xa9t\xc3\xa9 \xe2\x85\xa0 \xd9\xa3", "\xc3\xa9t\xc3\xa9_\xe2\x85\xa0_\xd9\xa3"},  // été Ⅰ ٣
      {"\xe2\x80\x83x\xe2\x80\x83", "x"},  // em spaces trimmed
      {"a\xff"
       "b",
       "a_b"},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(loglib::payload_key(text), key) << text;
}

TEST(FormatEntry, FieldsInOrderWithEscapes) {
  std::string line;
  loglib::append_entry(line, 1700000000123, LogLevel::Warn, "worker#7", "synhl::grammar", "load",
                       "say \"hi\" \\ \t\x01 \xc3\xa9", std::string_view("plain \"text\""));
  EXPECT_EQ(line,
            R"({"timestamp":1700000000123,"level":"warn","thread":"worker#7","module":"synhl::grammar",)"
            R"("function":"load","message":"say \"hi\" \\ \t\u0001 é","payload":"plain \"text\""})");
}

TEST(FormatEntry, ObjectPayloadWritesKeysSorted) {
  loglib::Object payload;
  payload.insert("lines", 12);
  payload.insert("bytes", 4096u);
  payload.insert("ratio", 12.0);
  payload.insert("ok", true);
  payload.insert("none", nullptr);
  payload.insert("nested", loglib::Object{{"b", "x"}, {"a", loglib::Array{1, -2.5, "s"}}});
  payload.insert("lines", 13);  // replaces
  std::string line;
  loglib::append_entry(line, 5, LogLevel::Info, "t", "m", "f", "msg", payload);
  EXPECT_EQ(line,
            R"({"timestamp":5,"level":"info","thread":"t","module":"m","function":"f","message":"msg",)"
            R"("payload":{"bytes":4096,"lines":13,"nested":{"a":[1,-2.5,"s"],"b":"x"},"none":null,"ok":true,)"
            R"("ratio":12.0}})");
}

TEST(FormatEntry, StampsCurrentTime) {
  const auto before = loglib::now_millis();
  const std::string line = loglib::format_entry(LogLevel::Error, "x#1", "m", "f", "boom", loglib::Value{});
  const auto after = loglib::now_millis();
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(line, m, std::regex(R"(\{"timestamp":(\d+),"level":"error",.*"payload":null\})")));
  // The bounds are inclusive because all three clock reads can fall in the same millisecond.
  const auto ts = std::stoll(m[1]);
  EXPECT_GE(ts, before);
  EXPECT_LE(ts, after);
}

// Commas inside brackets, braces, strings and character literals do not split, and the apostrophe
// in 1'000 is a digit separator, not an opening quote. Leading blanks stay in the pieces;
// payload_key trims them later.
TEST(PayloadArguments, SplitAtTopLevelCommas) {
  using loglib::detail::split_arguments;
  EXPECT_TRUE(split_arguments("").empty());
  const auto pieces = split_arguments(R"(a, f(b, c), "x, y", ',', v[1, 2], {3, 4}, 1'000)");
  const std::vector<std::string_view> want = {"a",        " f(b, c)", R"( "x, y")", " ','",
                                              " v[1, 2]", " {3, 4}",  " 1'000"};
  EXPECT_EQ(pieces, want);
}

// Names and values pair up by position before sorting. "lines" stands at positions 0 and 3, so the
// value 4 replaces 3. In the last check angle brackets do not group, so the text gives two pieces
// for one argument and the key becomes "0".
TEST(PayloadArguments, KeysSortedAndLastDuplicateWins) {
  const loglib::detail::PayloadKeys keys("lines, &bytes, \"a b\", lines", 4);
  const int lines = 3, bytes = 10, late = 4;
  const loglib::detail::ArgRef args[] = {loglib::detail::ArgRef::of(lines), loglib::detail::ArgRef::of(bytes),
                                         loglib::detail::ArgRef::of("v"), loglib::detail::ArgRef::of(late)};
  std::string out;
  keys.write(out, args);
  EXPECT_EQ(out, R"({"a_b":"v","bytes":10,"lines":4})");
  // Text that does not split into one piece per argument falls back to numbered keys.
  EXPECT_EQ(loglib::detail::PayloadKeys("f<a, b>(x)", 1).keys(), std::vector<std::string>{"0"});
}

// Has no formatter, so it is logged as its underlying number.
enum class Mode { Fast = 2 };
struct Point {
  int x, y;
};

}  // namespace

// A specialization must be declared in a namespace that encloses fmt, so the unnamed namespace is
// closed before it and reopened afterwards.
template <>
struct fmt::formatter<Point> {
  // Consumes no format options, so just a plain "{}" works for this type.
  constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const Point& p, Context& ctx) const {
    return fmt::format_to(ctx.out(), "({}, {})", p.x, p.y);
  }
};

// A value whose text is written by logging a record of its own.
struct Noisy {};
template <>
struct fmt::formatter<Noisy> {
  constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const Noisy&, Context& ctx) const {
    const int depth = 2;
    // Runs on the same thread while the outer record is half written, so any buffer shared between
    // the two records would mix them.
    LOGLIB_WARN("demo::inner", "while formatting", depth);
    return fmt::format_to(ctx.out(), "noisy");
  }
};

namespace {

TEST(PayloadArguments, ValuesOfEveryKind) {
  auto json = [](const auto& v) {
    std::string s;
    loglib::append_value(s, v);
    return s;
  };
  EXPECT_EQ(json(true), "true");
  EXPECT_EQ(json(-5), "-5");
  // The largest 64-bit unsigned value; passing through a signed integer or a double would change
  // it.
  EXPECT_EQ(json(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(json(0.25), "0.25");
  EXPECT_EQ(json(1e21), "1e21");
  EXPECT_EQ(json(std::string("q\"")), R"("q\"")");
  EXPECT_EQ(json('c'), R"("c")");
  EXPECT_EQ(json(std::optional<int>{}), "null");
  EXPECT_EQ(json(std::optional<int>{4}), "4");
  EXPECT_EQ(json(std::vector<std::string>{"a", "b"}), R"(["a","b"])");
  EXPECT_EQ(json(LogLevel(LogLevel::Debug)), R"("debug")");
  EXPECT_EQ(json(Mode::Fast), "2");
  EXPECT_EQ(json(Point{1, 2}), "\"(1, 2)\"");
}

TEST(ThreadLabel, NameAndNumberOrNumberTwice) {
  EXPECT_TRUE(std::regex_match(loglib::thread_label(), std::regex(R"(main#\d+)"))) << loglib::thread_label();
  std::string unnamed, named, renamed;
  // Joining before the string is read makes the thread's write visible here.
  std::thread([&] { unnamed = loglib::thread_label(); }).join();
  std::thread([&] {
    loglib::set_thread_name("worker");
    named = loglib::thread_label();
  }).join();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(unnamed, m, std::regex(R"((\d+)#(\d+))"))) << unnamed;
  EXPECT_EQ(m[1], m[2]);
  ASSERT_TRUE(std::regex_match(named, m, std::regex(R"(worker#(\d+))"))) << named;
  // By now m holds the worker's number. If that is 3, the unnamed label must not be "3#3".
  EXPECT_NE(unnamed, m[1].str() + "#" + m[1].str());  // every thread has its own number
}

// One elapsed time appears in two units: 1,250,500,000 ns is 1250.5 ms and 1,250,500 us. Memory
// figures that were not given are written as null.
TEST(PerfSpan, RecordWithSortedPayload) {
  const std::string line = loglib::PerfSpan::format(
      42, LogLevel::Trace, "main#1", "top_level_node_line_ranges", "synhl::highlight",
      "top_level_node_line_ranges", "libs/synhl/src/highlight", 666, std::chrono::nanoseconds(1'250'500'000));
  EXPECT_EQ(line,
            R"({"timestamp":42,"level":"trace","thread":"main#1","module":"synhl::highlight",)"
            R"("function":"top_level_node_line_ranges","message":"perf span","payload":{"elapsed_ms":1250.5,)"
            R"("elapsed_us":1250500,"file":"libs/synhl/src/highlight","line":666,"rss_bytes":null,)"
            R"("rss_delta_bytes":null,"span":"top_level_node_line_ranges"}})");
}

TEST(Macros, LineOnStandardErrorWithoutLogger) {
  // No logger is set up in this process, so records go to standard error.
  const std::string bytes = "abc";
  const int lines = 2;
  testing::internal::CaptureStderr();
  // The pointer is logged as the text it points to, under the key "bytes" without the "&".
  LOGLIB_WARN("demo::mod", "counted", lines, bytes.size(), &bytes);
  LOGLIB_LOG_TEXT(LogLevel::Error, "demo::mod", "as text", "free text");
  LOGLIB_DEBUG("demo::mod", "dropped below info", lines);  // LOG_LEVEL is not set for this test program
  {
    // A span writes its record when the block ends. The trace span below is under the info minimum
    // and leaves no line.
    LOGLIB_SPAN(LogLevel::Info, "demo::mod", "step");
    LOGLIB_SPAN(LogLevel::Trace, "demo::mod", "quiet step");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // The raw string needs the x delimiter because the pattern itself contains a bracket followed by
  // a quote, which would end it early. TestBody is the method into which GoogleTest puts a test's
  // code.
  const std::string head = R"x(\{"timestamp":\d+,"level":"(\w+)","thread":"main#\d+","module":"demo::mod",)x"
                           R"("function":"TestBody",)";
  const std::regex want(
      head + R"("message":"counted","payload":\{"bytes":"abc","bytes.size":3,"lines":2\}\}\n)" + head +
      R"("message":"as text","payload":"free text"\}\n)" + head +
      R"("message":"perf span","payload":\{"elapsed_ms":[^,]+,"elapsed_us":\d+,"file":"[^"]+)"
      R"(record_test.cpp","line":\d+,"rss_bytes":null,"rss_delta_bytes":null,"span":"step"\}\}\n)");
  EXPECT_TRUE(std::regex_match(err, want)) << err;
}

// Sorting puts "count" before "noisy", so the outer record already has content when the inner one
// begins. The inner line still comes out first, since the outer one is written after its last
// value is formatted.
TEST(Macros, RecordLoggedWhileFormattingAnotherLeavesBothWhole) {
  const int count = 1;
  const Noisy noisy;
  testing::internal::CaptureStderr();
  LOGLIB_WARN("demo::mod", "outer", noisy, count);  // "count" is written before the inner record starts
  const std::string err = testing::internal::GetCapturedStderr();
  const std::regex want(
      R"(\{"timestamp":\d+,"level":"warn","thread":"main#\d+","module":"demo::inner","function":"format",)"
      R"("message":"while formatting","payload":\{"depth":2\}\}\n)"
      R"(\{"timestamp":\d+,"level":"warn","thread":"main#\d+","module":"demo::mod","function":"TestBody",)"
      R"("message":"outer","payload":\{"count":1,"noisy":"noisy"\}\}\n)");
  EXPECT_TRUE(std::regex_match(err, want)) << err;
}

}  // namespace
