; JavaScript locals: the plain-JavaScript additions, then the shared ones.
; inherits: _javascript,ecma
