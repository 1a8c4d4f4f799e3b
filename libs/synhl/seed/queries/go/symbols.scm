; Outline symbols of Go.

(function_declaration name: (identifier) @symbol.function)
(method_declaration name: (field_identifier) @symbol.method)
(type_spec name: (type_identifier) @symbol.type)
(source_file (const_declaration (const_spec name: (identifier) @symbol.constant)))
(source_file (var_declaration (var_spec name: (identifier) @symbol.variable)))
