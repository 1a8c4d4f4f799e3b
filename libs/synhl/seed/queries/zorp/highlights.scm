; Zorp highlights: sections, keys and values of the zorp format.

(comment) @comment
(section_header (identifier) @type)
(key) @property
(string) @string
(escape_sequence) @constant.character.escape
(number) @constant.numeric
(boolean) @constant.builtin.boolean
(reference) @variable
(directive) @keyword.directive

[
  "["
  "]"
  "{"
  "}"
] @punctuation.bracket

[
  "="
  ":"
] @operator

"," @punctuation.delimiter
