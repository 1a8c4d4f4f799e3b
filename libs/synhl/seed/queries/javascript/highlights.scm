; JavaScript highlights are the shared ones of the JavaScript family.
; inherits: ecma
