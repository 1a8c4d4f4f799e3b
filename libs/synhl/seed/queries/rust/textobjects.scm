; Rust text objects.

(function_item body: (_) @function.inside) @function.around
(closure_expression body: (_) @function.inside) @function.around

(struct_item body: (_) @class.inside) @class.around
(enum_item body: (_) @class.inside) @class.around
(union_item body: (_) @class.inside) @class.around
(trait_item body: (_) @class.inside) @class.around
(impl_item body: (_) @class.inside) @class.around

(parameters (_) @parameter.inside @parameter.around)
(closure_parameters (_) @parameter.inside @parameter.around)
(type_parameters (_) @parameter.inside @parameter.around)
(arguments (_) @parameter.inside @parameter.around)
(type_arguments (_) @parameter.inside @parameter.around)

[
  (line_comment)
  (block_comment)
] @comment.inside

(line_comment)+ @comment.around
(block_comment) @comment.around

(block (_) @block.inside) @block.around

(field_initializer value: (_) @entry.inside) @entry.around
(field_declaration type: (_) @entry.inside) @entry.around
(match_arm value: (_) @entry.inside) @entry.around

((attribute_item) @_attribute
  .
  (function_item body: (_) @test.inside) @test.around
  (#match? @_attribute "test"))

((mod_item
  name: (identifier) @_name
  body: (declaration_list) @test.inside) @test.around
  (#eq? @_name "tests"))
