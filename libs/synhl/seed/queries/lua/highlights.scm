; Lua highlights. Later patterns win over earlier ones of the same priority,
; so the general captures come first.

(identifier) @variable

((identifier) @constant
  (#match? @constant "^[A-Z][A-Z_0-9]+$"))

((identifier) @variable.builtin
  (#any-of? @variable.builtin "self" "_G" "_ENV" "_VERSION"))

(field name: (identifier) @variable.other.member)
(dot_index_expression field: (identifier) @variable.other.member)
(parameters (identifier) @variable.parameter)

(function_declaration name: (identifier) @function)
(function_declaration name: (dot_index_expression field: (identifier) @function))
(function_declaration name: (method_index_expression method: (identifier) @function.method))
(function_call name: (identifier) @function.call)
(function_call name: (dot_index_expression field: (identifier) @function.call))
(function_call name: (method_index_expression method: (identifier) @function.method.call))

((function_call name: (identifier) @function.builtin)
  (#any-of? @function.builtin
    "assert" "collectgarbage" "dofile" "error" "getmetatable" "ipairs" "load" "loadfile" "next"
    "pairs" "pcall" "print" "rawequal" "rawget" "rawlen" "rawset" "require" "select" "setmetatable"
    "tonumber" "tostring" "type" "xpcall"))

(label_statement (identifier) @label)

(nil) @constant.builtin
(boolean) @constant.builtin.boolean
(number) @constant.numeric
(string) @string
(escape_sequence) @constant.character.escape
(vararg_expression) @variable.builtin
(comment) @comment
(shebang) @keyword.directive

[
  "local"
  "end"
] @keyword

"function" @keyword.function

[
  "if"
  "then"
  "else"
  "elseif"
] @keyword.control.conditional

[
  "for"
  "in"
  "do"
  "while"
  "repeat"
  "until"
  (break_statement)
  "goto"
] @keyword.control.repeat

"return" @keyword.control.return

[
  "and"
  "or"
  "not"
] @keyword.operator

[
  "+"
  "-"
  "*"
  "/"
  "%"
  "^"
  "#"
  "=="
  "~="
  "<="
  ">="
  "<"
  ">"
  "="
  "&"
  "~"
  "|"
  "<<"
  ">>"
  "//"
  ".."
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
  ";"
  ":"
  ","
  "."
] @punctuation.delimiter
