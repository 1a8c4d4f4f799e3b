; Rust highlights. Later patterns win over earlier ones of the same
; priority, so the general captures come first.

; Names
(identifier) @variable

((identifier) @constructor
  (#match? @constructor "^[A-Z]"))

((identifier) @constant
  (#match? @constant "^[A-Z][A-Z\\d_]+$"))

(type_identifier) @type
(primitive_type) @type.builtin
(field_identifier) @variable.other.member
(shorthand_field_identifier) @variable.other.member
(lifetime (identifier) @label)

(self) @variable.builtin
(crate) @namespace
(super) @namespace
(mod_item name: (identifier) @namespace)
(scoped_identifier path: (identifier) @namespace)
(scoped_type_identifier path: (identifier) @namespace)
(scoped_use_list path: (identifier) @namespace)
(use_declaration argument: (identifier) @namespace)

((scoped_identifier path: (identifier) @type)
  (#match? @type "^[A-Z]"))
((scoped_identifier name: (identifier) @type)
  (#match? @type "^[A-Z]"))

(enum_variant name: (identifier) @type.enum.variant)

; Parameters
(parameter pattern: (identifier) @variable.parameter)
(closure_parameters (identifier) @variable.parameter)

; Functions
(function_item name: (identifier) @function)
(function_signature_item name: (identifier) @function)
(call_expression function: (identifier) @function.call)
(call_expression function: (scoped_identifier name: (identifier) @function.call))
(call_expression function: (field_expression field: (field_identifier) @function.method.call))
(generic_function function: (identifier) @function.call)
(generic_function function: (scoped_identifier name: (identifier) @function.call))
(generic_function function: (field_expression field: (field_identifier) @function.method.call))

((call_expression function: (identifier) @constructor)
  (#match? @constructor "^[A-Z]"))

(macro_invocation macro: (identifier) @function.macro "!" @function.macro)
(macro_invocation macro: (scoped_identifier name: (identifier) @function.macro))
(macro_definition name: (identifier) @function.macro)

; Attributes
(attribute_item) @attribute
(inner_attribute_item) @attribute

; Literals
(boolean_literal) @constant.builtin.boolean
(integer_literal) @constant.numeric.integer
(float_literal) @constant.numeric.float
(char_literal) @constant.character
(string_literal) @string
(raw_string_literal) @string
(escape_sequence) @constant.character.escape
(line_comment) @comment
(block_comment) @comment

((line_comment) @comment.documentation
  (#match? @comment.documentation "^//(/[^/]|!)"))
((block_comment) @comment.documentation
  (#match? @comment.documentation "^/\\*(\\*[^*]|!)"))

; Punctuation
[
  "("
  ")"
  "["
  "]"
  "{"
  "}"
] @punctuation.bracket

(type_arguments ["<" ">"] @punctuation.bracket)
(type_parameters ["<" ">"] @punctuation.bracket)

[
  "::"
  ":"
  "."
  ","
  ";"
] @punctuation.delimiter

"#" @punctuation.special

; Operators
[
  "*"
  "'"
  "->"
  "=>"
  "<="
  "="
  "=="
  "!"
  "!="
  "%"
  "%="
  "&"
  "&="
  "&&"
  "|"
  "|="
  "||"
  "^"
  "^="
  "*="
  "-"
  "-="
  "+"
  "+="
  "/"
  "/="
  ">"
  "<"
  ">="
  ">>"
  "<<"
  ">>="
  "<<="
  "@"
  ".."
  "..="
  "?"
] @operator

; Keywords
[
  "as"
  "const"
  "dyn"
  "enum"
  "extern"
  "impl"
  "let"
  "mod"
  "pub"
  "static"
  "struct"
  "trait"
  "type"
  "unsafe"
  "where"
  "ref"
  "move"
  (mutable_specifier)
] @keyword

[
  "async"
  "fn"
] @keyword.function

"use" @keyword.control.import

[
  "if"
  "else"
  "match"
] @keyword.control.conditional

[
  "for"
  "in"
  "loop"
  "while"
  "break"
  "continue"
] @keyword.control.repeat

[
  "return"
  "await"
] @keyword.control.return
