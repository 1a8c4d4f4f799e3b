; Justfile highlights.

(identifier) @variable
(comment) @comment
(shebang) @keyword.directive

(recipe_header . (identifier) @function)
(dependency . (identifier) @function.call)
(parameter . (identifier) @variable.parameter)
(assignment . (identifier) @variable)
(alias (identifier) @variable)
(function_call (identifier) @function.call)
(setting (identifier) @variable.other.member)
(attribute (identifier) @attribute)

(string) @string
(interpolation) @embedded

[
  "alias"
  "export"
  "import"
  "mod"
  "set"
] @keyword

[
  "if"
  "else"
] @keyword.control.conditional

[
  ":="
  "="
  "=="
  "!="
  "+"
  "/"
  "@"
] @operator

[
  "("
  ")"
  "["
  "]"
  "{{"
  "}}"
  "{"
  "}"
] @punctuation.bracket

[
  ":"
  ","
] @punctuation.delimiter
