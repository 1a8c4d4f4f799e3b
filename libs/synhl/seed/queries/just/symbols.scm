; Outline symbols of a justfile: recipes, aliases and variables.

(recipe_header . (identifier) @symbol.recipe)
(alias . "alias" . (identifier) @symbol.alias)
(assignment . (identifier) @symbol.variable)
(module (identifier) @symbol.module)
