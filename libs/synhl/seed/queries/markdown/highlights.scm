; Markdown block structure. The inline text of every block is highlighted
; by the markdown_inline grammar.

(atx_heading (inline) @text.title)
(setext_heading (paragraph) @text.title)

[
  (atx_h1_marker)
  (atx_h2_marker)
  (atx_h3_marker)
  (atx_h4_marker)
  (atx_h5_marker)
  (atx_h6_marker)
  (setext_h1_underline)
  (setext_h2_underline)
] @punctuation.special

(fenced_code_block) @markup.raw.block
(indented_code_block) @markup.raw.block
(fenced_code_block_delimiter) @punctuation.delimiter
(info_string) @label
(code_fence_content) @none

(link_title) @text.literal
(link_destination) @text.uri
(link_label) @text.reference

[
  (list_marker_plus)
  (list_marker_minus)
  (list_marker_star)
  (list_marker_dot)
  (list_marker_parenthesis)
  (thematic_break)
] @punctuation.special

(task_list_marker_checked) @constant.builtin.boolean
(task_list_marker_unchecked) @constant.builtin.boolean

[
  (block_continuation)
  (block_quote_marker)
] @punctuation.special

(pipe_table_header (pipe_table_cell) @text.strong)
(pipe_table_delimiter_row) @punctuation.delimiter
"|" @punctuation.delimiter

(backslash_escape) @string.escape
(html_block) @tag
