/*
 * Escapes text for URLs and SQL literals, checks UTF-8 and finds a URL's user info.
 */
#include "orvexfe/api/encode.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "encoding/url.hpp"
#include "text/utf8.hpp"

namespace orvexfe::api {

std::string url_encode(std::string_view text) { return encoding::percent_encode(text); }

std::string url_encode_segment(std::string_view text) {
  // As whole path segments these mean the current and the parent directory, so their dots are
  // escaped here.
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  return url_encode(text);
}

std::string sql_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('\'');
  for (const char c : text) {
    // A quote inside the text is doubled: it's becomes 'it''s'.
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

bool is_valid_utf8(std::string_view bytes) { return text::valid(bytes); }

std::optional<std::string_view> url_userinfo(std::string_view url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  // The last @ splits, so u:p@q@host/x gives u:p@q, as a view into url.
  const size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return url.substr(start, at);
}

}  // namespace orvexfe::api
