; JavaScript text objects: the plain-JavaScript ones, then the shared ones of
; the JavaScript family.
; inherits: _javascript,ecma
