#pragma once
// The screens of the HTML renderer: which link targets, image sources and
// raw HTML texts may reach a browser as written.

#include <string_view>

namespace md_parser::render {

// After leading white space: "http://", "https://", "mailto:", or a first
// character "#" or "/" (case-sensitive).
bool link_passes(std::string_view url);

// A javascript: or vbscript: scheme in any case, with leading white space
// and control characters and tabs or line breaks inside ignored (as a
// browser reads the address).
bool script_scheme(std::string_view url);

// Every tag of the text reads whole and is harmless (see render.hpp).
bool raw_html_passes(std::string_view html);

}  // namespace md_parser::render
