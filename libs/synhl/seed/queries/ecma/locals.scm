; Scopes, definitions and references shared by the JavaScript family.

[
  (statement_block)
  (function_expression)
  (arrow_function)
  (function_declaration)
  (generator_function)
  (generator_function_declaration)
  (method_definition)
  (class_body)
  (for_statement)
  (for_in_statement)
  (catch_clause)
] @local.scope

(formal_parameters (identifier) @local.definition.variable.parameter)
(formal_parameters (assignment_pattern left: (identifier) @local.definition.variable.parameter))
(formal_parameters (rest_pattern (identifier) @local.definition.variable.parameter))
(formal_parameters
  (object_pattern (shorthand_property_identifier_pattern) @local.definition.variable.parameter))
(formal_parameters
  (array_pattern (identifier) @local.definition.variable.parameter))
(arrow_function parameter: (identifier) @local.definition.variable.parameter)
(catch_clause parameter: (identifier) @local.definition.variable.parameter)

(variable_declarator name: (identifier) @local.definition.variable)
(variable_declarator
  name: (object_pattern (shorthand_property_identifier_pattern) @local.definition.variable))
(variable_declarator
  name: (array_pattern (identifier) @local.definition.variable))
(for_in_statement left: (identifier) @local.definition.variable)

(function_declaration name: (identifier) @local.definition.function)
(generator_function_declaration name: (identifier) @local.definition.function)
(class_declaration name: (identifier) @local.definition.type)

(import_specifier (identifier) @local.definition.import)
(namespace_import (identifier) @local.definition.import)
(import_clause (identifier) @local.definition.import)

(identifier) @local.reference
