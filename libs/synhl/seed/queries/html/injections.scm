; Languages embedded in HTML: scripts, styles and the style attribute.

((script_element (raw_text) @injection.content)
  (#set! injection.language "javascript"))

((script_element
  (start_tag
    (attribute
      (attribute_name) @_type
      (quoted_attribute_value (attribute_value) @_json)))
  (raw_text) @injection.content)
  (#eq? @_type "type")
  (#match? @_json "json")
  (#set! injection.language "json"))

((style_element (raw_text) @injection.content)
  (#set! injection.language "css"))

((attribute
  (attribute_name) @_attr
  (quoted_attribute_value (attribute_value) @injection.content))
  (#eq? @_attr "style")
  (#set! injection.language "css"))

((attribute
  (attribute_name) @_attr
  (quoted_attribute_value (attribute_value) @injection.content))
  (#match? @_attr "^on[a-z]+$")
  (#set! injection.language "javascript"))
