; Diff text objects: a file's change as an entry, runs of changed lines as
; blocks.

(file_change) @entry.around @entry.inside

(addition)+ @block.around @block.inside
(deletion)+ @block.around @block.inside
