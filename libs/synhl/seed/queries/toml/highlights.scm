; TOML highlights.

(bare_key) @property
(quoted_key) @property
(dotted_key) @property
(table (bare_key) @type)
(table (dotted_key) @type)
(table (quoted_key) @type)
(table_array_element (bare_key) @type)
(table_array_element (dotted_key) @type)
(table_array_element (quoted_key) @type)

(string) @string
(escape_sequence) @constant.character.escape
(integer) @constant.numeric.integer
(float) @constant.numeric.float
(boolean) @constant.builtin.boolean
(offset_date_time) @string.special
(local_date_time) @string.special
(local_date) @string.special
(local_time) @string.special
(comment) @comment

"=" @operator

[
  "."
  ","
] @punctuation.delimiter

[
  "["
  "]"
  "[["
  "]]"
  "{"
  "}"
] @punctuation.bracket
