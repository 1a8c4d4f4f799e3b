; YAML highlights.

(block_mapping_pair key: (flow_node [(plain_scalar (string_scalar)) (double_quote_scalar) (single_quote_scalar)] @property))
(flow_pair key: (flow_node [(plain_scalar (string_scalar)) (double_quote_scalar) (single_quote_scalar)] @property))

(string_scalar) @string
(double_quote_scalar) @string
(single_quote_scalar) @string
(block_scalar) @string
(escape_sequence) @constant.character.escape

(boolean_scalar) @constant.builtin.boolean
(null_scalar) @constant.builtin
(integer_scalar) @constant.numeric.integer
(float_scalar) @constant.numeric.float
(timestamp_scalar) @constant

(comment) @comment

(anchor_name) @label
(alias_name) @label
(tag) @type
(tag_handle) @type
(tag_prefix) @string.special
(yaml_version) @constant.numeric
(directive_name) @keyword.directive

[
  "---"
  "..."
] @punctuation.special

[
  "-"
  ","
  ":"
  "?"
  "|"
  ">"
] @punctuation.delimiter

[
  "["
  "]"
  "{"
  "}"
] @punctuation.bracket

[
  "&"
  "*"
] @punctuation.special
