; Rust scopes, definitions and references.

[
  (function_item)
  (closure_expression)
  (block)
  (impl_item)
  (trait_item)
  (match_arm)
  (for_expression)
] @local.scope

(parameter pattern: (identifier) @local.definition.variable.parameter)
(parameter pattern: (mut_pattern (identifier) @local.definition.variable.parameter))
(parameter pattern: (tuple_pattern (identifier) @local.definition.variable.parameter))
(closure_parameters (identifier) @local.definition.variable.parameter)
(self_parameter (self) @local.definition.variable.parameter)

(let_declaration pattern: (identifier) @local.definition.variable)
(let_declaration pattern: (mut_pattern (identifier) @local.definition.variable))
(let_declaration pattern: (tuple_pattern (identifier) @local.definition.variable))
(let_declaration pattern: (tuple_struct_pattern (identifier) @local.definition.variable))
(let_declaration pattern: (struct_pattern (field_pattern (shorthand_field_identifier) @local.definition.variable)))
(for_expression pattern: (identifier) @local.definition.variable)
(for_expression pattern: (tuple_pattern (identifier) @local.definition.variable))
(tuple_struct_pattern (identifier) @local.definition.variable)
(captured_pattern (identifier) @local.definition.variable)

(function_item name: (identifier) @local.definition.function)
(struct_item name: (type_identifier) @local.definition.type)
(enum_item name: (type_identifier) @local.definition.type)
(type_item name: (type_identifier) @local.definition.type)
(const_item name: (identifier) @local.definition.constant)
(static_item name: (identifier) @local.definition.constant)

(use_declaration argument: (identifier) @local.definition.import)
(use_as_clause alias: (identifier) @local.definition.import)
(use_list (identifier) @local.definition.import)

(identifier) @local.reference
(type_identifier) @local.reference.type
