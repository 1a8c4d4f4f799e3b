; Go scopes, definitions and references.

[
  (function_declaration)
  (method_declaration)
  (func_literal)
  (block)
  (if_statement)
  (for_statement)
  (expression_switch_statement)
  (type_switch_statement)
  (select_statement)
] @local.scope

(parameter_declaration name: (identifier) @local.definition.variable.parameter)
(variadic_parameter_declaration name: (identifier) @local.definition.variable.parameter)

(short_var_declaration left: (expression_list (identifier) @local.definition.variable))
(var_spec name: (identifier) @local.definition.variable)
(range_clause left: (expression_list (identifier) @local.definition.variable))
(const_spec name: (identifier) @local.definition.constant)

(function_declaration name: (identifier) @local.definition.function)
(method_declaration name: (field_identifier) @local.definition.method)
(type_spec name: (type_identifier) @local.definition.type)
(import_spec name: (package_identifier) @local.definition.import)

(identifier) @local.reference
(type_identifier) @local.reference.type
