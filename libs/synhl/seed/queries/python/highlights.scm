; Python highlights. Later patterns win over earlier ones of the same
; priority, so the general captures come first.

; Names
(identifier) @variable

((identifier) @constructor
  (#match? @constructor "^[A-Z]"))

((identifier) @constant
  (#match? @constant "^_*[A-Z][A-Z\\d_]*$"))

((identifier) @variable.builtin
  (#any-of? @variable.builtin "self" "cls"))

(attribute attribute: (identifier) @variable.other.member)
(keyword_argument name: (identifier) @variable.parameter)

; Types
(type (identifier) @type)
(class_definition name: (identifier) @type)
(class_definition superclasses: (argument_list (identifier) @type))

; Parameters
(parameters (identifier) @variable.parameter)
(default_parameter name: (identifier) @variable.parameter)
(typed_parameter (identifier) @variable.parameter)
(typed_default_parameter name: (identifier) @variable.parameter)
(list_splat_pattern (identifier) @variable.parameter)
(dictionary_splat_pattern (identifier) @variable.parameter)
(lambda_parameters (identifier) @variable.parameter)

; Functions
(decorator) @function
(decorator (identifier) @function)
(function_definition name: (identifier) @function)
(call function: (identifier) @function.call)
(call function: (attribute attribute: (identifier) @function.method.call))

((call function: (identifier) @function.builtin)
  (#any-of? @function.builtin
    "abs" "all" "any" "ascii" "bin" "bool" "breakpoint" "bytearray" "bytes" "callable" "chr"
    "classmethod" "compile" "complex" "delattr" "dict" "dir" "divmod" "enumerate" "eval" "exec"
    "filter" "float" "format" "frozenset" "getattr" "globals" "hasattr" "hash" "help" "hex" "id"
    "input" "int" "isinstance" "issubclass" "iter" "len" "list" "locals" "map" "max" "memoryview"
    "min" "next" "object" "oct" "open" "ord" "pow" "print" "property" "range" "repr" "reversed"
    "round" "set" "setattr" "slice" "sorted" "staticmethod" "str" "sum" "super" "tuple" "type"
    "vars" "zip" "__import__"))

((function_definition name: (identifier) @function.special)
  (#match? @function.special "^__[a-z_]+__$"))

; Literals
[
  (true)
  (false)
] @constant.builtin.boolean

(none) @constant.builtin
(integer) @constant.numeric.integer
(float) @constant.numeric.float
(comment) @comment
(string) @string
(escape_sequence) @constant.character.escape

; A string that is the first statement of a module, class or function is
; its documentation.
(module . (expression_statement (string) @comment.documentation))
(class_definition body: (block . (expression_statement (string) @comment.documentation)))
(function_definition body: (block . (expression_statement (string) @comment.documentation)))

(interpolation
  "{" @punctuation.special
  "}" @punctuation.special)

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
  ","
  "."
  ":"
  ";"
] @punctuation.delimiter

; Operators
[
  "-"
  "-="
  "!="
  "*"
  "**"
  "**="
  "*="
  "/"
  "//"
  "//="
  "/="
  "&"
  "&="
  "%"
  "%="
  "^"
  "^="
  "+"
  "->"
  "+="
  "<"
  "<<"
  "<<="
  "<="
  "<>"
  "="
  ":="
  "=="
  ">"
  ">="
  ">>"
  ">>="
  "|"
  "|="
  "~"
  "@="
] @operator

[
  "and"
  "in"
  "is"
  "not"
  "or"
  "is not"
  "not in"
] @keyword.operator

; Keywords
[
  "as"
  "assert"
  "class"
  "del"
  "exec"
  "global"
  "nonlocal"
  "pass"
  "print"
  "with"
  "type"
] @keyword

[
  "async"
  "def"
  "lambda"
] @keyword.function

[
  "import"
  "from"
] @keyword.control.import

[
  "if"
  "elif"
  "else"
  "match"
  "case"
] @keyword.control.conditional

[
  "for"
  "while"
  "break"
  "continue"
] @keyword.control.repeat

[
  "return"
  "yield"
  "await"
] @keyword.control.return

[
  "raise"
  "try"
  "except"
  "finally"
] @keyword.control.exception
