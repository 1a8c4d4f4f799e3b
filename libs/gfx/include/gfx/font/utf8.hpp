#pragma once
// UTF-8 decoding for text measuring and drawing: the text library's
// maximal-subsequence walk (each maximal ill-formed subsequence becomes one
// U+FFFD) under the names the font layer uses.

#include "text/utf8.hpp"

namespace gfx::font::utf8 {

using text::for_each;
using text::next;
using text::replacement;
using text::valid;

}  // namespace gfx::font::utf8
