#include "columns.hpp"

#include <algorithm>

#include "text/props.hpp"
#include "text/utf8.hpp"

namespace synhl::highlight::detail {

std::size_t identifier_prefix(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const text::Decoded d = text::decode(s, i);
    if (!d.ok || (d.cp != U'_' && !text::is_alphanumeric(d.cp))) break;
    i += d.len;
  }
  return i;
}

std::uint64_t char_column(std::string_view line, std::uint64_t byte_column) noexcept {
  return text::scalar_count(line.substr(0, std::min<std::uint64_t>(byte_column, line.size())));
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  for (;;) {
    const std::size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) return lines;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace synhl::highlight::detail
