#include "ui_components/table/filter.hpp"

#include "filter_query/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace tf = ui_components::table::filter;
using Rows = std::vector<std::vector<std::string>>;
using Indices = std::vector<std::size_t>;

const std::vector<std::string_view> kTitles = {"Name", "status", "uptime"};
const Rows kRows = {
    {"api", "running", "120"},                              // 0
    {"web", "Running", "--"},                               // 1
    {"worker", "stopped", "5"},                             // 2
    {"Web API", "starting", "1000"},                        // 3
    {"db"},                                                 // 4: status and uptime missing
    {},                                                     // 5: no cells at all
    {"web", "api-down", "1.50"},                            // 6
    {"(STATUS:Running) note", "", "nan"},                   // 7
    {"\u039f\u0394\u039f\u03a3", "web,api", "7", "extra"},  // 8: a cell past the columns
};

TEST(TableFilter, KeepsTheRowsTheQueryAccepts) {
  const struct {
    const char* query;
    Indices want;
  } cases[] = {
      {"", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {" \u3000 ", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"status:run", {0, 1}},
      {"STATUS:RUN", {0, 1}},
      {"status=running", {0, 1}},
      {"status==running", {0, 1}},
      {"status:", {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // no value: nothing to test
      {"uptime>100", {0, 3}},                    // 120 and 1000 as numbers; "--" and "" as texts
      {"uptime<100", {1, 2, 4, 5, 6, 8}},        // "--" and "" sort before "100"; NaN compares false
      {"uptime<=5", {1, 2, 4, 5, 6}},
      {"uptime>=1e3", {3}},
      {"uptime>-inf", {0, 2, 3, 6, 8}},  // "--" > "-inf" as text is false
      {"uptime=1.50", {}},               // the value shows as 1.5
      {"uptime=1.5", {}},
      {"uptime = '1.50'", {6}},
      {"name!=api", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"name!=API", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"web api", {3, 6, 8}},                    // in one cell or across cells
      {"status:running or status:stopped", {}},  // or gives no alternatives
      {"not status:running", {0, 1}},
      {"!status:running", {0, 1}},
      {"region:eu", {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // unknown field
      {"region:eu web", {1, 3, 6, 8}},
      {"(status:running", {7}},          // does not parse: plain text search
      {"name NOT LIKE web", {1, 3, 6}},  // not like is a substring test too
      {"name LIKE web", {1, 3, 6}},
      {"status IN (web, api)", {8}},  // the list reads as "web,api"
      {"status NOT IN (web,api)", {8}},
      {"name:\u03bf\u03b4\u03bf\u03c2", {8}},  // final sigma on both sides
      {"name:\u039f\u0394\u039f\u03a3", {8}},
      {"extra", {8}},
      {"name:extra", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::filter_rows(c.query, kTitles, kRows), c.want) << c.query;
}

TEST(TableFilter, ComparesNumbersWhenBothSidesAreNumbers) {
  const std::vector<std::string_view> titles = {"size"};
  const Rows rows = {{"1001"}, {"1000"}, {"1e3"}, {"+999.5"}, {"abc"}, {"9a"}, {"INF"}, {" 2000"}};
  EXPECT_EQ(tf::filter_rows("size>1e3", titles, rows),
            (Indices{0, 4, 5, 6}));  // abc and 9a as text: > "1000"
  EXPECT_EQ(tf::filter_rows("size>=1000", titles, rows), (Indices{0, 1, 2, 4, 5, 6}));
  EXPECT_EQ(tf::filter_rows("size<1000", titles, rows), (Indices{3, 7}));  // " 2000" is text before "1000"
  EXPECT_EQ(tf::filter_rows("size=1000", titles, rows), (Indices{1}));     // equality never converts
}

TEST(TableFilter, TiesFieldsToColumnsByAsciiCaseOnly) {
  const std::vector<std::string_view> titles = {"\u00c4rger", "gr\u00f6\u00dfe", "Name", "name"};
  std::vector<filter_query::Comparison> comparisons = {
      {"\u00e4rger", ":", "x"}, {"gr\u00f6\u00dfe", "=", "A"}, {"name", ">", "B\u00c9"}, {"other", ":", "y"}};
  const auto terms = tf::resolve_terms(std::move(comparisons), titles);
  const std::vector<tf::Term> want = {{"=", 1, "a"}, {">", 2, "b\u00e9"}};
  EXPECT_EQ(terms, want);
  EXPECT_EQ(tf::lowercase_all({"Web", "\u0130", ""}), (std::vector<std::string>{"web", "i\u0307", ""}));
}

TEST(TableFilter, MatchersForOneRow) {
  const std::vector<std::string> row = {"API", "Running"};
  const std::vector<tf::Term> terms = {{":", 1, "run"}, {"!=", 3, "x"}};
  const std::vector<std::string> words = {"api"};
  EXPECT_TRUE(tf::row_matches(terms, words, row));
  const std::vector<std::string> other = {"web"};
  EXPECT_FALSE(tf::row_matches(terms, other, row));
  EXPECT_FALSE(tf::row_matches({}, words, std::vector<std::string>{}));
  EXPECT_TRUE(tf::row_matches({}, {}, std::vector<std::string>{}));
  EXPECT_TRUE(tf::text_matches("i run", std::vector<std::string>{"x", "API RUNNING"}));
  EXPECT_FALSE(tf::text_matches("", std::vector<std::string>{}));
}

TEST(TableFilter, NonAsciiCellsCompareByTheirLowerCase) {
  const std::vector<std::string_view> titles = {"name"};
  const Rows rows = {
      {"\u0421\u0435\u0440\u0432\u0438\u0441-WEB"},  // 0: Cyrillic with ASCII
      {"\u212a8s"},                                  // 1: KELVIN SIGN lower-cases to k
      {"\u0130zmir"},                                // 2: U+0130 lower-cases to i and a dot
      {"Stra\u00dfe"},                               // 3
      {"caf\u00c9"},                                 // 4
  };
  const struct {
    const char* query;
    Indices want;
  } cases[] = {
      {"web", {0}},
      {"name:k8", {1}},
      {"k8s", {1}},
      {"name:izm", {}},  // the dot stands between i and z
      {"name:i", {2}},
      {"name:\u0441\u0435\u0440", {0}},
      {"name=\u0441\u0435\u0440\u0432\u0438\u0441-web", {0}},
      {"name!=stra\u00dfe", {0, 1, 2, 4}},
      {"name=CAF\u00c9", {4}},
      {"name>caf", {0, 1, 2, 3, 4}},  // every lower-cased name sorts after "caf"
      {"name<=K8S", {1, 2, 4}},
      {"\u00c9", {4}},
  };
  for (const auto& c : cases) EXPECT_EQ(tf::filter_rows(c.query, titles, rows), c.want) << c.query;
}

// Cells are searched for ASCII words in place; that rests on these two being
// the only characters beyond ASCII whose lower case holds an ASCII character.
TEST(TableFilter, OnlyTwoCharactersLowerCaseIntoAscii) {
  std::vector<char32_t> found;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    char32_t low[2];
    const std::size_t n = filter_query::unicode::lower_char(c, low);
    for (std::size_t k = 0; k < n; ++k)
      if (low[k] < 0x80) found.push_back(c);
  }
  EXPECT_EQ(found, (std::vector<char32_t>{0x130, 0x212A}));
}

TEST(TableFilter, DeeplyNestedQueriesFallBackToTextSearch) {
  const std::string deep = std::string(100000, '(') + "api";
  const Rows rows = {{deep}, {"api"}};
  EXPECT_EQ(tf::filter_rows(deep, kTitles, rows), (Indices{0}));
  std::string words;
  for (int i = 0; i < 20000; ++i) words += i % 2 ? "a " : "i ";
  EXPECT_EQ(tf::filter_rows(words, kTitles, rows), (Indices{0, 1}));
}

}  // namespace
