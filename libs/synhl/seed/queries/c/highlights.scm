; C highlights. Later patterns win over earlier ones of the same priority,
; so the general captures come first.

(identifier) @variable

((identifier) @constant
  (#match? @constant "^[A-Z][A-Z\\d_]+$"))

(field_identifier) @variable.other.member
(statement_identifier) @label
(type_identifier) @type
(primitive_type) @type.builtin
(sized_type_specifier) @type.builtin

(parameter_declaration declarator: (identifier) @variable.parameter)
(parameter_declaration declarator: (pointer_declarator declarator: (identifier) @variable.parameter))

(function_declarator declarator: (identifier) @function)
(call_expression function: (identifier) @function.call)
(call_expression function: (field_expression field: (field_identifier) @function.call))
(preproc_function_def name: (identifier) @function.macro)
(preproc_def name: (identifier) @constant)

(null) @constant.builtin
[
  (true)
  (false)
] @constant.builtin.boolean

(number_literal) @constant.numeric
(char_literal) @constant.character
(string_literal) @string
(system_lib_string) @string
(escape_sequence) @constant.character.escape
(comment) @comment

[
  "#define"
  "#elif"
  "#else"
  "#endif"
  "#if"
  "#ifdef"
  "#ifndef"
  "#include"
  (preproc_directive)
] @keyword.directive

[
  "const"
  "enum"
  "extern"
  "inline"
  "sizeof"
  "static"
  "struct"
  "typedef"
  "union"
  "volatile"
  (storage_class_specifier)
  (type_qualifier)
] @keyword

[
  "if"
  "else"
  "switch"
  "case"
  "default"
] @keyword.control.conditional

[
  "for"
  "while"
  "do"
  "break"
  "continue"
  "goto"
] @keyword.control.repeat

"return" @keyword.control.return

[
  "--"
  "-"
  "-="
  "->"
  "="
  "!="
  "*"
  "&"
  "&&"
  "+"
  "++"
  "+="
  "<"
  "=="
  ">"
  "||"
  "!"
  "~"
  "|"
  "^"
  "<<"
  ">>"
  "/"
  "%"
  "<="
  ">="
  "?"
] @operator

[
  "("
  ")"
  "["
  "]"
  "{"
  "}"
] @punctuation.bracket

[
  "."
  ","
  ":"
  ";"
] @punctuation.delimiter
