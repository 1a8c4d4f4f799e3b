; Nushell highlights.

(identifier) @variable
(cmd_identifier) @function.call
(long_flag) @variable.parameter
(short_flag) @variable.parameter
(val_variable) @variable
(val_string) @string
(val_number) @constant.numeric
(val_bool) @constant.builtin.boolean
(comment) @comment

[
  "def"
  "let"
  "mut"
  "export"
  "use"
] @keyword

[
  "if"
  "else"
  "match"
] @keyword.control.conditional

[
  "for"
  "in"
  "while"
  "loop"
] @keyword.control.repeat

[
  "try"
  "catch"
] @keyword.control.exception

[
  "("
  ")"
  "["
  "]"
  "{"
  "}"
] @punctuation.bracket

"|" @operator
