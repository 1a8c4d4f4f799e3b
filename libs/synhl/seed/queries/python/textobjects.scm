; Python text objects.

(function_definition body: (block) @function.inside) @function.around
(decorated_definition (function_definition)) @function.around

(class_definition body: (block) @class.inside) @class.around
(decorated_definition (class_definition)) @class.around

(parameters (_) @parameter.inside @parameter.around)
(lambda_parameters (_) @parameter.inside @parameter.around)
(argument_list (_) @parameter.inside @parameter.around)

(comment) @comment.inside
(comment)+ @comment.around

(block (_) @block.inside) @block.around

(pair value: (_) @entry.inside) @entry.around

((function_definition
  name: (identifier) @_name
  body: (block) @test.inside) @test.around
  (#match? @_name "^test_"))

((class_definition
  name: (identifier) @_name
  body: (block) @test.inside) @test.around
  (#match? @_name "^Test"))
