// The API client's text helpers against independent references: the UTF-8
// check beside utf8proc's decoder, url_encode, url_encode_segment and base64
// read back.
#include <openssl/evp.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvexfe/api/encode.hpp"

namespace {

bool utf8proc_valid(std::string_view s) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0 || cp < 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

int hex(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  using namespace orvexfe::api;

  check(is_valid_utf8(in) == utf8proc_valid(in));

  // Both escapings read back to the input; a path segment never comes out
  // as "." or "..", and no escaped text holds a "/" of its own.
  for (const std::string& encoded : {url_encode(in), url_encode_segment(in)}) {
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
      const char c = encoded[i];
      check(c != '+' && c != ' ' && c != '/');
      if (c == '%') {
        check(i + 2 < encoded.size());
        decoded.push_back(static_cast<char>(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2])));
        i += 2;
      } else {
        decoded.push_back(c);
      }
    }
    check(decoded == in);
  }
  const std::string segment = url_encode_segment(in);
  check(segment != "." && segment != "..");

  const std::string b64 = base64_encode(in);
  check(b64.size() == 4 * ((size + 2) / 3));
  std::string back(b64.size() / 4 * 3 + 1, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(back.data()),
                      reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  check(n >= 0);
  const size_t pad = b64.ends_with("==") ? 2 : b64.ends_with("=") ? 1 : 0;
  back.resize(static_cast<size_t>(n) - pad);
  check(back == in);

  const std::string quoted = sql_quote(in);
  check(quoted.size() >= 2 && quoted.front() == '\'' && quoted.back() == '\'');
  return 0;
}
