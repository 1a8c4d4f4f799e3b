; Python scopes, definitions and references.

[
  (module)
  (function_definition)
  (class_definition)
  (lambda)
  (list_comprehension)
  (dictionary_comprehension)
  (set_comprehension)
  (generator_expression)
] @local.scope

(parameters (identifier) @local.definition.variable.parameter)
(default_parameter name: (identifier) @local.definition.variable.parameter)
(typed_parameter (identifier) @local.definition.variable.parameter)
(typed_default_parameter name: (identifier) @local.definition.variable.parameter)
(list_splat_pattern (identifier) @local.definition.variable.parameter)
(dictionary_splat_pattern (identifier) @local.definition.variable.parameter)
(lambda_parameters (identifier) @local.definition.variable.parameter)

(assignment left: (identifier) @local.definition.variable)
(assignment left: (pattern_list (identifier) @local.definition.variable))
(for_statement left: (identifier) @local.definition.variable)
(for_statement left: (pattern_list (identifier) @local.definition.variable))
(for_in_clause left: (identifier) @local.definition.variable)
(with_item value: (as_pattern alias: (as_pattern_target (identifier) @local.definition.variable)))
(named_expression name: (identifier) @local.definition.variable)

(function_definition name: (identifier) @local.definition.function)
(class_definition name: (identifier) @local.definition.type)

(import_statement name: (dotted_name (identifier) @local.definition.import))
(import_from_statement name: (dotted_name (identifier) @local.definition.import))
(aliased_import alias: (identifier) @local.definition.import)

(identifier) @local.reference
