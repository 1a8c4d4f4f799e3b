#include "orvexfe/api/encode.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "encoding/url.hpp"
#include "text/utf8.hpp"

namespace orvexfe::api {

std::string url_encode(std::string_view text) { return encoding::percent_encode(text); }

std::string url_encode_segment(std::string_view text) {
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  return url_encode(text);
}

std::string sql_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('\'');
  for (const char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; encode in slices that keep it small.
  constexpr size_t kSlice = 3 * 1024 * 1024;
  size_t written = 0;
  for (size_t pos = 0; pos < bytes.size(); pos += kSlice) {
    const size_t n = std::min(kSlice, bytes.size() - pos);
    written += static_cast<size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                   reinterpret_cast<const unsigned char*>(bytes.data() + pos),
                                                   static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

bool is_valid_utf8(std::string_view bytes) { return text::valid(bytes); }

}  // namespace orvexfe::api
