; Languages embedded in Zig sources.

; A multiline string after a comment naming its language.
((comment) @_comment
  .
  (variable_declaration (multiline_string) @injection.content)
  (#match? @_comment "^//\\s*(language|lang)\\s*[:=]\\s*sql\\s*$")
  (#set! injection.language "sql"))

((comment) @_comment
  .
  (variable_declaration (multiline_string) @injection.content)
  (#match? @_comment "^//\\s*(language|lang)\\s*[:=]\\s*json\\s*$")
  (#set! injection.language "json"))
