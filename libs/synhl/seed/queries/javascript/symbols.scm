; Outline symbols of JavaScript.

(function_declaration name: (identifier) @symbol.function)
(generator_function_declaration name: (identifier) @symbol.function)
(class_declaration name: (identifier) @symbol.class)
(method_definition name: (property_identifier) @symbol.method)
(lexical_declaration
  (variable_declarator
    name: (identifier) @symbol.function
    value: [(arrow_function) (function_expression)]))
(variable_declaration
  (variable_declarator
    name: (identifier) @symbol.function
    value: [(arrow_function) (function_expression)]))
(program
  (lexical_declaration
    (variable_declarator
      name: (identifier) @symbol.constant
      value: [(number) (string) (template_string) (object) (array)])))
(export_statement
  (lexical_declaration
    (variable_declarator
      name: (identifier) @symbol.constant
      value: [(number) (string) (template_string) (object) (array)])))
