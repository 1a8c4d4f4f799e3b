// Entity-relation statements: table blocks with fields, and relation lines.

#include <vector>

#include "lines.hpp"

namespace libdiag::detail {

namespace {

using parser::Cursor;

// Owned copies of both halves, so parse_relation can move them into the Relation.
struct TableField {
  std::string table;
  std::string field;
};

Result<TableField> split_table_field(std::string_view ref, std::size_t byte) {
  const std::size_t dot = ref.find('.');
  // Exactly one dot is accepted: "users.id" splits into "users" and "id", while "users" and
  // "a.users.id" fail.
  if (dot == std::string_view::npos || ref.find('.', dot + 1) != std::string_view::npos)
    return fail(byte, "table.field", ref);
  return TableField{std::string(ref.substr(0, dot)), std::string(ref.substr(dot + 1))};
}

// Matching is case-sensitive, and an unknown word gives nullopt, which parse_field turns into an
// error.
std::optional<Constraint> constraint_word(std::string_view w) {
  if (w == "PK") return Constraint::PK;
  if (w == "FK") return Constraint::FK;
  if (w == "UK") return Constraint::UK;
  if (w == "NN") return Constraint::NN;
  return std::nullopt;
}

// Reads a name, a colon, a type and then constraint words up to the end of the statement. It
// leaves the line unconsumed; parse_table consumes it once the field is stored.
Result<Field> parse_field(const Line& line, std::string_view s) {
  Cursor c(s, line.start);
  const auto name = read_identifier(c);
  if (!name) return fail(line.start, "field name", s);
  c.skip_spaces();
  if (!c.eat(":")) return fail(c.offset(), ":", c.rest());
  const auto type = c.word();
  if (!type) return fail(c.offset(), "field type", c.rest());
  Field field{std::string(*name), std::string(*type), {}};
  // Constraints keep their written order, and a repeated one is stored again.
  while (const auto w = c.word()) {
    const auto k = constraint_word(*w);
    if (!k) return fail(c.offset(), "constraint", *w);
    field.constraints.push_back(*k);
  }
  return field;
}

// Consumes the whole block, from the header to the closing brace, so the caller must not consume
// the header line again.
Result<Table> parse_table(Source& src, const Line& line, std::string_view s) {
  Cursor c = Cursor::subslice(line.text, line.start, s);
  if (c.word() != "table") return fail(line.start, "table", s);
  c.skip_spaces();
  const auto name = read_identifier(c);
  if (!name) return fail(line.start, "table name", s);
  c.skip_spaces();
  // The brace must be the last thing on the header line; "table a { id: int" and "table a {}" both
  // fail here.
  if (c.rest() != "{") return fail(c.offset(), "{", c.rest());
  // The header has to be consumed before the loop, or next_line would hand it back as the first
  // field.
  src.consume(line);
  Table table{std::string(*name), {}};
  for (;;) {
    if (auto r = skip_blank_lines(src); !r) return std::unexpected(r.error());
    // Input that ends inside the block is reported at its very end, where the brace is expected.
    if (src.at_end()) return fail(src.bytes.size(), "}", "end of input");
    auto body_line = next_line(src);
    if (!body_line) return std::unexpected(body_line.error());
    const std::string_view s2 = statement_text(body_line->text);
    if (s2 == "}") {
      src.consume(*body_line);
      return table;
    }
    auto field = parse_field(*body_line, s2);
    if (!field) return std::unexpected(field.error());
    table.fields.push_back(std::move(*field));
    src.consume(*body_line);
  }
}

// Checks the shape of the whole line first and splits the two references afterwards, so a bad
// operator is reported before a reference without a dot. The caller consumes the line.
Result<Relation> parse_relation(const Line& line, std::string_view s) {
  Cursor c(s, line.start);
  const auto left = read_reference(c);
  if (!left) return fail(line.start, "table.field", s);
  c.skip_spaces();
  Cardinality cardinality;
  if (c.eat(">-<"))
    cardinality = Cardinality::ManyToMany;
  else if (c.eat("-<") || c.eat("->"))
    cardinality = Cardinality::OneToMany;
  else if (c.eat("--"))
    cardinality = Cardinality::OneToOne;
  else
    return fail(c.offset(), "relationship operator", c.rest());
  c.skip_spaces();
  const auto right = read_reference(c);
  if (!right) return fail(c.offset(), "table.field", c.rest());
  c.skip_spaces();
  if (!c.rest_is_blank()) return fail(c.offset(), "end of relation", c.rest());
  auto from = split_table_field(*left, line.start);
  if (!from) return std::unexpected(from.error());
  auto to = split_table_field(*right, line.start);
  if (!to) return std::unexpected(to.error());
  return Relation{std::move(from->table), std::move(from->field), std::move(to->table), std::move(to->field),
                  cardinality};
}

}  // namespace

// Tables and relations go to separate lists, so a relation may stand before the tables it names.
// Whether those tables and fields exist is not checked here; draw_relation skips a relation whose
// ends it cannot find.
Result<Diagram> parse_erd(Source& src) {
  ErdDiagram erd;
  for (;;) {
    if (auto r = skip_blank_lines(src); !r) return std::unexpected(r.error());
    if (src.at_end()) return Diagram{std::move(erd)};
    auto line = next_line(src);
    if (!line) return std::unexpected(line.error());
    const std::string_view s = statement_text(line->text);
    if (starts_with_keyword(s, "table")) {
      auto table = parse_table(src, *line, s);
      if (!table) return std::unexpected(table.error());
      erd.tables.push_back(std::move(*table));
      // parse_table has already consumed its lines, so the consume at the bottom of the loop must
      // be skipped.
      continue;
    }
    auto relation = parse_relation(*line, s);
    if (!relation) return std::unexpected(relation.error());
    erd.relations.push_back(std::move(*relation));
    src.consume(*line);
  }
}

}  // namespace libdiag::detail
