#pragma once
// Pure text helpers for HTML and URLs. None keeps state or allocates
// anything but its result.
//
//  - escape_html: the one HTML text escaper. Exactly five characters are
//    replaced: " & ' < > by &quot; &amp; &#039; &lt; &gt;; everything else,
//    ill-formed bytes included, is copied. Safe as element content and in
//    double- or single-quoted attribute values; existing entities are not
//    recognised (&amp; becomes &amp;amp;).
//  - percent_encode: every byte outside A-Z a-z 0-9 - . _ ~ as "%XX" with
//    upper-case hex ("a b/é" -> "a%20b%2F%C3%A9"); form_encode writes a space
//    as "+" instead (and "+" as "%2B").
//  - percent_decode: the inverse of both. "%" takes the next two bytes as an
//    unsigned hex number, where a leading "+" is allowed ("%+4" is byte 4);
//    "+" becomes a space. Fails with "Invalid percent encoding" on a short or
//    non-hex escape, and with the UTF-8 error of the decoded bytes ("invalid
//    utf-8 sequence of N bytes from index I", N being the maximal ill-formed
//    subsequence that one U+FFFD replaces, or "incomplete utf-8 byte sequence
//    from index I" when the text ends inside a sequence).
//  - hex_encode: two lower-case hex digits per byte.
//  - is_url: after trimming white space, "scheme://rest" with a scheme of
//    a letter then letters, digits, "+", "-", "." and a non-empty rest
//    without white space ("x://y" yes; "mailto:a", "//host/path", "ab://" no).
//  - mime_type, is_image_path: by the extension, the text after the last
//    "." (the whole name without one; the directory part is not special),
//    lower-cased by Unicode rules. Unknown extensions give
//    "application/octet-stream"; "ico" and "avif" have image MIME types but
//    are not images for is_image_path.

#include <expected>
#include <string>
#include <string_view>

namespace encoding {

std::string escape_html(std::string_view text);
// Appends the escaped text to out (for writers that build one document).
void append_escaped_html(std::string& out, std::string_view text);

std::string percent_encode(std::string_view text);
std::string form_encode(std::string_view text);
std::expected<std::string, std::string> percent_decode(std::string_view text);

std::string hex_encode(std::string_view bytes);

bool is_url(std::string_view text);

// A static text, never empty.
std::string_view mime_type(std::string_view path);
bool is_image_path(std::string_view path);

}  // namespace encoding
