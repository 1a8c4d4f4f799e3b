; Highlights shared by the JavaScript family (inherited by javascript/).
; Later patterns win over earlier ones of the same priority, so the general
; captures come first and the special cases after them.

; Names
(identifier) @variable
(property_identifier) @property
(shorthand_property_identifier) @property
(shorthand_property_identifier_pattern) @variable
(private_property_identifier) @property

((identifier) @constructor
  (#match? @constructor "^[A-Z]"))

([(identifier) (shorthand_property_identifier) (shorthand_property_identifier_pattern)] @constant
  (#match? @constant "^[A-Z_][A-Z\\d_]+$"))

((identifier) @variable.builtin
  (#any-of? @variable.builtin "arguments" "module" "console" "window" "document" "globalThis" "exports"))

((identifier) @function.builtin
  (#eq? @function.builtin "require"))

(this) @variable.builtin
(super) @variable.builtin

; Parameters
(formal_parameters
  [
    (identifier) @variable.parameter
    (assignment_pattern left: (identifier) @variable.parameter)
    (rest_pattern (identifier) @variable.parameter)
    (array_pattern (identifier) @variable.parameter)
    (object_pattern
      [
        (pair_pattern value: (identifier) @variable.parameter)
        (shorthand_property_identifier_pattern) @variable.parameter
      ])
  ])

(arrow_function parameter: (identifier) @variable.parameter)

; Functions and methods
(function_expression name: (identifier) @function)
(function_declaration name: (identifier) @function)
(generator_function name: (identifier) @function)
(generator_function_declaration name: (identifier) @function)
(method_definition name: [(property_identifier) (private_property_identifier)] @function.method)

(pair
  key: (property_identifier) @function.method
  value: [(function_expression) (arrow_function)])

(assignment_expression
  left: (member_expression property: (property_identifier) @function.method)
  right: [(function_expression) (arrow_function)])

(variable_declarator
  name: (identifier) @function
  value: [(function_expression) (arrow_function)])

(assignment_expression
  left: (identifier) @function
  right: [(function_expression) (arrow_function)])

(call_expression function: (identifier) @function.call)
(call_expression
  function: (member_expression property: [(property_identifier) (private_property_identifier)] @function.method.call))
(new_expression constructor: (identifier) @constructor)

; Classes
(class name: (identifier) @type)
(class_declaration name: (identifier) @type)
(class_heritage (identifier) @type)
(field_definition property: (property_identifier) @property)
(statement_identifier) @label

; Literals
[
  (true)
  (false)
] @constant.builtin.boolean

[
  (null)
  (undefined)
] @constant.builtin

(number) @constant.numeric
(string) @string
(template_string) @string
(escape_sequence) @constant.character.escape
(regex) @string.regexp
(regex_flags) @string.special
(hash_bang_line) @comment
(comment) @comment

; Punctuation
[
  ";"
  (optional_chain)
  "."
  ","
  ":"
] @punctuation.delimiter

[
  "("
  ")"
  "["
  "]"
  "{"
  "}"
] @punctuation.bracket

(template_substitution
  "${" @punctuation.special
  "}" @punctuation.special)

; Operators
[
  "-"
  "--"
  "-="
  "+"
  "++"
  "+="
  "*"
  "*="
  "**"
  "**="
  "/"
  "/="
  "%"
  "%="
  "<"
  "<="
  "<<"
  "<<="
  "="
  "=="
  "==="
  "!"
  "!="
  "!=="
  "=>"
  ">"
  ">="
  ">>"
  ">>="
  ">>>"
  ">>>="
  "~"
  "^"
  "&"
  "|"
  "^="
  "&="
  "|="
  "&&"
  "||"
  "??"
  "&&="
  "||="
  "??="
  "..."
  "?"
] @operator

(ternary_expression ":" @operator)

[
  "typeof"
  "instanceof"
  "in"
  "delete"
  "void"
] @keyword.operator

; Keywords
[
  "as"
  "class"
  "const"
  "debugger"
  "extends"
  "get"
  "let"
  "set"
  "static"
  "target"
  "var"
  "with"
] @keyword

[
  "async"
  "function"
] @keyword.function

"new" @keyword.operator

[
  "import"
  "export"
  "from"
] @keyword.control.import

[
  "if"
  "else"
  "switch"
  "case"
  "default"
] @keyword.control.conditional

[
  "for"
  "of"
  "do"
  "while"
  "continue"
  "break"
] @keyword.control.repeat

[
  "return"
  "yield"
  "await"
] @keyword.control.return

[
  "throw"
  "try"
  "catch"
  "finally"
] @keyword.control.exception

; JSX
(jsx_opening_element name: (identifier) @tag)
(jsx_closing_element name: (identifier) @tag)
(jsx_self_closing_element name: (identifier) @tag)
(jsx_opening_element
  name: (identifier) @constructor
  (#match? @constructor "^[A-Z]"))
(jsx_self_closing_element
  name: (identifier) @constructor
  (#match? @constructor "^[A-Z]"))
(jsx_attribute (property_identifier) @attribute)
(jsx_opening_element ["<" ">"] @punctuation.bracket)
(jsx_closing_element ["</" ">"] @punctuation.bracket)
(jsx_self_closing_element ["<" "/>"] @punctuation.bracket)
