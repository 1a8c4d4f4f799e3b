; Rust indentation: the nodes whose contents sit one level deeper.

[
  (block)
  (declaration_list)
  (field_declaration_list)
  (enum_variant_list)
  (field_initializer_list)
  (match_block)
  (use_list)
  (token_tree)
  (arguments)
  (parameters)
  (type_parameters)
  (type_arguments)
  (tuple_expression)
  (array_expression)
  (where_clause)
] @indent

[
  "}"
  "]"
  ")"
] @outdent

(block "{" @indent.begin "}" @indent.end)
(if_expression alternative: (else_clause "else" @indent.branch))
