; Outline symbols of Python.

(class_definition name: (identifier) @symbol.class)
(function_definition name: (identifier) @symbol.function)
(module
  (expression_statement
    (assignment
      left: (identifier) @symbol.constant)))
