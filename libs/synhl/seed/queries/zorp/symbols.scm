; Outline symbols of zorp files: the sections and their keys.

(section_header (identifier) @symbol.section)
(entry (key) @symbol.key)
