; Languages embedded in Python sources.

; A call of a known SQL method with a string argument.
(call
  function: (attribute attribute: (identifier) @_method)
  arguments: (argument_list . (string (string_content) @injection.content))
  (#any-of? @_method "execute" "executemany" "executescript" "mogrify")
  (#set! injection.language "sql"))

; Regular expressions passed to the re module.
(call
  function: (attribute
    object: (identifier) @_re
    attribute: (identifier) @_function)
  arguments: (argument_list . (string (string_content) @injection.content))
  (#eq? @_re "re")
  (#any-of? @_function "compile" "search" "match" "fullmatch" "sub" "subn" "split" "findall" "finditer")
  (#set! injection.language "regex"))

; A string preceded by a comment naming its language.
((comment) @_comment
  .
  (expression_statement (assignment right: (string (string_content) @injection.content)))
  (#match? @_comment "^#\\s*(language|lang)\\s*[:=]\\s*html\\s*$")
  (#set! injection.language "html"))

((comment) @_comment
  .
  (expression_statement (assignment right: (string (string_content) @injection.content)))
  (#match? @_comment "^#\\s*(language|lang)\\s*[:=]\\s*sql\\s*$")
  (#set! injection.language "sql"))
