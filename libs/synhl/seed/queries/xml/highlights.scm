; XML highlights.

(tag_name) @tag
(attribute_name) @attribute
(attribute_value) @string
(quoted_attribute_value) @string
(entity) @constant.character.escape
(comment) @comment
(prolog) @keyword.directive
(doctype) @keyword.directive
(cdata_text) @markup.raw.block
(text) @none

[
  "<"
  ">"
  "</"
  "/>"
  "<?"
  "<!"
  "<!["
  "]]>"
] @punctuation.bracket

"CDATA" @keyword
"=" @punctuation.delimiter
