#pragma once
// The closer searches of the inline scanner. A search first walks the text
// forward from its start; once the walks of one text have stepped over a few
// times its length, every search is answered from tables built once for the
// text, so a text full of unclosed openers costs linear time in all while an
// ordinary text builds no table. Positions are byte indices into the text;
// every search returns `none` when nothing closes.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace md_parser::inline_ {

class Closers {
 public:
  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

  // The bytes the walks of a text may step over before the tables take
  // over: 0 answers every search from the tables, `none` never builds them.
  static std::size_t default_budget(std::string_view text) { return 4 * text.size() + 256; }

  explicit Closers(std::string_view text) : Closers(text, default_budget(text)) {}
  Closers(std::string_view text, std::size_t walk_budget);
  ~Closers();
  Closers(const Closers&) = delete;
  Closers& operator=(const Closers&) = delete;

  // The first run of exactly n backticks at or after from, where from is
  // just after a whole run (so every run met is a whole run).
  std::size_t code(std::size_t from, std::size_t n);
  // The candidate run of k markers ('*' or '_') that closes an opener whose
  // k characters end at from: the scan steps over backslash escapes and
  // whole runs of other lengths; for '_' a candidate with only white space
  // before it (after from) is passed over.
  std::size_t emphasis(std::size_t from, std::size_t k, char marker);
  // The first pair cc ('~' or '$') at or after from that lies inside the
  // text.
  std::size_t pair(std::size_t from, char c);
  // The first '$' at or after from not followed by '$' and not preceded by
  // white space.
  std::size_t math(std::size_t from);
  // The first '>' at or after from with no newline before it.
  std::size_t angle(std::size_t from);
  // The first ']' at or after from when it is followed by ']' and no
  // newline or '[' comes before it.
  std::size_t wiki(std::size_t from);
  // The closing bracket (open '[' / close ']', or '(' / ')') of a scan from
  // from with depth 0, escapes skipping the next character.
  std::size_t bracket(std::size_t from, char open);

 private:
  // The opening and closing characters met by the escape walk from 0, in
  // order, with the nesting level before each, and for each the index of the
  // first closing event at or after it at its level.
  struct Nesting {
    std::vector<std::size_t> at;
    std::vector<std::int64_t> level;
    std::vector<std::size_t> close_at;
    std::int64_t end_level = 0;
    std::size_t cursor = 0;
  };
  struct Runs {
    std::vector<std::size_t> starts;
    std::size_t cursor = 0;
  };

  struct Tables {
    std::unordered_map<std::size_t, Runs> code_runs;
    bool code_built = false;
    std::vector<std::size_t> emph[2][3];  // ['*','_'][k-1]: first candidate on the walk from p
    std::vector<std::size_t> pair[2];     // '~', '$'
    std::vector<std::size_t> math;
    std::vector<std::size_t> angle;  // next '>' or '\n'
    std::vector<std::size_t> wiki;   // next '\n', '[' or ']'
    Nesting nest[2];                 // '[', '('
    bool nest_built[2] = {false, false};
  };

  std::string_view t_;
  std::size_t budget_;
  std::unique_ptr<Tables> tables_;

  // True until the budget is spent; then the tables answer.
  bool walking() const { return !tables_; }
  // Charges a walk from from that stopped at end (none: it ran to the
  // text's end), and brings in the tables once the budget is spent.
  void charge(std::size_t from, std::size_t end);
  Tables& tables();
  // The first byte at or after from where stop holds: walked while the
  // budget lasts, then read from the table that table(tables()) names,
  // built on first use.
  template <class Table, class Stop>
  std::size_t first_stop(std::size_t from, Table table, Stop stop);

  std::size_t walk_emphasis(std::size_t from, std::size_t k, char c) const;
  std::size_t table_code(std::size_t from, std::size_t n);
  std::size_t table_emphasis(std::size_t from, std::size_t k, int m);
  std::size_t table_bracket(std::size_t from, char open, char close, int b);
  void build_emphasis(int m, std::size_t k);
  void build_nesting(int b, char open, char close);
  bool on_walk(std::size_t p) const;
};

// True when the character that ends just before byte j is Unicode white
// space (false at the start).
bool white_space_before(std::string_view t, std::size_t j);
// True when the character at byte j is Unicode white space.
bool white_space_at(std::string_view t, std::size_t j);

}  // namespace md_parser::inline_
