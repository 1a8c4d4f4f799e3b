; Unified diffs: added and removed lines, file headers and hunk locations.

(addition) @diff.plus
(deletion) @diff.minus
(context) @none

(command) @keyword
(commit) @constant
(filename) @string.special.path
(old_file) @diff.minus
(new_file) @diff.plus
(location) @label
(linerange) @constant.numeric
(mode) @constant.numeric.integer
(index) @comment
(similarity) @comment
(binary_change) @comment

[
  "---"
  "+++"
] @punctuation.special

"@@" @punctuation.bracket
