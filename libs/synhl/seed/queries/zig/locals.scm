; Zig scopes, definitions and references.

[
  (function_declaration)
  (block)
  (for_statement)
  (while_statement)
  (if_statement)
] @local.scope

(parameter (identifier) @local.definition.variable.parameter)
(payload (identifier) @local.definition.variable)
(variable_declaration (identifier) @local.definition.variable)
(function_declaration (identifier) @local.definition.function)

(identifier) @local.reference
