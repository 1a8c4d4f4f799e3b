; Languages embedded in Go sources.

; SQL passed to the database methods.
((call_expression
  function: (selector_expression field: (field_identifier) @_method)
  arguments: (argument_list . [(raw_string_literal) (interpreted_string_literal)] @injection.content))
  (#any-of? @_method "Exec" "ExecContext" "Query" "QueryContext" "QueryRow" "QueryRowContext" "Prepare" "PrepareContext")
  (#set! injection.language "sql"))

; Regular expressions given to the regexp package.
((call_expression
  function: (selector_expression
    operand: (identifier) @_package
    field: (field_identifier) @_function)
  arguments: (argument_list . [(raw_string_literal) (interpreted_string_literal)] @injection.content))
  (#eq? @_package "regexp")
  (#any-of? @_function "Compile" "MustCompile" "MatchString" "CompilePOSIX" "MustCompilePOSIX")
  (#set! injection.language "regex"))

; A string constant after a comment naming its language.
((comment) @_comment
  .
  (const_declaration (const_spec value: (expression_list (raw_string_literal) @injection.content)))
  (#match? @_comment "^//\\s*(language|lang)\\s*[:=]\\s*sql\\s*$")
  (#set! injection.language "sql"))

((comment) @_comment
  .
  (const_declaration (const_spec value: (expression_list (raw_string_literal) @injection.content)))
  (#match? @_comment "^//\\s*(language|lang)\\s*[:=]\\s*json\\s*$")
  (#set! injection.language "json"))
