; Go text objects.

(function_declaration body: (block) @function.inside) @function.around
(method_declaration body: (block) @function.inside) @function.around
(func_literal body: (block) @function.inside) @function.around

(type_declaration (type_spec type: (struct_type (field_declaration_list) @class.inside))) @class.around
(type_declaration (type_spec type: (interface_type) @class.inside)) @class.around

(parameter_list (_) @parameter.inside @parameter.around)
(argument_list (_) @parameter.inside @parameter.around)
(type_parameter_list (_) @parameter.inside @parameter.around)

(comment) @comment.inside
(comment)+ @comment.around

(block (_) @block.inside) @block.around

(keyed_element (_) @entry.inside) @entry.around
(field_declaration type: (_) @entry.inside) @entry.around

((function_declaration
  name: (identifier) @_name
  body: (block) @test.inside) @test.around
  (#match? @_name "^(Test|Benchmark|Example|Fuzz)"))
