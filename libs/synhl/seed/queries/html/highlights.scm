; HTML highlights.

(tag_name) @tag
(erroneous_end_tag_name) @tag
(doctype) @constant
(attribute_name) @attribute
(attribute_value) @string
(quoted_attribute_value) @string
(entity) @constant.character.escape
(comment) @comment

((attribute
  (attribute_name) @_name
  (quoted_attribute_value (attribute_value) @text.uri))
  (#any-of? @_name "href" "src" "action" "cite" "poster"))

((element (start_tag (tag_name) @_tag) (text) @text.title)
  (#match? @_tag "^(h[1-6]|title)$"))

((element (start_tag (tag_name) @_tag) (text) @text.strong)
  (#any-of? @_tag "strong" "b"))

((element (start_tag (tag_name) @_tag) (text) @text.emphasis)
  (#any-of? @_tag "em" "i"))

((element (start_tag (tag_name) @_tag) (text) @text.literal)
  (#any-of? @_tag "code" "kbd" "samp" "pre"))

((element (start_tag (tag_name) @_tag) (text) @text.reference)
  (#eq? @_tag "a"))

[
  "<"
  ">"
  "</"
  "/>"
  "<!"
] @punctuation.bracket

"=" @punctuation.delimiter
