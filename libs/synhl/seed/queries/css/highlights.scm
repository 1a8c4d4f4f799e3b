; CSS highlights.

(comment) @comment

(tag_name) @tag
(nesting_selector) @tag
(universal_selector) @tag
(class_name) @type
(id_name) @constant
(attribute_name) @attribute
(pseudo_class_selector (class_name) @attribute)
(pseudo_element_selector (tag_name) @attribute)

(property_name) @property
(feature_name) @property
((property_name) @variable
  (#match? @variable "^--"))
((plain_value) @variable
  (#match? @variable "^--"))

(function_name) @function
(keyframes_name) @label
(keyword_query) @keyword

(string_value) @string
(color_value) @constant.numeric
(integer_value) @constant.numeric.integer
(float_value) @constant.numeric.float
(unit) @type
(important) @keyword

[
  "@media"
  "@import"
  "@charset"
  "@namespace"
  "@supports"
  "@keyframes"
  (at_keyword)
  (to)
  (from)
] @keyword

[
  "and"
  "or"
  "not"
  "only"
] @keyword.operator

[
  "~"
  ">"
  "+"
  "-"
  "*"
  "/"
  "="
  "^="
  "|="
  "~="
  "$="
  "*="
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
  ","
  "."
  ":"
  "::"
  ";"
] @punctuation.delimiter
