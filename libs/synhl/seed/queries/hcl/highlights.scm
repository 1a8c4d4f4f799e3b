; HCL (Terraform) highlights.

(identifier) @variable
(attribute (identifier) @variable.other.member)
(block (identifier) @type)
(function_call (identifier) @function.call)
(get_attr (identifier) @variable.other.member)
((variable_expr (identifier) @variable.builtin)
  (#any-of? @variable.builtin "var" "local" "module" "data" "path" "each" "count" "self" "terraform"))

(string_lit) @string
(template_literal) @string
(heredoc_template) @string
(heredoc_identifier) @label
(numeric_lit) @constant.numeric
(bool_lit) @constant.builtin.boolean
(null_lit) @constant.builtin
(comment) @comment

(template_interpolation) @embedded
(template_interpolation_start) @punctuation.special
(template_interpolation_end) @punctuation.special

[
  "for"
  "in"
  "if"
] @keyword.control.repeat

[
  "!"
  "*"
  "/"
  "%"
  "+"
  "-"
  ">"
  ">="
  "<"
  "<="
  "=="
  "!="
  "&&"
  "||"
  "?"
  "=>"
  "="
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
] @punctuation.delimiter
