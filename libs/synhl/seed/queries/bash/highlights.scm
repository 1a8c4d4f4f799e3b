; Shell (bash) highlights.

(word) @none
(command_name) @function.call
((command_name (word) @function.builtin)
  (#any-of? @function.builtin
    "alias" "bg" "bind" "builtin" "caller" "cd" "command" "compgen" "complete" "dirs" "disown"
    "echo" "enable" "eval" "exec" "exit" "false" "fc" "fg" "getopts" "hash" "help" "history" "jobs"
    "kill" "let" "logout" "mapfile" "popd" "printf" "pushd" "pwd" "read" "readarray" "return" "set"
    "shift" "shopt" "source" "suspend" "test" "times" "trap" "true" "type" "ulimit" "umask" "unalias"
    "wait"))
(function_definition name: (word) @function)

(variable_name) @variable
(special_variable_name) @variable.builtin
(simple_expansion) @variable
(expansion) @variable
(command_substitution) @embedded
(process_substitution) @embedded

(string) @string
(raw_string) @string
(ansi_c_string) @string
(translated_string) @string
(heredoc_body) @string
(heredoc_start) @label
(regex) @string.regexp
(number) @constant.numeric
(file_descriptor) @constant.numeric.integer
(test_operator) @operator
(comment) @comment

((word) @constant.builtin.boolean
  (#any-of? @constant.builtin.boolean "true" "false"))

((program . (comment) @keyword.directive)
  (#match? @keyword.directive "^#!"))

[
  "if"
  "then"
  "else"
  "elif"
  "fi"
  "case"
  "esac"
] @keyword.control.conditional

[
  "for"
  "in"
  "while"
  "until"
  "do"
  "done"
  "select"
] @keyword.control.repeat

[
  "function"
] @keyword.function

[
  "declare"
  "export"
  "local"
  "readonly"
  "typeset"
  "unset"
  "unsetenv"
] @keyword

[
  ">"
  ">>"
  "<"
  "<<"
  "&"
  "&&"
  "|"
  "||"
  "="
  "=="
  "!="
  "=~"
  "&>"
  "&>>"
  "<&"
  ">&"
  ">|"
  "<<-"
  "<<<"
] @operator

[
  "("
  ")"
  "(("
  "))"
  "{"
  "}"
  "["
  "]"
  "[["
  "]]"
] @punctuation.bracket

[
  ";"
  ";;"
] @punctuation.delimiter

[
  "$"
  "${"
  "$("
  "`"
] @punctuation.special
