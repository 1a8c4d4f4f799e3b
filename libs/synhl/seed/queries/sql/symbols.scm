; Outline symbols of SQL: the tables and views a script creates and its
; common table expressions.

(create_table (table_reference (identifier) @symbol.table .))
(create_view (table_reference (identifier) @symbol.view .))
(create_materialized_view (table_reference (identifier) @symbol.view .))
(cte . (identifier) @symbol.cte)
