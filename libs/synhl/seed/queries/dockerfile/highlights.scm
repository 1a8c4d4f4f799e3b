; Dockerfile highlights.

[
  "FROM"
  "AS"
  "RUN"
  "CMD"
  "LABEL"
  "EXPOSE"
  "ENV"
  "ADD"
  "COPY"
  "ENTRYPOINT"
  "VOLUME"
  "USER"
  "WORKDIR"
  "ARG"
  "ONBUILD"
  "STOPSIGNAL"
  "HEALTHCHECK"
  "SHELL"
  "MAINTAINER"
  "CROSS_BUILD"
] @keyword

"NONE" @constant.builtin

(comment) @comment

(image_name) @type
(image_tag) @constant
(image_digest) @constant
(image_alias) @label
(expose_port) @constant.numeric.integer
(env_pair . (unquoted_string) @variable)
(label_pair) @property
(param) @attribute
(mount_param) @attribute

(expansion) @variable
(variable) @variable

(double_quoted_string) @string
(single_quoted_string) @string
(json_string) @string
(escape_sequence) @constant.character.escape
(heredoc_marker) @label
(heredoc_line) @string
(heredoc_end) @label
(path) @string.special.path
(line_continuation) @punctuation.special

[
  "$"
  "{"
  "}"
] @punctuation.special

[
  "["
  "]"
] @punctuation.bracket

[
  ":"
  "@"
  "="
  ","
  "--"
] @punctuation.delimiter
