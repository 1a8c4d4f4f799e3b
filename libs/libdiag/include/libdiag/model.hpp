#pragma once
// The parsed form of one diagram: a graph, a sequence diagram, a tree
// outline or an entity-relation diagram. Plain owned data in source order:
// names refer to nodes, actors, tables and fields as written, and nothing
// checks that a referenced name is declared. Built once by `libdiag::parse`,
// read by one renderer, then dropped.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "parser/error.hpp"

namespace libdiag {

// The parse error: expected word, found text, byte offset into the source.
using DiagramError = parser::DiagramError;

// --- graph ---

enum class Direction : std::uint8_t { Down = 0, Right = 1, Left = 2, Up = 3 };

enum class Shape : std::uint8_t {
  Box = 0,
  Diamond = 1,
  Circle = 2,
  Dot = 3,
  Cylinder = 4,
  Cloud = 5,
  Person = 6
};

// A head at `from` when the code is odd, at `to` when it is 0 or 3.
enum class Arrow : std::uint8_t { Forward = 0, Backward = 1, Undirected = 2, Both = 3 };

struct GraphNode {
  std::string name;
  std::optional<std::string> label;
  Shape shape = Shape::Box;
  friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct GraphEdge {
  std::string from;  // dotted reference as written
  std::string to;
  std::optional<std::string> label;
  Arrow arrow = Arrow::Forward;
  friend bool operator==(const GraphEdge&, const GraphEdge&) = default;
};

struct GraphGroup;
using GraphStmt = std::variant<GraphNode, GraphEdge, GraphGroup>;

struct GraphGroup {
  std::string name;
  std::vector<GraphStmt> children;
  std::optional<std::string> label;
  friend bool operator==(const GraphGroup&, const GraphGroup&) = default;
};

struct GraphDiagram {
  std::vector<GraphStmt> statements;
  Direction direction = Direction::Down;
  friend bool operator==(const GraphDiagram&, const GraphDiagram&) = default;
};

// --- sequence ---

enum class BlockKind : std::uint8_t { Loop = 0, Alt = 1, Group = 2 };

struct SeqMessage {
  std::string from;
  std::string to;
  std::string label;
  bool dashed = false;
  friend bool operator==(const SeqMessage&, const SeqMessage&) = default;
};

struct SeqNote {
  std::vector<std::string> actors;  // one or two
  std::string text;
  friend bool operator==(const SeqNote&, const SeqNote&) = default;
};

struct SeqBlock;
using SeqItem = std::variant<SeqMessage, SeqNote, SeqBlock>;

struct ElseBranch {
  std::string label;
  std::vector<SeqItem> items;
  // Defined below SeqBlock: comparing the items needs SeqBlock complete.
  friend bool operator==(const ElseBranch&, const ElseBranch&);
};

struct SeqBlock {
  std::string label;
  std::vector<SeqItem> items;
  std::optional<ElseBranch> else_branch;
  BlockKind kind = BlockKind::Loop;
  friend bool operator==(const SeqBlock&, const SeqBlock&);
};

// Written out: a defaulted comparison of these two, which hold each other
// through the variant, is more than some compilers can check.
inline bool operator==(const ElseBranch& a, const ElseBranch& b) {
  return a.label == b.label && a.items == b.items;
}
inline bool operator==(const SeqBlock& a, const SeqBlock& b) {
  return a.label == b.label && a.items == b.items && a.else_branch == b.else_branch && a.kind == b.kind;
}

struct SeqDiagram {
  std::vector<SeqItem> items;
  std::optional<std::vector<std::string>> actors;  // from the last top-level "actors:" line
  friend bool operator==(const SeqDiagram&, const SeqDiagram&) = default;
};

// --- tree ---

struct TreeNode {
  std::string id;
  std::vector<TreeNode> children;
  std::optional<std::string> label;  // shown instead of the id when present
  friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

struct TreeDiagram {
  std::vector<TreeNode> roots;
  friend bool operator==(const TreeDiagram&, const TreeDiagram&) = default;
};

// --- entity-relation ---

enum class Constraint : std::uint8_t { PK = 0, FK = 1, UK = 2, NN = 3 };

enum class Cardinality : std::uint8_t { OneToOne = 0, OneToMany = 1, ManyToMany = 2 };

struct Field {
  std::string name;
  std::string type_name;
  std::vector<Constraint> constraints;
  friend bool operator==(const Field&, const Field&) = default;
};

struct Table {
  std::string name;
  std::vector<Field> fields;
  friend bool operator==(const Table&, const Table&) = default;
};

struct Relation {
  std::string from_table;
  std::string from_field;
  std::string to_table;
  std::string to_field;
  Cardinality cardinality = Cardinality::OneToOne;
  friend bool operator==(const Relation&, const Relation&) = default;
};

struct ErdDiagram {
  std::vector<Table> tables;
  std::vector<Relation> relations;
  friend bool operator==(const ErdDiagram&, const ErdDiagram&) = default;
};

// The kind code is the variant index: graph 0, sequence 1, tree 2,
// entity-relation 3.
using Diagram = std::variant<GraphDiagram, SeqDiagram, TreeDiagram, ErdDiagram>;

}  // namespace libdiag
