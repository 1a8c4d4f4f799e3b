; Zig highlights. Later patterns win over earlier ones of the same priority,
; so the general captures come first.

; Names
(identifier) @variable

((identifier) @type
  (#match? @type "^[A-Z][a-z]"))

((identifier) @constant
  (#match? @constant "^[A-Z][A-Z_0-9]+$"))

(container_field (identifier) @variable.other.member)
(field_expression (identifier) @variable.other.member .)
(parameter (identifier) @variable.parameter)
(block_label (identifier) @label)
(break_label (identifier) @label)

; Functions
(function_declaration (identifier) @function)
(call_expression . (identifier) @function.call)
(call_expression . (field_expression (identifier) @function.method.call .))
(builtin_function (builtin_identifier) @function.builtin)

; Types
(builtin_type) @type.builtin
(error_set_declaration (identifier) @constant)

; Literals
(boolean) @constant.builtin.boolean
[
  "null"
  "undefined"
  "unreachable"
] @constant.builtin
(integer) @constant.numeric.integer
(float) @constant.numeric.float
(character) @constant.character
(string) @string
(multiline_string) @string
(escape_sequence) @constant.character.escape
(comment) @comment

((comment) @comment.documentation
  (#match? @comment.documentation "^//[/!]"))

; Punctuation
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
  "."
  ","
  ":"
] @punctuation.delimiter

; Operators
[
  "="
  "*="
  "*%="
  "*|="
  "/="
  "%="
  "+="
  "+%="
  "+|="
  "-="
  "-%="
  "-|="
  "<<="
  "<<|="
  ">>="
  "&="
  "^="
  "|="
  "!"
  "~"
  "-"
  "-%"
  "&"
  "=="
  "!="
  ">"
  ">="
  "<="
  "<"
  "^"
  "|"
  "<<"
  ">>"
  "<<|"
  "+"
  "++"
  "+%"
  "-|"
  "+|"
  "*"
  "/"
  "%"
  "**"
  "*%"
  "*|"
  "||"
  ".*"
  ".?"
  "?"
  ".."
  "..."
  "=>"
  "->"
] @operator

[
  "and"
  "or"
  "orelse"
] @keyword.operator

; Keywords
[
  "const"
  "var"
  "pub"
  "comptime"
  "export"
  "extern"
  "threadlocal"
  "inline"
  "noinline"
  "usingnamespace"
  "packed"
  "struct"
  "opaque"
  "enum"
  "union"
  "error"
  "nosuspend"
  "suspend"
  "resume"
  "align"
  "addrspace"
  "linksection"
  "callconv"
  "asm"
  "volatile"
  "anyframe"
  "allowzero"
  "noalias"
  "test"
] @keyword

[
  "fn"
  "async"
] @keyword.function

[
  "if"
  "else"
  "switch"
] @keyword.control.conditional

[
  "for"
  "while"
  "break"
  "continue"
] @keyword.control.repeat

[
  "return"
  "await"
] @keyword.control.return

[
  "try"
  "catch"
  "defer"
  "errdefer"
] @keyword.control.exception
