; Nushell highlights.

(identifier) @variable
(line_comment) @comment

(custom_command (identifier) @function)
(parameter (identifier) @variable.parameter)
(type) @type.builtin
(type_identifier) @type
(metavariable) @variable.builtin

(string_literal) @string
(char_literal) @constant.character
(escape_sequence) @constant.character.escape
(integer_literal) @constant.numeric.integer
(boolean_literal) @constant.builtin.boolean
(mutable_specifier) @keyword

[
  "def"
  "let"
] @keyword

[
  "="
  ".."
  "..."
  "..="
  "|"
  "?"
  "-"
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
  ":"
  ","
  ";"
] @punctuation.delimiter
