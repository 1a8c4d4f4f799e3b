#pragma once
// Owning C++ wrappers over the tree-sitter runtime: parser, tree, node
// navigation, tree cursor, query and query cursor, with the text predicates
// the runtime leaves to its callers.
//
// Nodes: `Node` is a view of one node of a tree, valid while the tree lives.
// Every step that can find nothing (parent of the root, sibling past the
// first or last child, child index out of range) gives an absent result,
// never the runtime's null node. Byte positions past 4 GiB - 1 (no tree can
// be that long) are clamped.
//
// Queries: `Query::make` compiles a query source against a language and then
// checks the predicates of every pattern. The text predicates eq?, not-eq?,
// match?, not-match?, any-of? and not-any-of? are kept and evaluated by the
// cursor; match? and not-match? compile their regular expression (RE2) once
// here. set! is kept as a property setting of its pattern. Any other
// predicate is kept as a general predicate, which no match is filtered by.
// A predicate with the wrong number or kind of arguments, or a regular
// expression that does not compile, is a query error like the runtime's
// own, positioned at the start of the pattern that holds it.
//
// The runtime (tree-sitter 0.20) aborts, loops for ever, reads past its own
// lists or takes minutes and gigabytes on some sources, so `Query::make`
// compiles a source in this process only after a child process compiled it
// (`trial_compile`):
// - Refused at once, as errors of kind Refused: a source longer than
//   kMaxQueryBytes, and one that names more than kMaxCaptureNames different
//   captures (the runtime's time and memory grow with their square).
// - Refused at once, as syntax errors, the forms a first check knows the
//   runtime loops on or runs past its lists with: a quantifier after a
//   quantifier ("_??", "(string)* +"), a quantifier on a group or
//   alternation whose first member may be quantified at any depth
//   ("((string)?)?"), a group, alternative or field value without a node
//   ("((d?)) @s", whose only member is a predicate), and patterns nested
//   more than 100 deep. Source the check cannot follow is refused as
//   "Invalid syntax" where it stops.
// - Everything else is compiled in a child process first, under
//   `TrialLimits`, where reading or writing past one of the compiler's
//   lists stops it. A child that crashes or reaches a limit makes the source
//   refused ("Refused: the query compiler crashed on it (SIGABRT)"); a
//   source the child rejects gives the runtime's error without being
//   compiled here. The verdict is kept for the process by the language and
//   the SHA-256 of the source, so each source is tried once per language;
//   a refusal at a limit is not kept, and the next compile tries again.
//
// Query error texts read "Query error at <row>:<column>. <what>", row and
// column counted from 1 (the column in bytes), for example
// "Query error at 3:7. Invalid node type foo"; a refusal of the whole source
// stands at 1:1.
//
// Cursors: every query cursor keeps at most kMatchLimit matches in progress
// (tree-sitter's match limit: beyond it the oldest are dropped), and one
// given a deadline yields nothing once the deadline has passed.
//
// Text predicates see the text of a node as the bytes of the source text it
// spans; a node reaching past the end of the text given to the cursor sees
// only the part inside it. A predicate over a capture that has several nodes
// in a match must hold for each of them; over a capture with no node it
// holds.
//
// Nothing here throws. A parser that cannot be created or a failed parse is
// an absent result; exhausted memory ends the program as the runtime does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <tree_sitter/api.h>

namespace re2 {
class RE2;
}

namespace synhl::ts {

// The ABI version a language was generated for.
std::uint32_t abi_version(const TSLanguage* language) noexcept;

class Node;

// A syntax tree; owns its TSTree. Copies are cheap (the runtime shares
// subtrees).
class Tree {
 public:
  explicit Tree(TSTree* tree) noexcept : tree_(tree) {}
  Tree(const Tree& other) : tree_(other.tree_ ? ts_tree_copy(other.tree_) : nullptr) {}
  Tree(Tree&& other) noexcept : tree_(std::exchange(other.tree_, nullptr)) {}
  Tree& operator=(Tree other) noexcept {
    std::swap(tree_, other.tree_);
    return *this;
  }
  ~Tree();

  TSNode root_node() const noexcept { return ts_tree_root_node(tree_); }
  Node root() const noexcept;
  // Tells the tree about an edit of its text before a reparse.
  void edit(const TSInputEdit& edit) noexcept { ts_tree_edit(tree_, &edit); }
  TSTree* get() const noexcept { return tree_; }

 private:
  TSTree* tree_;
};

// One node of a tree (a small value: copy it freely).
class Node {
 public:
  // Nothing for the runtime's null node.
  static std::optional<Node> of(TSNode node) noexcept {
    if (ts_node_is_null(node)) return std::nullopt;
    return Node(node);
  }

  TSNode get() const noexcept { return node_; }
  // The node's type name ("call_expression", "(").
  std::string_view kind() const noexcept { return ts_node_type(node_); }
  bool is_named() const noexcept { return ts_node_is_named(node_); }
  // Whether the node is or contains an error node.
  bool has_error() const noexcept { return ts_node_has_error(node_); }
  std::uint32_t start_byte() const noexcept { return ts_node_start_byte(node_); }
  std::uint32_t end_byte() const noexcept { return ts_node_end_byte(node_); }
  TSPoint start_point() const noexcept { return ts_node_start_point(node_); }
  TSPoint end_point() const noexcept { return ts_node_end_point(node_); }

  std::optional<Node> parent() const noexcept { return of(ts_node_parent(node_)); }
  // Children of any kind, anonymous ones ("(", ",") included.
  std::uint32_t child_count() const noexcept { return ts_node_child_count(node_); }
  std::optional<Node> child(std::uint32_t index) const noexcept;
  std::optional<Node> next_sibling() const noexcept { return of(ts_node_next_sibling(node_)); }
  std::optional<Node> prev_sibling() const noexcept { return of(ts_node_prev_sibling(node_)); }
  // Named children and siblings only.
  std::uint32_t named_child_count() const noexcept { return ts_node_named_child_count(node_); }
  std::optional<Node> named_child(std::uint32_t index) const noexcept;
  std::optional<Node> next_named_sibling() const noexcept { return of(ts_node_next_named_sibling(node_)); }
  std::optional<Node> prev_named_sibling() const noexcept { return of(ts_node_prev_named_sibling(node_)); }

  // The smallest node at or below this one (of any kind, or named) that
  // spans the byte range [start, end]: a node spans it when it starts at or
  // before `start`, ends at or after `end` and ends after `start`, so for an
  // empty range the node that starts there or runs over it, not one that
  // ends there. Nothing when this node does not span the range (a position
  // at its very end, or in the white space before a root's first token).
  std::optional<Node> descendant_for_byte_range(std::uint64_t start, std::uint64_t end) const noexcept;
  std::optional<Node> named_descendant_for_byte_range(std::uint64_t start, std::uint64_t end) const noexcept;

  friend bool operator==(const Node& a, const Node& b) noexcept { return ts_node_eq(a.node_, b.node_); }

 private:
  explicit Node(TSNode node) noexcept : node_(node) {}
  bool spans(std::uint64_t start, std::uint64_t end) const noexcept;
  TSNode node_;
};

inline Node Tree::root() const noexcept { return *Node::of(ts_tree_root_node(tree_)); }

// A tree cursor: walks the children of a node in order without the runtime
// searching for each sibling anew; starts at the given node. Neither copied
// nor moved; the tree must outlive it.
class TreeCursor {
 public:
  explicit TreeCursor(Node node) noexcept : cursor_(ts_tree_cursor_new(node.get())) {}
  TreeCursor(const TreeCursor&) = delete;
  TreeCursor& operator=(const TreeCursor&) = delete;
  ~TreeCursor();

  // Moves to the current node's first child; false (and stays) without one.
  bool goto_first_child() noexcept { return ts_tree_cursor_goto_first_child(&cursor_); }
  // Moves to the next sibling; false (and stays) at the last one.
  bool goto_next_sibling() noexcept { return ts_tree_cursor_goto_next_sibling(&cursor_); }
  Node node() const noexcept { return *Node::of(ts_tree_cursor_current_node(&cursor_)); }

 private:
  TSTreeCursor cursor_;
};

// A parser; owns its TSParser. Move-only.
class Parser {
 public:
  // Nothing when the runtime cannot create a parser.
  static std::optional<Parser> make();

  Parser(Parser&&) noexcept = default;
  Parser& operator=(Parser&&) noexcept = default;

  // Fails with a text naming the language's ABI version when the runtime
  // does not support it.
  std::expected<void, std::string> set_language(const TSLanguage* language);

  // Parses `text`; with `old` (edited to match) the parse is incremental.
  // Nothing when no language is set or the text is longer than 4 GiB - 1.
  std::optional<Tree> parse(std::string_view text, const Tree* old = nullptr);

  TSParser* get() const noexcept { return parser_.get(); }

 private:
  struct Delete {
    void operator()(TSParser* p) const noexcept { ts_parser_delete(p); }
  };
  explicit Parser(TSParser* p) noexcept : parser_(p) {}
  std::unique_ptr<TSParser, Delete> parser_;
};

// The most bytes of a query source, and the most different capture names in
// one; and the most matches a query cursor keeps in progress.
inline constexpr std::size_t kMaxQueryBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxCaptureNames = 1000;
inline constexpr std::uint32_t kMatchLimit = 256;

// A clock for deadlines.
using Clock = std::chrono::steady_clock::time_point (*)() noexcept;

enum class QueryErrorKind : std::uint8_t {
  Syntax,
  NodeType,
  Field,
  Capture,
  Structure,
  Language,
  Predicate,
  Refused,  // too long, too many captures, or it failed the trial compile
};

// Why a query source does not compile, and where.
struct QueryError {
  QueryErrorKind kind = QueryErrorKind::Syntax;
  std::uint32_t offset = 0;  // byte offset in the source
  std::uint32_t row = 1;     // from 1
  std::uint32_t column = 1;  // from 1, in bytes
  std::string message;       // "Invalid node type foo"

  // "Query error at <row>:<column>. <message>"
  std::string to_string() const;
};

// One argument of a predicate: a capture index or a string.
struct PredicateArg {
  std::variant<std::uint32_t, std::string> value;
  bool is_capture() const noexcept { return value.index() == 0; }
};

// A set! directive: `(#set! key)`, `(#set! key value)` or with a capture
// first, `(#set! @capture key value)`.
struct Property {
  std::string key;
  std::optional<std::string> value;
  std::optional<std::uint32_t> capture;
};

// A predicate this layer does not evaluate, kept for its users.
struct GeneralPredicate {
  std::string name;  // "is-not?"
  std::vector<PredicateArg> args;
};

// A compiled query; move-only.
class Query {
 public:
  static std::expected<Query, QueryError> make(const TSLanguage* language, std::string_view source);

  Query(Query&&) noexcept;
  Query& operator=(Query&&) noexcept;
  ~Query();

  const TSQuery* get() const noexcept { return query_.get(); }
  std::uint32_t pattern_count() const noexcept;
  std::uint32_t capture_count() const noexcept;
  std::string_view capture_name(std::uint32_t index) const noexcept;
  std::optional<std::uint32_t> capture_index(std::string_view name) const noexcept;
  std::uint32_t start_byte_for_pattern(std::uint32_t pattern) const noexcept;

  // The set! directives and the other kept predicates of one pattern, in
  // source order; empty for a pattern index out of range.
  std::span<const Property> property_settings(std::uint32_t pattern) const noexcept;
  std::span<const GeneralPredicate> general_predicates(std::uint32_t pattern) const noexcept;

  // Whether the text predicates of the match's pattern hold over `text`.
  bool satisfies_text_predicates(const TSQueryMatch& match, std::string_view text) const;

 private:
  struct Delete {
    void operator()(TSQuery* q) const noexcept { ts_query_delete(q); }
  };
  struct Pattern;
  Query() noexcept;
  std::unique_ptr<TSQuery, Delete> query_;
  std::vector<Pattern> patterns_;
};

// A query cursor; move-only. `exec` starts a run of a query over a node;
// the query, the tree and the text must outlive the run. At most
// kMatchLimit matches are kept in progress.
class QueryCursor {
 public:
  QueryCursor();
  QueryCursor(QueryCursor&&) noexcept = default;
  QueryCursor& operator=(QueryCursor&&) noexcept = default;

  // Only matches that intersect [start, end) bytes; call before exec.
  // Positions past 4 GiB - 1 are clamped.
  void set_byte_range(std::uint64_t start, std::uint64_t end) noexcept;
  // Ends every run once `clock` reads `deadline` or later: checked before
  // each step of the runtime, so a step under way finishes first.
  void set_deadline(std::chrono::steady_clock::time_point deadline, Clock clock) noexcept {
    deadline_ = deadline;
    clock_ = clock;
  }
  void exec(const Query& query, TSNode node, std::string_view text) noexcept;
  void exec(const Query& query, Node node, std::string_view text) noexcept { exec(query, node.get(), text); }

  // The next match whose text predicates hold.
  std::optional<TSQueryMatch> next_match();
  // The next capture, in text order, of a match whose text predicates hold:
  // the match and the index of the capture in it.
  std::optional<std::pair<TSQueryMatch, std::uint32_t>> next_capture();

  TSQueryCursor* get() const noexcept { return cursor_.get(); }

 private:
  struct Delete {
    void operator()(TSQueryCursor* c) const noexcept { ts_query_cursor_delete(c); }
  };
  bool expired() const noexcept { return clock_ && clock_() >= deadline_; }
  std::unique_ptr<TSQueryCursor, Delete> cursor_;
  const Query* query_ = nullptr;
  std::string_view text_;
  std::chrono::steady_clock::time_point deadline_{};
  Clock clock_ = nullptr;
};

// The bounds of a trial compile in a child process, each counting what the
// child itself does, so that a busy machine slows it without ending it: the
// wall-clock time without any use of processor time after which the parent
// kills it (it waits on something that never comes), the processor time
// after which the system does, and the most bytes of memory the query
// compiler's allocations may take (small ones in whole chunks of pages, the
// others each in whole pages, each chunk with the inaccessible page after
// it). The defaults leave ample room for the largest sources
// (kMaxQueryBytes of patterns take up to 3 s and 75 MB on a busy machine).
// A trial needs little more address space than its memory limit (a map of
// its pages, and 1 MiB kept free for its stack); when the process's
// address-space limit leaves less, it takes what is left, in whole MiB, and
// a refusal for memory names it: "the query compiler needed more than the
// 37 MiB of address space left to it".
struct TrialLimits {
  std::chrono::milliseconds stall{5000};
  std::chrono::seconds cpu{20};
  std::size_t memory = std::size_t{256} << 20;
};

// Replaces the process-wide limits and forgets every verdict (they were
// reached under the old ones); tests shorten them. Safe from any thread.
void set_trial_limits(const TrialLimits& limits);
TrialLimits trial_limits();

// What compiling a source did in a child process.
struct TrialVerdict {
  enum class Outcome : std::uint8_t {
    Compiles,  // the runtime made a query of it
    Fails,     // the runtime rejected it with `error` at byte `offset`
    Refused,   // the child failed; `reason` says how
  };
  Outcome outcome = Outcome::Refused;
  std::uint32_t offset = 0;
  TSQueryError error = TSQueryErrorNone;
  std::string reason;  // "the query compiler crashed on it (SIGSEGV)"
};

// Compiles `source` against `language` in a child process, unless a verdict
// for the two is kept: one is kept per language and SHA-256 of the source
// for the life of the process, except a refusal at a limit, or when the
// child could not be started or was killed from elsewhere. Callers that ask
// for the same pair at once share one child.
//
// The child (made without running the program's fork handlers) makes only
// calls that are safe after a fork of a threaded process: it is killed when
// the thread that started it ends (and so with its process), resets the
// fatal signals to their defaults, turns off its core dump, sends its
// output to /dev/null, sets its processor-time limit and gives the runtime
// an allocator of its own over memory it maps itself: every list and every
// allocation larger than a small struct ends at an inaccessible page, small
// structs are packed with a header between them, and the slack after each
// allocation, the headers and the first bytes of freed allocations are
// checked when freed or reused and once the compile is over. So a read or
// write past one of the compiler's lists, or a write past any allocation or
// into a freed one, stops it; the memory it maps is reused, so its system
// calls are few. It compiles the source, deletes the query and reports
// through a pipe. Only a failed assertion of the compiler goes further (it
// writes its message before it aborts), and ends the child either way: by
// the abort, or by the stall limit should the write wait for a lock.
TrialVerdict trial_compile(const TSLanguage* language, std::string_view source);

// How many child processes `trial_compile` has started in this process.
std::uint64_t trial_count() noexcept;

// Drops the verdicts kept for `language`: its library is being closed, and
// another language may later be loaded at the same address.
void forget_trials(const TSLanguage* language) noexcept;

// The source bytes a node spans, cut to the text.
std::string_view node_text(TSNode node, std::string_view text) noexcept;
inline std::string_view node_text(Node node, std::string_view text) noexcept {
  return node_text(node.get(), text);
}

}  // namespace synhl::ts
