; SQL indentation: the clauses and lists whose contents sit one level deeper.

[
  (select)
  (from)
  (where)
  (join)
  (group_by)
  (order_by)
  (column_definitions)
  (subquery)
  (case)
  (list)
  (cte)
] @indent

")" @outdent
(column_definitions "(" @indent.begin ")" @indent.end)
(case (keyword_when) @indent.branch)
(case (keyword_else) @indent.branch)
