/*
 * Answers yes or no on whether a link address or a piece of raw HTML may go out, and rewrites
 * neither. raw_html_passes reads the text tag by tag, looks each lowercased tag name up in a block
 * list and hands each attribute to attribute_passes, which in turn asks link_passes about
 * attributes that carry addresses. A single refusal on that path refuses the whole text.
 * script_scheme stands outside the path and is not called here.
 */
#include "render/screen.hpp"

#include <array>
#include <string>

#include "text/case.hpp"
#include "text/space.hpp"

namespace md_parser::render {

namespace {

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = text::ascii_lower(c);
  return out;
}

// The characters an HTML tokenizer treats as white space inside a tag (a
// carriage return is read as a line feed).
bool tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr std::array<std::string_view, 26> blocked_tags = {
    "style",  "script",   "link",   "meta",     "head",     "html", "body",      "base",   "iframe",
    "frame",  "frameset", "object", "embed",    "applet",   "form", "input",     "button", "textarea",
    "select", "svg",      "math",   "template", "noscript", "xmp",  "plaintext", "title"};

constexpr std::array<std::string_view, 8> url_attributes = {"href",   "src",  "action",     "xlink:href",
                                                            "poster", "data", "background", "cite"};

// The name must already be lowercase, since it is compared byte for byte; raw_html_passes lowers
// it first. A listed address attribute without a value arrives with an empty one, which
// link_passes refuses, so a bare href fails.
bool attribute_passes(std::string_view name, std::string_view value) {
  if (name.starts_with("on") || name == "style" || name == "srcdoc" || name == "formaction") return false;
  for (std::string_view u : url_attributes) {
    if (name == u) return link_passes(value);
  }
  return true;
}

}  // namespace

bool link_passes(std::string_view url) {
  const std::string_view u = text::trim_start(url);
  return u.starts_with("http://") || u.starts_with("https://") || u.starts_with("mailto:") ||
         u.starts_with('#') || u.starts_with('/');
}

bool script_scheme(std::string_view url) {
  std::size_t i = 0;
  while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20) ++i;
  std::string scheme;
  // Eleven is the length of "javascript:", the longer of the two prefixes, so later bytes cannot
  // change the answer. Skipped bytes do not count: "java", a tab, then "script:x" still collects
  // "javascript:".
  for (; i < url.size() && scheme.size() < 11; ++i) {
    if (url[i] == '\t' || url[i] == '\n' || url[i] == '\r') continue;
    scheme.push_back(text::ascii_lower(url[i]));
  }
  return scheme.starts_with("javascript:") || scheme.starts_with("vbscript:");
}

bool raw_html_passes(std::string_view html) {
  if (html.find("<!") != std::string_view::npos || html.find("<?") != std::string_view::npos) return false;
  const std::size_t n = html.size();
  // Each turn resumes just after the ">" that closed the last tag, so a "<" inside a quoted value
  // is not taken for a tag. Text without "<" passes, empty text included.
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i)) {
    std::size_t j = i + 1;
    if (j < n && html[j] == '/') ++j;
    if (j >= n || !ascii_letter(html[j])) return false;
    const std::size_t name_start = j;
    while (j < n && !tag_space(html[j]) && html[j] != '/' && html[j] != '>') ++j;
    // A browser reads "<" inside a name as part of it; other readers would
    // start a tag there.
    if (html.substr(name_start, j - name_start).find('<') != std::string_view::npos) return false;
    const std::string name = lowered(html.substr(name_start, j - name_start));
    for (std::string_view b : blocked_tags) {
      if (name == b) return false;
    }
    for (;;) {
      while (j < n && (tag_space(html[j]) || html[j] == '/')) ++j;
      if (j >= n) return false;  // the tag never ends
      if (html[j] == '>') {
        ++j;
        break;
      }
      // Refusing "=" here also ensures that the name below takes at least one byte, so the loop
      // moves on.
      if (html[j] == '=') return false;
      const std::size_t attr_start = j;
      while (j < n && !tag_space(html[j]) && html[j] != '/' && html[j] != '>' && html[j] != '=') ++j;
      const std::string attr = lowered(html.substr(attr_start, j - attr_start));
      if (attr.find('<') != std::string::npos) return false;
      std::size_t k = j;
      while (k < n && tag_space(html[k])) ++k;
      std::string_view value;
      if (k < n && html[k] == '=') {
        j = k + 1;
        while (j < n && tag_space(html[j])) ++j;
        if (j < n && (html[j] == '"' || html[j] == '\'')) {
          const std::size_t close = html.find(html[j], j + 1);
          if (close == std::string_view::npos) return false;
          value = html.substr(j + 1, close - j - 1);
          j = close + 1;
        } else {
          // A slash belongs to an unquoted value: href=/a/b gives "/a/b".
          const std::size_t v = j;
          while (j < n && !tag_space(html[j]) && html[j] != '>') ++j;
          value = html.substr(v, j - v);
        }
      }
      if (!attribute_passes(attr, value)) return false;
    }
    i = j;
  }
  return true;
}

}  // namespace md_parser::render
