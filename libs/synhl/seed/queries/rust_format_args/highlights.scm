; The format strings of Rust's formatting macros: literal text, escaped
; braces and the interpolations with their format specs.

(text) @string
(escaped) @constant.character.escape

[
  "{"
  "}"
] @punctuation.special

":" @punctuation.delimiter

(argument) @variable
(parameter) @variable.parameter
(count) @constant.numeric.integer
(fill) @string.special
(align) @operator
(sign) @operator
(type) @type.builtin

[
  "#"
  "0"
  "."
  "*"
  "$"
] @operator
