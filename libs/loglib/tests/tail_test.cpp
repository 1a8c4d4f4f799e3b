/*
 * Checks reading a log file from its end, newest line first, under a byte budget. read_tail_lines
 * reads one file and tells the lines, their counted size and whether the budget ended the reading.
 * read_recent_lines returns just the lines and goes on into the ".old" file while budget is left.
 */
#include <gtest/gtest.h>

#include "loglib/tail.hpp"
#include "support.hpp"

namespace {

using namespace loglib_test;
using Lines = std::vector<std::string>;

// The total counts kept text only: "three" 5 + "two" 3 + "one\r" 4 = 12. Line feeds and blank
// lines use up no budget.
TEST(ReadTail, NewestFirstSkippingBlankLinesKeepingCarriageReturns) {
  TempDir tmp;
  write_file(tmp / "a.jsonl", "one\r\n\n  \t\r\ntwo\nthree\n");
  const auto r = loglib::read_tail_lines(tmp / "a.jsonl", 1000);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->lines, (Lines{"three", "two", "one\r"}));
  EXPECT_EQ(r->total, 12u);
  EXPECT_FALSE(r->stopped_by_budget);
}

TEST(ReadTail, BudgetStopsReading) {
  TempDir tmp;
  write_file(tmp / "a.jsonl", "aaaa\nbbbb\ncccc");
  write_file(tmp / "a.jsonl.old", "old\n");
  const auto r = loglib::read_tail_lines(tmp / "a.jsonl", 10);
  ASSERT_TRUE(r.has_value());
  // "cccc" and "bbbb" use 8 of the 10 bytes; "aaaa" would make 12, so it is left out whole, not
  // cut to fit.
  EXPECT_EQ(r->lines, (Lines{"cccc", "bbbb"}));
  EXPECT_EQ(r->total, 8u);
  EXPECT_TRUE(r->stopped_by_budget);
  // The older generation is not read when the budget stopped the reading.
  EXPECT_EQ(loglib::read_recent_lines(tmp / "a.jsonl", 10).value(), (Lines{"cccc", "bbbb"}));
  EXPECT_EQ(loglib::read_tail_lines(tmp / "a.jsonl", 0).value().lines, Lines{});
}

TEST(ReadTail, LongLinesAndCharactersAcrossChunkBorders) {
  TempDir tmp;
  const std::string long_line(70000, 'x');
  // "é" (2 bytes) placed so that it straddles the 64 KiB border counted from the end.
  // The last chunk starts at the second byte of the "é".
  const std::string tail_line = "\xc3\xa9" + std::string(65535, 'y');
  // The last line has 65538 bytes and the middle one 70000, so neither fits in one 64 KiB chunk.
  // Decoding each chunk by itself would turn the split "é" into replacement characters.
  write_file(tmp / "a.jsonl", "first\n" + long_line + "\nz" + tail_line);
  const auto r = loglib::read_tail_lines(tmp / "a.jsonl", 1 << 20);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->lines.size(), 3u);
  EXPECT_EQ(r->lines[0], "z" + tail_line);
  EXPECT_EQ(r->lines[1], long_line);
  EXPECT_EQ(r->lines[2], "first");
}

TEST(ReadTail, InvalidBytesBecomeReplacementCharacters) {
  TempDir tmp;
  write_file(tmp / "a.jsonl", "ok\xff\xe2\x82 end\n");
  const auto r = loglib::read_tail_lines(tmp / "a.jsonl", 100);
  ASSERT_TRUE(r.has_value());
  // The lone \xff and the cut-off \xe2\x82 become one U+FFFD each, 3 bytes apiece: 2 + 3 + 3 + 4 =
  // 12, against 9 bytes in the file.
  EXPECT_EQ(r->lines, (Lines{"ok\xef\xbf\xbd\xef\xbf\xbd end"}));
  EXPECT_EQ(r->total, 12u);  // counted after decoding
}

TEST(ReadTail, FileSystemErrors) {
  TempDir tmp;
  EXPECT_EQ(loglib::read_tail_lines(tmp / "missing", 10).error(), std::errc::no_such_file_or_directory);
  fs::create_directory(tmp / "dir");
  EXPECT_FALSE(loglib::read_recent_lines(tmp / "dir", 10).has_value());
}

TEST(ReadRecent, FillsRestOfBudgetFromOlderGeneration) {
  TempDir tmp;
  write_file(tmp / "a.jsonl", "n1\nn2\n");
  write_file(tmp / "a.jsonl.old", "o1\no2\no3\n");
  EXPECT_EQ(loglib::read_recent_lines(tmp / "a.jsonl", 100).value(), (Lines{"n2", "n1", "o3", "o2", "o1"}));
  // The newer file takes 4 of the 8 bytes and leaves 4 for o3 and o2; o1 would make 10.
  EXPECT_EQ(loglib::read_recent_lines(tmp / "a.jsonl", 8).value(), (Lines{"n2", "n1", "o3", "o2"}));
  // Exactly used up: the older generation is not needed.
  EXPECT_EQ(loglib::read_recent_lines(tmp / "a.jsonl", 4).value(), (Lines{"n2", "n1"}));
}

TEST(ReadRecent, MissingFileOrOlderGeneration) {
  TempDir tmp;
  write_file(tmp / "b.jsonl.old", "old line\n");
  // A missing file is an error for read_tail_lines, but here it counts as holding no lines.
  EXPECT_EQ(loglib::read_recent_lines(tmp / "b.jsonl", 100).value(), (Lines{"old line"}));
  EXPECT_EQ(loglib::read_recent_lines(tmp / "c.jsonl", 100).value(), Lines{});
  // An unreadable older generation is ignored.
  write_file(tmp / "d.jsonl", "new\n");
  fs::create_directory(tmp / "d.jsonl.old");
  EXPECT_EQ(loglib::read_recent_lines(tmp / "d.jsonl", 100).value(), (Lines{"new"}));
}

}  // namespace
