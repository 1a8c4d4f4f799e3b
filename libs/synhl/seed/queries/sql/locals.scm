; SQL scopes, definitions and references.

[
  (statement)
  (subquery)
  (cte)
] @local.scope

(cte . (identifier) @local.definition.table)
(column_definition . (identifier) @local.definition.field)
(table_expression (identifier) @local.definition.alias .)

(identifier) @local.reference
