; Languages embedded in Rust sources.

; The interpolations of the formatting macros' format strings.
((macro_invocation
  macro: [
    (identifier) @_macro
    (scoped_identifier name: (identifier) @_macro)
  ]
  (token_tree . (string_literal (string_content) @injection.content)))
  (#any-of? @_macro
    "format" "format_args" "print" "println" "eprint" "eprintln" "write" "writeln" "panic"
    "unreachable" "todo" "unimplemented" "assert" "assert_eq" "assert_ne" "debug_assert"
    "debug_assert_eq" "debug_assert_ne" "trace" "debug" "info" "warn" "error" "bail" "anyhow")
  (#set! injection.language "rust_format_args"))

; The bodies of macro invocations are Rust again.
((macro_invocation
  (token_tree) @injection.content)
  (#set! injection.language "rust")
  (#set! injection.include-children))

((macro_rule
  (token_tree) @injection.content)
  (#set! injection.language "rust")
  (#set! injection.include-children))

; Strings whose macro or call names their language.
((macro_invocation
  macro: (identifier) @_macro
  (token_tree . (raw_string_literal) @injection.content))
  (#any-of? @_macro "html" "view")
  (#set! injection.language "html"))

((call_expression
  function: (scoped_identifier
    path: (identifier) @_module
    name: (identifier) @_function)
  arguments: (arguments . (raw_string_literal) @injection.content))
  (#eq? @_module "sqlx")
  (#any-of? @_function "query" "query_as" "query_scalar")
  (#set! injection.language "sql"))

((macro_invocation
  macro: (scoped_identifier
    path: (identifier) @_module
    name: (identifier) @_macro)
  (token_tree . (raw_string_literal) @injection.content))
  (#eq? @_module "sqlx")
  (#any-of? @_macro "query" "query_as" "query_scalar")
  (#set! injection.language "sql"))

; A raw string after a comment naming its language.
((line_comment) @_comment
  .
  (let_declaration value: (raw_string_literal) @injection.content)
  (#match? @_comment "^//\\s*(language|lang)\\s*[:=]\\s*toml\\s*$")
  (#set! injection.language "toml"))

((line_comment) @_comment
  .
  (let_declaration value: (raw_string_literal) @injection.content)
  (#match? @_comment "^//\\s*(language|lang)\\s*[:=]\\s*json\\s*$")
  (#set! injection.language "json"))
