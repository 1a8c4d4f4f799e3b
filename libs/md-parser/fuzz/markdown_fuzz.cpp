// Feeds arbitrary text to the inline parser and the HTML renderer: as a
// paragraph, a raw HTML block, a link target, an image source and a diagram.
// Ranges must follow one another on character boundaries, and no tag of the
// output may be a script, carry an event handler or point a URL attribute at
// a javascript: or vbscript: address.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "md_parser/inline.hpp"
#include "md_parser/render.hpp"
#include "text/case.hpp"
#include "text/utf8.hpp"

namespace {

void check_at(bool ok, int line) {
  if (!ok) {
    std::fprintf(stderr, "check failed at line %d\n", line);
    std::abort();
  }
}
#define check(ok) check_at(ok, __LINE__)

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// As a browser reads an address: leading controls and spaces dropped, tabs
// and line breaks inside removed.
bool scripted(std::string_view value) {
  std::string s;
  for (char c : value) {
    if ((s.empty() && static_cast<unsigned char>(c) <= 0x20) || c == '\t' || c == '\n' || c == '\r') continue;
    s.push_back(text::ascii_lower(c));
  }
  return s.starts_with("javascript:") || s.starts_with("vbscript:");
}

bool url_attribute(std::string_view name) {
  for (std::string_view u :
       {"href", "src", "action", "formaction", "xlink:href", "poster", "data", "background", "cite"}) {
    if (name == u) return true;
  }
  return false;
}

// Reads every tag of the HTML the way a browser's tokenizer starts to.
void check_output(std::string_view html) {
  const std::size_t n = html.size();
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i)) {
    std::size_t j = i + 1;
    i = j;
    if (j < n && html[j] == '/') ++j;
    if (j >= n || !letter(html[j])) continue;
    std::string name;
    while (j < n && !space(html[j]) && html[j] != '/' && html[j] != '>')
      name.push_back(text::ascii_lower(html[j++]));
    check(name != "script");
    while (j < n) {
      while (j < n && (space(html[j]) || html[j] == '/')) ++j;
      if (j >= n || html[j] == '>') break;
      std::string attr;
      do {
        attr.push_back(text::ascii_lower(html[j++]));
      } while (j < n && !space(html[j]) && html[j] != '/' && html[j] != '>' && html[j] != '=');
      check(!attr.starts_with("on"));
      while (j < n && space(html[j])) ++j;
      if (j >= n || html[j] != '=') continue;
      ++j;
      while (j < n && space(html[j])) ++j;
      std::string_view value;
      if (j < n && (html[j] == '"' || html[j] == '\'')) {
        const std::size_t close = html.find(html[j], j + 1);
        value = html.substr(j + 1, (close == std::string_view::npos ? n : close) - j - 1);
        j = close == std::string_view::npos ? n : close + 1;
      } else {
        const std::size_t v = j;
        while (j < n && !space(html[j]) && html[j] != '>') ++j;
        value = html.substr(v, j - v);
      }
      check(!url_attribute(attr) || !scripted(value));
    }
    i = j;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);

  // Character boundaries as a decoder steps through the bytes.
  std::vector<bool> boundary(size + 1, false);
  for (std::size_t i = 0; i < size; i += text::decode(source, i).len) boundary[i] = true;
  boundary[size] = true;

  auto spans = md_parser::inline_::parse_inlines(source);
  std::uint64_t last = 0;
  md_parser::Inlines inlines;
  for (auto& s : spans) {
    check(s.start >= last && s.start < s.end && s.end <= size);
    check(boundary[s.start] && boundary[s.end]);
    last = s.end;
    inlines.push_back(std::move(s.inline_));
  }
  if (!spans.empty()) check(spans.back().end == size);
  check(inlines == md_parser::inline_::parse_inlines_without_spans(source));

  std::vector<md_parser::Block> blocks(4);
  blocks[0].kind = md_parser::Block::Kind::Paragraph;
  blocks[0].content = std::move(inlines);
  blocks[1].kind = md_parser::Block::Kind::Html;
  blocks[1].text = std::string(source);
  blocks[2].kind = md_parser::Block::Kind::Paragraph;
  blocks[2].content.push_back(
      md_parser::Inline::link(md_parser::Inline::Kind::Link, {}, std::string(source), {}));
  blocks[2].content.push_back(
      md_parser::Inline::link(md_parser::Inline::Kind::Image, {}, std::string(source), {}));
  blocks[3].kind = md_parser::Block::Kind::CodeBlock;
  blocks[3].language = size % 2 == 0 ? "diag" : "math";
  blocks[3].text = std::string(source);
  check_output(md_parser::render::render_blocks(blocks));
  return 0;
}
