; JSON highlights.

(pair key: (_) @string.special.key)
(string) @string
(pair key: (string) @property)
(number) @constant.numeric
[
  (true)
  (false)
] @constant.builtin.boolean
(null) @constant.builtin
(escape_sequence) @constant.character.escape
(comment) @comment

[
  "["
  "]"
  "{"
  "}"
] @punctuation.bracket

[
  ","
  ":"
] @punctuation.delimiter
