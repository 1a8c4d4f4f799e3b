; Languages embedded in JavaScript-family sources.

; Tagged templates: html`...`, css`...` and the like name their language.
(call_expression
  function: (identifier) @injection.language
  arguments: (template_string) @injection.content
  (#any-of? @injection.language "html" "css" "sql" "graphql" "json" "markdown" "yaml" "toml"))

(call_expression
  function: (member_expression property: (property_identifier) @injection.language)
  arguments: (template_string) @injection.content
  (#any-of? @injection.language "html" "css" "sql"))

; styled.div`...` and styled(Component)`...` hold CSS.
(call_expression
  function: (member_expression object: (identifier) @_styled)
  arguments: (template_string) @injection.content
  (#eq? @_styled "styled")
  (#set! injection.language "css"))

(call_expression
  function: (call_expression function: (identifier) @_styled)
  arguments: (template_string) @injection.content
  (#eq? @_styled "styled")
  (#set! injection.language "css"))

; A comment naming the language right before a template string.
((comment) @_comment
  .
  (template_string) @injection.content
  (#match? @_comment "^/\\*\\s*(html|HTML)\\s*\\*/$")
  (#set! injection.language "html"))

((comment) @_comment
  .
  (template_string) @injection.content
  (#match? @_comment "^/\\*\\s*(sql|SQL)\\s*\\*/$")
  (#set! injection.language "sql"))
