; Zig text objects.

(function_declaration (block) @function.inside) @function.around

[
  (struct_declaration)
  (enum_declaration)
  (union_declaration)
  (opaque_declaration)
] @class.around @class.inside

(parameters (parameter) @parameter.inside @parameter.around)

(comment) @comment.inside
(comment)+ @comment.around

(block (_) @block.inside) @block.around

(container_field) @entry.around @entry.inside

(test_declaration (block) @test.inside) @test.around
