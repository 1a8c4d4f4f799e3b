; Outline symbols of Rust.

(function_item name: (identifier) @symbol.fn)
(function_signature_item name: (identifier) @symbol.fn)
(struct_item name: (type_identifier) @symbol.struct)
(enum_item name: (type_identifier) @symbol.enum)
(union_item name: (type_identifier) @symbol.struct)
(trait_item name: (type_identifier) @symbol.trait)
(impl_item type: (_) @symbol.impl)
(type_item name: (type_identifier) @symbol.type)
(const_item name: (identifier) @symbol.const)
(static_item name: (identifier) @symbol.static)
(mod_item name: (identifier) @symbol.mod)
(macro_definition name: (identifier) @symbol.macro)
