; SQL text objects.

(statement) @block.around
(statement (_) @block.inside)
(subquery (_) @block.inside) @block.around

(create_table (column_definitions) @class.inside) @class.around

(column_definitions (column_definition) @entry.inside @entry.around)
(assignment_list (assignment) @entry.inside @entry.around)

(invocation (_) @parameter.inside @parameter.around)
(column_list (_) @parameter.inside @parameter.around)

(comment) @comment.inside
(comment)+ @comment.around
(marginalia) @comment.inside @comment.around
